#pragma once
// Release notes come from the update server as HTML of any shape. Qt's rich-text
// import recurses without limit and lays out whatever it gets, so the notes reach the
// browser only through here: parsed by libxml2's HTML parser (no network, its own
// depth limit) and rewritten as a small allow-listed subset of bounded size.
#include "platform/qvglobal.h"

#include <QByteArray>
#include <QString>

namespace BRELLIK_NAMESPACE {

struct ReleaseNotesLimits
{
    static constexpr int kMaxDepth = 16;            // written elements open at once; deeper tags are dropped, text kept
    static constexpr int kMaxElements = 20000;      // elements in the page; more and nothing is shown
    static constexpr int kMaxAttributesPerTag = 1024; // the parser compares each attribute with all before it
    // Qt lays lists and tables out in more than linear time: 20 000 items in one list
    // take a minute, 20 000 cells in one row longer. More and nothing is shown.
    static constexpr int kMaxListItems = 2000;
    static constexpr int kMaxTableCells = 2000;
    // Text Qt lays out in a second on a loaded machine (1 MiB of words takes several).
    static constexpr int kMaxTextBytes = 256 * 1024;
};

// The allow-listed HTML for the downloaded notes (headings, paragraphs, lists,
// emphasis, pre/code, line breaks, simple tables, links to https targets; no other
// attribute), or an empty string when they cannot be bounded.
QString boundedReleaseNotes(const QByteArray &bytes, bool *ok = nullptr);

// What the browser is given: the bounded notes, or our line in their place.
QString releaseNotesHtml(const QByteArray &bytes);

// "The release notes couldn't be shown."
QString releaseNotesUnavailableText();

} // namespace BRELLIK_NAMESPACE
