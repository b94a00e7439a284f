// The markups file: the input parsed as the program parses it, its six sections
// read into records, written into a fresh document, serialised, and read back.
// Breaks unless the records read back equal the first ones and writing them again
// gives the same text (which also tells -0 from 0, where == does not).
//
// What equality means for values a file can hold but XML 1.0 cannot carry:
// - numbers: a record with a non-finite coordinate was left out and any other
//   non-finite number read as 0, so every double left is written with 17 digits
//   and reads back bit for bit; the line widths the same as floats;
// - labels: compared byte for byte. pugixml writes control characters as
//   character references (&#01;, which XML 1.0 forbids but pugixml reads back)
//   and passes bytes that are not valid UTF-8 through unchanged, so both come
//   back as they were; a &#0; already ended the label when the input was parsed;
// - a section that is there but empty equals one that is missing: the writer
//   writes no empty section;
// - ids: the reader numbers the markups 0, 1, 2 ..., both times.
#include "fuzzsupport.h"

#include "markupsfuzz.h"

#include <clocale>
#include <optional>

namespace {

template <class R> std::vector<R> read(const pugi::xml_document &document)
{
    return TVX::readSection<R>(document).value_or(std::vector<R>{});
}

MarkupRecords readAll(const pugi::xml_document &document)
{
    return {read<TVX::FiducialRecord>(document), read<TVX::RulerRecord>(document),
            read<TVX::AngleRecord>(document),    read<TVX::LineRecord>(document),
            read<TVX::ContourRecord>(document),  read<TVX::IndicatorRecord>(document)};
}

} // namespace

int markupsFuzzOne(const std::uint8_t *data, std::size_t size)
{
    static const bool cLocale = std::setlocale(LC_NUMERIC, "C") != nullptr;
    (void)cLocale;
    pugi::xml_document input;
    if (!TVX::parseDocument(input, data, size))
        return 0;
    const MarkupRecords first = readAll(input);
    const std::string text = writtenMarkups(first);

    pugi::xml_document output;
    if (!TVX::parseDocument(output, text.data(), text.size()))
        qvfuzz::broken("the written markups file does not parse");
    const MarkupRecords second = readAll(output);
    if (!(second == first))
        qvfuzz::broken("the markups read back differ from the markups written");
    if (writtenMarkups(second) != text)
        qvfuzz::broken("writing the markups read back gives another text");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return markupsFuzzOne(data, size);
}
