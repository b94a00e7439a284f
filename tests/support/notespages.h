#pragma once
// Release-notes pages inside the update window's budgets that cost the parser or
// the layout most: the start-up test and bench_release_notes show each of them,
// and each must reach the window within a second with no long GUI-thread gap.
#include <QByteArray>
#include <QList>
#include <QString>

namespace qvtest {

struct NotesPage
{
    // The notes whole, cut with our line, or only our line; CutOrLate for a page
    // whose parse takes about its deadline: cut, or our line when it ran out.
    enum Shown { Notes, Cut, Unavailable, CutOrLate };
    const char *name;
    QByteArray html;
    Shown shown;
};

inline QByteArray notesRepeated(const QByteArray &piece, int times)
{
    QByteArray s;
    s.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// "<p a0 a1 ...>": one tag of n distinct attributes.
inline QByteArray notesAttributeTag(int n)
{
    QByteArray s = "<p";
    for (int i = 0; i < n; ++i)
        s += " a" + QByteArray::number(i);
    return s + ">";
}

inline QByteArray notesNestedTables(int levels, const QByteArray &cellsBefore, const QByteArray &inner)
{
    QByteArray page = "<h1>Changes</h1>";
    for (int i = 0; i < levels; ++i)
        page += "<table><tr>" + cellsBefore + "<td>";
    return page + inner;
}

// Tags of n distinct two-character attributes each (up to 1 160), 3 bytes an attribute.
inline QByteArray notesManyAttributeTags(int tags, int attributesEach)
{
    const QByteArray first = "abcdefghijklmnopqrstuvwxyz_:.", second = "abcdefghijklmnopqrstuvwxyz0123456789:-_.";
    QByteArray one = "<p";
    for (int i = 0; i < attributesEach; ++i)
        one += QByteArray(" ") + first[i / second.size()] + second[i % second.size()];
    one += ">x";
    return "<h1>Changes</h1>" + notesRepeated(one, tags);
}

// Words of astral characters (an emoji, a CJK Extension B ideograph, a
// mathematical letter), emoji sequences joined by ZWJ, letters with combining
// marks, each past the word break, and a pre line of astral characters past its
// break: every break must fall between whole characters.
inline QByteArray notesAstralPage()
{
    const QByteArray emoji = "\xF0\x9F\x98\x80", cjk = "\xF0\xA0\x80\x80", math = "\xF0\x9D\x90\x80";
    const QByteArray family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const QByteArray accented = "e\xCC\x81\xCC\xA3";
    QByteArray page = "<h1>Changes</h1>";
    page += "<p>" + notesRepeated(emoji, 500) + " " + notesRepeated(cjk, 333) + " " + notesRepeated(math, 250);
    page += "<p>" + QByteArray(79, 'a') + notesRepeated(emoji, 3) + " " + QByteArray(81, 'b') + notesRepeated(cjk, 2);
    page += "<p>a" + notesRepeated(family, 200) + " " + notesRepeated(accented, 300);
    page += "<pre>" + QByteArray(199, 'p') + notesRepeated(math, 700) + "\n" + notesRepeated(family, 300) + "</pre>";
    page += "<p><b>" + notesRepeated(emoji, 4096) + "</b>";
    return page;
}

inline QList<NotesPage> notesLayoutPages()
{
    const QByteArray head = "<h1>Changes</h1>";
    const QByteArray tableRow = "<table><tr>" + notesRepeated("<td>x", 499) + "</table>";
    const QByteArray threeTables = head + tableRow + tableRow + tableRow;
    return {
        {"340 tags of 1 024 attributes", notesManyAttributeTags(340, 1024), NotesPage::Cut},
        {"one 250 KiB word", head + "<p>" + QByteArray(250 * 1024, 'w'), NotesPage::Cut},
        {"200 000 &amp;", head + "<p>" + notesRepeated("&amp;", 200000), NotesPage::Cut},
        {"five nested tables of text", notesNestedTables(5, "", QByteArray(200 * 1000, 'w')), NotesPage::Cut},
        // Its outer row of 399 cells is past the columns' budget: text.
        {"five nested tables of 1 995 cells", notesNestedTables(5, notesRepeated("<td>x", 398), "x"),
         NotesPage::Cut},
        {"256 000 pre newlines", head + "<pre>" + QByteArray(256000, '\n') + "x", NotesPage::Cut},
        {"1 MiB of words in one paragraph", head + "<p>" + notesRepeated("word ", 200000), NotesPage::Cut},
        {"8 190 pairs of one-character bold and italic spans", head + "<p>" + notesRepeated("<b>x</b><i>x</i>", 8190),
         NotesPage::Notes},
        {"7 200 alternating links",
         head + "<p>" + notesRepeated("<a href=\"https://a.io/\">x</a><a href=\"https://b.io/\">y</a>", 3600),
         NotesPage::Notes},
        {"13 652 mixed-style spans",
         head +
             notesRepeated("<p>a <b>b<i>c</i></b> <u>d</u><code>e</code> <a href=\"https://c.example/\">f</a>", 1706) +
             "<p>i <b>j</b> k",
         NotesPage::Notes},
        {"three tables of 499 cells in a row", threeTables, NotesPage::Cut},
        // Its tag alone is a parse of about 700 ms.
        {"the three tables behind a tag of 19 000 attributes", head + notesAttributeTag(19000) + tableRow + tableRow +
                                                                   tableRow,
         NotesPage::CutOrLate},
        {"astral characters and clusters at the breaks", notesAstralPage(), NotesPage::Notes},
    };
}

// Last of a run: in the program's own process the parser spends a minute on it (in
// the file service's worker it is killed at its deadline); the window shows our
// line meanwhile.
inline NotesPage notesEndlessAttributesPage()
{
    return {"100 000 attributes after a comment ended by --!>", "<!-- c --!>" + notesAttributeTag(100000) + "x</p>",
            NotesPage::Unavailable};
}

} // namespace qvtest
