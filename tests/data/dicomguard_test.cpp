// The DICOM guard against pixel data that cannot hold the image the header
// describes: GDCM's raw decoder copies rows x columns x frames x samples x bits
// whatever the element's length, past its end. Damaged files GDCM only aborts,
// asserts, hangs or allocates hugely on pass the guard: they are read in the file
// service's worker, which contains that.
#include "data/zelimageseries.h"
#include "data/zelitkfactories.h"
#include "data/zelvolumeguard.h"
#include "quietlibraries.h"
#include "testsupport.h"
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfsroads.h"
#include "volumetestutil.h"

#include <vtkImageData.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include <QDir>
#include <QThread>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

::testing::Environment *const quiet = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

// MislabelledImplicit: an implicit VR data set under an explicit syntax's name.
enum class Syntax { ExplicitLe, ImplicitLe, ExplicitBe, Jpeg, Jpeg2000, MislabelledImplicit, Deflated };

struct Writer
{
    Syntax syntax;
    bool big() const { return syntax == Syntax::ExplicitBe; }
    void put16(QByteArray &e, quint16 v, bool big) const
    {
        if (big)
            e.append(char(v >> 8)).append(char(v & 0xff));
        else
            e.append(char(v & 0xff)).append(char(v >> 8));
    }
    void put32(QByteArray &e, quint32 v, bool big) const
    {
        put16(e, quint16(big ? v >> 16 : v & 0xffff), big);
        put16(e, quint16(big ? v & 0xffff : v >> 16), big);
    }
    // One data-set element; `length` overrides the value's own size.
    QByteArray element(quint16 group, quint16 elem, const char *vr, const QByteArray &value,
                       qint64 length = -1, bool meta = false) const
    {
        const bool b = !meta && big();
        const quint32 l = quint32(length < 0 ? value.size() : length);
        QByteArray e;
        put16(e, group, b);
        put16(e, elem, b);
        if (!meta && (syntax == Syntax::ImplicitLe || syntax == Syntax::MislabelledImplicit)) {
            put32(e, l, b);
        } else if (QByteArray("OBOWSQUNUTZZ").indexOf(vr) % 2 == 0) {
            e.append(vr, 2);
            put16(e, 0, b);
            put32(e, l, b);
        } else {
            e.append(vr, 2);
            put16(e, quint16(l), b);
        }
        return e + value;
    }
    QByteArray us(quint16 v) const
    {
        QByteArray e;
        put16(e, v, big());
        return e;
    }
    // With `meta` false: no preamble and no file-meta group, as ACR-NEMA files.
    // `syntaxJunk` bytes follow the transfer syntax's NUL inside its value.
    // `laterSyntax`: a second transfer syntax element after the first.
    // `mediaStorage`: the group's SOP class (0002,0002), none when null.
    QByteArray file(const QByteArray &body, bool meta = true, const char *syntaxVr = "UI", int syntaxJunk = 0,
                    const char *laterSyntax = nullptr, const char *mediaStorage = nullptr) const
    {
        if (!meta)
            return body;
        const char *uid = syntax == Syntax::ImplicitLe ? "1.2.840.10008.1.2"
            : syntax == Syntax::ExplicitBe             ? "1.2.840.10008.1.2.2"
            : syntax == Syntax::Jpeg                   ? "1.2.840.10008.1.2.4.50"
            : syntax == Syntax::Jpeg2000               ? "1.2.840.10008.1.2.4.90"
            : syntax == Syntax::Deflated               ? "1.2.840.10008.1.2.1.99"
                                                       : "1.2.840.10008.1.2.1";
        QByteArray ts(uid);
        if (ts.size() % 2)
            ts.append('\0');
        if (syntaxJunk > 0)
            ts += QByteArray(2, '\0') + QByteArray(syntaxJunk, 'x');
        QByteArray later;
        if (laterSyntax)
            later = element(0x0002, 0x0010, "UI", laterSyntax, -1, true);
        // Raw deflate: qCompress's zlib stream without its length, header and checksum.
        const QByteArray data = syntax == Syntax::Deflated ? qCompress(body).mid(6).chopped(4) : body;
        const QByteArray storage = mediaStorage ? element(0x0002, 0x0002, "UI", mediaStorage, -1, true) : QByteArray();
        return QByteArray(128, 0) + "DICM" + storage + element(0x0002, 0x0010, syntaxVr, ts, -1, true) + later + data;
    }
};

struct Image
{
    quint16 rows = 4, columns = 4, bits = 16, samples = 1;
    const char *frames = nullptr;
    qint64 pixelBytes = 32;
    bool sequenceFirst = false;
    qint64 vendorLength = -1; // the Manufacturer element's claimed length
    bool meta = true;
    bool bitsAllocated = true;
    qint64 paddingLength = -1; // trailing padding after the pixel data: its claimed length
    const char *vendorVr = "LO";
    const char *syntaxVr = "UI"; // of the transfer syntax in the file-meta group
    int syntaxJunk = 0;
    const char *recognition = nullptr; // Recognition Code (0008,0010)
    const char *samplesValue = nullptr; // raw bytes of Samples per Pixel instead of `samples`
    int samplesLength = 0;
    quint16 mistypedElement = 0; // an element of group 0028 written with `mistypedVr`
    const char *mistypedVr = nullptr;
    const char *positionVr = nullptr; // writes Image Position (Patient) with this VR
    quint16 pixelRepresentation = 0;
    int planar = -1; // Planar Configuration (0028,0006), absent when negative
    QByteArray trailing = {}; // bytes after the last element
    bool strayItem = false; // an item of two bytes among the top-level elements
    quint16 strayElement = 0xE000; // that item's tag: an item, or a delimiter
    const char *photometric = "MONOCHROME2 ";
    bool encapsulated = false; // pixel data as fragments of undefined length
    quint16 bitsStored = 0; // 0: all bits allocated
    QByteArray bitsStoredValue = {}; // raw bytes of Bits Stored instead
    QByteArray columnsValue = {}; // raw bytes of Columns instead
    const char *intercept = nullptr, *slope = nullptr; // Rescale Intercept and Slope
    const char *laterSyntax = nullptr; // a second transfer syntax in the file-meta group
    quint32 pixelTag = 0x7FE00010; // the tag the pixel data are written under
    const char *pixelVr = nullptr; // their VR: OB encapsulated, OW native when null
    QByteArray fragmentFill = {}; // the bytes of an encapsulated fragment, '\x03's when empty
    int splitAt = 0; // when above 0, that fragment's bytes go in two fragments, split here
    quint32 fragmentsEndLength = 0; // the length written on the fragments' delimiter
    bool fragmentsEnd = true; // whether the fragments' delimiter is written
    bool fragment = true; // whether a fragment follows the offset table
    quint16 fragmentElement = 0xE000; // the second fragment's tag (FFFE,xxxx): an item's
    // An element (3100,E010) of this VR and undefined length holding one empty
    // item, before the pixel data; with `undefinedNested` inside the sequence's item.
    const char *undefinedVr = nullptr;
    bool undefinedNested = false;
    QByteArray undefinedItem = {}; // that item's data set instead, in an item of undefined length
    bool gridFrameOffsets = false; // a Grid Frame Offset Vector (3004,000C), as RT dose files have
    const char *gridFrameOffsetValue = "0 ";
    const char *mediaStorage = nullptr; // the file-meta group's SOP class, none when null
    QByteArray sopClass = {}; // the data set's SOP class (0008,0016), none when empty
    const char *sopClassVr = "UI";
};

// The default image with one field changed.
template <class Field, class Value>
Image with(Field Image::*field, Value value)
{
    Image image;
    image.*field = value;
    return image;
}

Image withPixelFormat(quint16 bits, quint16 pixelRepresentation, qint64 pixelBytes)
{
    Image image;
    image.bits = bits;
    image.pixelRepresentation = pixelRepresentation;
    image.pixelBytes = pixelBytes;
    return image;
}

Image withSamples(quint16 samples, qint64 pixelBytes)
{
    Image image;
    image.bits = 8;
    image.samples = samples;
    image.pixelBytes = pixelBytes;
    return image;
}

Image withSamplesValue(const char *value, int length)
{
    Image image;
    image.samplesValue = value;
    image.samplesLength = length;
    return image;
}

Image withMistyped(quint16 element, const char *vr)
{
    Image image;
    image.mistypedElement = element;
    image.mistypedVr = vr;
    return image;
}

Image withPhotometric(const char *text, quint16 bitsStored)
{
    Image image;
    image.photometric = text;
    image.bitsStored = bitsStored;
    return image;
}

// Signed 16-bit pixels of `bitsStored` bits, rescaled.
Image withRescale(quint16 bitsStored, const char *slope, const char *intercept)
{
    Image image;
    image.pixelRepresentation = 1;
    image.bitsStored = bitsStored;
    image.slope = slope;
    image.intercept = intercept;
    return image;
}

// 24 bits allocated per sample under the photometric interpretation `text`.
Image with24Bits(const char *text)
{
    Image image = withPhotometric(text, 0);
    image.bits = 24;
    image.pixelBytes = 48;
    return image;
}

// The image as three samples of RGB.
Image asRgb(Image image)
{
    image.samples = 3;
    image.pixelBytes = 96;
    image.photometric = "RGB ";
    return image;
}

// An element (3100,E010) of `vr` and undefined length before native pixel data.
Image withUndefined(const char *vr)
{
    return with(&Image::undefinedVr, vr);
}

Image encapsulatedWithUndefined(const char *vr)
{
    Image image = withUndefined(vr);
    image.encapsulated = true;
    return image;
}

Image encapsulatedAs(const char *vr)
{
    Image image = with(&Image::encapsulated, true);
    image.pixelVr = vr;
    return image;
}

Image withRecognition(const char *code, bool meta)
{
    Image image;
    image.recognition = code;
    image.meta = meta;
    return image;
}

// An image of two frames with a grid frame offset vector of `value` (the default
// single offset when null).
Image twoFramesWithOffsets(const char *value)
{
    Image image = with(&Image::gridFrameOffsets, true);
    image.frames = "2 ";
    image.pixelBytes = 64;
    if (value)
        image.gridFrameOffsetValue = value;
    return image;
}

constexpr const char *kEcg = "1.2.840.10008.5.1.4.1.1.9.1.1";
constexpr const char *kCtImage = "1.2.840.10008.5.1.4.1.1.2";

Image withClasses(const char *mediaStorage, const QByteArray &sopClass)
{
    Image image;
    image.mediaStorage = mediaStorage;
    image.sopClass = sopClass;
    return image;
}

QByteArray be16(quint16 v) { return QByteArray(1, char(v >> 8)) + char(v & 0xff); }

// A JPEG 2000 codestream of the default image (4 x 4, one 16-bit component) in one
// tile-part; `startOfData` is the marker written where its start of data belongs.
QByteArray codestream(quint16 startOfData = 0xFF93)
{
    const auto be32 = [&](quint32 v) { return be16(quint16(v >> 16)) + be16(quint16(v & 0xffff)); };
    QByteArray c = be16(0xFF4F);
    c += be16(0xFF51) + be16(41) + be16(0) + be32(4) + be32(4) + be32(0) + be32(0) + be32(4) + be32(4) + be32(0)
        + be32(0) + be16(1) + QByteArray("\x0f\x01\x01", 3);
    c += be16(0xFF52) + be16(12) + QByteArray("\x00\x00\x00\x01\x00\x00\x02\x02\x00\x01", 10);
    c += be16(0xFF5C) + be16(4) + QByteArray("\x20\x48", 2);
    const QByteArray data("\xc0\x7e\x00\x00\x00", 5); // read as a length when the start of data is lost
    c += be16(0xFF90) + be16(10) + be16(0) + be32(12 + 2 + quint32(data.size())) + QByteArray("\x00\x01", 2);
    c += be16(startOfData) + data + be16(0xFFD9);
    return c;
}

// The codestream in a JP2 file (its header box: 4 x 4 pixels, one 16-bit grey
// component) whose codestream box claims `extra` bytes more.
QByteArray jp2File(quint32 extra = 0)
{
    const QByteArray c = codestream();
    const quint32 box = 8 + quint32(c.size()) + extra;
    const QByteArray header = QByteArray("\0\0\0\x2d" "jp2h", 8)
        + QByteArray("\0\0\0\x16" "ihdr" "\0\0\0\x04" "\0\0\0\x04" "\0\x01" "\x0f\x07\0\0", 22)
        + QByteArray("\0\0\0\x0f" "colr" "\x01\0\0" "\0\0\0\x11", 15);
    return QByteArray("\0\0\0\x0cjP  \x0d\x0a\x87\x0a", 12) + QByteArray("\0\0\0\x14" "ftypjp2 \0\0\0\0jp2 ", 20)
        + header + QByteArray(1, char(box >> 24)) + char(box >> 16 & 0xff) + char(box >> 8 & 0xff) + char(box & 0xff)
        + "jp2c" + c;
}

// A JPEG header of a 4 x 4 image up to its scan, `data` after it, then the end of
// image: frame marker `sof`, `precision`-bit samples of `components` components,
// and `app` (whole marker segments) after the start of image.
QByteArray jpegStream(quint8 sof = 0xC0, quint8 precision = 8, quint8 components = 1, const QByteArray &app = {},
                      const QByteArray &data = QByteArray("\x12\x34\x56", 3))
{
    QByteArray j = be16(0xFFD8) + app;
    j += be16(quint16(0xFF00 | sof)) + be16(quint16(8 + 3 * components)) + char(precision) + be16(4) + be16(4)
        + char(components);
    for (int k = 0; k < components; ++k)
        j += QByteArray(1, char(k + 1)) + "\x11" + QByteArray(1, '\0');
    j += be16(0xFFDA) + be16(8) + QByteArray("\x01\x01\x00\x00\x3f\x00", 6);
    return j + data + be16(0xFFD9);
}

// A JFIF segment of major version `major`.
QByteArray jfif(quint8 major)
{
    return be16(0xFFE0) + be16(16) + QByteArray("JFIF\0", 5) + char(major) + QByteArray("\x01\x00\x00\x01\x00\x01\x00\x00", 8);
}

// The default image as one fragment holding `bytes`, or two split at `splitAt`.
Image oneFragmentImage(const QByteArray &bytes, int splitAt = 0)
{
    Image image = with(&Image::encapsulated, true);
    image.fragmentFill = bytes;
    image.pixelBytes = bytes.size();
    image.splitAt = splitAt;
    return image;
}

// The import of `folder`, the libraries' output swallowed.
vtkImageData *importQuietly(const QString &folder)
{
    std::map<std::string, std::string> meta;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    vtkImageData *image = TVX::readImageSeries(meta, voltest::u8(folder));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return image;
}

QByteArray imageFile(Syntax syntax, const Image &image)
{
    const Writer w{syntax};
    QByteArray body;
    if (image.recognition)
        body += w.element(0x0008, 0x0010, "SH", image.recognition);
    if (!image.sopClass.isEmpty())
        body += w.element(0x0008, 0x0016, image.sopClassVr, image.sopClass,
                          std::strcmp(image.sopClassVr, "SQ") == 0 ? 0xFFFFFFFFll : -1);
    body += w.element(0x0008, 0x0060, "CS", "CT");
    if (image.vendorLength >= 0)
        body += w.element(0x0008, 0x0070, image.vendorVr, "QV", image.vendorLength);
    // An item (0xE000) or delimiter of `length`.
    const auto marker = [&](quint16 element, quint32 length) {
        QByteArray m;
        w.put16(m, 0xFFFE, w.big());
        w.put16(m, element, w.big());
        w.put32(m, length, w.big());
        return m;
    };
    QByteArray undefined;
    if (image.undefinedVr) {
        const QByteArray items = image.undefinedItem.isEmpty()
            ? marker(0xE000, 0)
            : marker(0xE000, 0xFFFFFFFFu) + image.undefinedItem + marker(0xE00D, 0);
        undefined = w.element(0x3100, 0xE010, image.undefinedVr, items + marker(0xE0DD, 0), 0xFFFFFFFFll);
    }
    if (image.sequenceFirst) {
        // A sequence of undefined length holding one item of undefined length.
        QByteArray item;
        w.put16(item, 0xFFFE, w.big());
        w.put16(item, 0xE000, w.big());
        w.put32(item, 0xFFFFFFFFu, w.big());
        item += w.element(0x0008, 0x1150, "UI", "1.2.3.4\0");
        if (image.undefinedNested)
            item += undefined;
        QByteArray end;
        w.put16(end, 0xFFFE, w.big());
        w.put16(end, 0xE00D, w.big());
        w.put32(end, 0, w.big());
        QByteArray seqEnd;
        w.put16(seqEnd, 0xFFFE, w.big());
        w.put16(seqEnd, 0xE0DD, w.big());
        w.put32(seqEnd, 0, w.big());
        body += w.element(0x0008, 0x1140, "SQ", item + end + seqEnd, 0xFFFFFFFFll);
    }
    if (image.strayItem) {
        QByteArray item;
        w.put16(item, 0xFFFE, w.big());
        w.put16(item, image.strayElement, w.big());
        w.put32(item, 2, w.big());
        body += item + QByteArray(2, '\0');
    }
    if (image.positionVr)
        body += w.element(0x0020, 0x0032, image.positionVr, "0\\0\\0 ");
    const auto vr = [&](quint16 element, const char *own) {
        return element == image.mistypedElement && image.mistypedVr ? image.mistypedVr : own;
    };
    body += w.element(0x0028, 0x0002, vr(0x0002, "US"),
                      image.samplesValue ? QByteArray(image.samplesValue, image.samplesLength) : w.us(image.samples));
    body += w.element(0x0028, 0x0004, vr(0x0004, "CS"), image.photometric);
    if (image.planar >= 0)
        body += w.element(0x0028, 0x0006, "US", w.us(quint16(image.planar)));
    if (image.frames)
        body += w.element(0x0028, 0x0008, "IS", image.frames);
    body += w.element(0x0028, 0x0010, vr(0x0010, "US"), w.us(image.rows));
    body += w.element(0x0028, 0x0011, vr(0x0011, "US"), image.columnsValue.isEmpty() ? w.us(image.columns) : image.columnsValue);
    if (image.bitsAllocated)
        body += w.element(0x0028, 0x0100, vr(0x0100, "US"), w.us(image.bits));
    const quint16 stored = image.bitsStored ? image.bitsStored : image.bits;
    body += w.element(0x0028, 0x0101, vr(0x0101, "US"), image.bitsStoredValue.isEmpty() ? w.us(stored) : image.bitsStoredValue);
    body += w.element(0x0028, 0x0102, vr(0x0102, "US"), w.us(quint16(stored - 1)));
    body += w.element(0x0028, 0x0103, vr(0x0103, "US"), w.us(image.pixelRepresentation));
    if (image.intercept)
        body += w.element(0x0028, 0x1052, "DS", image.intercept);
    if (image.slope)
        body += w.element(0x0028, 0x1053, "DS", image.slope);
    if (image.gridFrameOffsets)
        body += w.element(0x3004, 0x000C, "DS", image.gridFrameOffsetValue);
    if (!image.undefinedNested)
        body += undefined;
    const quint16 pixelGroup = quint16(image.pixelTag >> 16), pixelElement = quint16(image.pixelTag & 0xFFFF);
    if (image.encapsulated) {
        QByteArray fragments;
        for (const auto &[element, length] : {std::pair{0xE000, 0}, {int(image.fragmentElement), int(image.pixelBytes)}}) {
            if (length > 0 && !image.fragment)
                break;
            const QByteArray fill = (image.fragmentFill.isEmpty() ? QByteArray(length, '\x03') : image.fragmentFill)
                                        .left(length)
                                        .leftJustified(length, '\x03');
            if (length > 0 && image.splitAt > 0 && image.splitAt < length) {
                fragments += marker(quint16(element), quint32(image.splitAt)) + fill.left(image.splitAt);
                fragments += marker(0xE000, quint32(length - image.splitAt)) + fill.mid(image.splitAt);
                continue;
            }
            fragments += marker(quint16(element), quint32(length)) + fill;
        }
        if (image.fragmentsEnd)
            fragments += marker(0xE0DD, image.fragmentsEndLength);
        body += w.element(pixelGroup, pixelElement, image.pixelVr ? image.pixelVr : "OB", fragments, 0xFFFFFFFFll);
    } else {
        body += w.element(pixelGroup, pixelElement, image.pixelVr ? image.pixelVr : "OW",
                          QByteArray(int(image.pixelBytes), '\x03'));
    }
    if (image.paddingLength >= 0)
        body += w.element(0xFFFC, 0xFFFC, "OB", QByteArray(4, '\0'), image.paddingLength);
    body += image.trailing;
    return w.file(body, image.meta, image.syntaxVr, image.syntaxJunk, image.laterSyntax, image.mediaStorage);
}

TEST(DicomGuard, PixelDataMustHoldTheImageTheHeaderDescribes)
{
    const QString dir = qvtest::makeTempDir("dicom-guard");
    struct Case
    {
        const char *what;
        Syntax syntax;
        Image image;
        bool passes;
    } cases[] = {
        {"4 x 4 at 16 bits in 32 bytes", Syntax::ExplicitLe, {}, true},
        {"more bytes than needed", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 40}, true},
        {"half the bytes", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 16}, false},
        {"65535 rows in 32 bytes", Syntax::ExplicitLe, {65535, 4, 16, 1, nullptr, 32}, false},
        {"two billion frames", Syntax::ExplicitLe, {4, 4, 16, 1, "2000000000", 32}, false},
        {"two frames in 64 bytes", Syntax::ExplicitLe, {4, 4, 16, 1, "2 ", 64}, true},
        {"three samples in one sample's bytes", Syntax::ExplicitLe, {4, 4, 8, 3, nullptr, 16}, false},
        {"four samples", Syntax::ExplicitLe, {4, 4, 8, 4, nullptr, 64}, true},
        {"five samples: GDCM asserts", Syntax::ExplicitLe, {4, 4, 8, 5, nullptr, 80}, true},
        // GDCM asserts on any count but 1, 3 and 4, taking the first value of a
        // longer element and the byte of a one-byte one.
        {"three samples", Syntax::ExplicitLe, withSamples(3, 48), true},
        {"no samples", Syntax::ImplicitLe, withSamples(0, 16), true},
        {"two samples", Syntax::ExplicitLe, withSamples(2, 32), true},
        {"no samples, no file-meta group", Syntax::ImplicitLe, [] {
             Image image = withSamples(0, 16);
             image.meta = false;
             return image;
         }(), true},
        {"samples per pixel holding text", Syntax::ImplicitLe, withSamplesValue("MONOCHROME2 ", 12), false},
        {"samples per pixel of one byte, 0", Syntax::ImplicitLe, withSamplesValue("\0", 1), true},
        {"samples per pixel of one byte, 1", Syntax::ImplicitLe, withSamplesValue("\1", 1), true},
        {"samples per pixel 1 then more values", Syntax::ImplicitLe, withSamplesValue("\1\0\7\0", 4), true},
        // Read as DICOM, GDCM asserts on a recognition code that does not start as
        // ACR-NEMA's; read as ACR-NEMA (no file-meta group and a SOP class it does
        // not know) on any but ACR-NEMA's own.
        {"recognition code ACR-NEMA 2.0", Syntax::ExplicitLe, withRecognition("ACR-NEMA 2.0", true), true},
        {"recognition code MIPS 2.0", Syntax::ExplicitLe, withRecognition("MIPS 2.0", true), true},
        {"recognition code of other text", Syntax::ExplicitLe, withRecognition("XYZ ", true), true},
        {"recognition code of binary bytes", Syntax::ImplicitLe, withRecognition("\4\0", true), true},
        {"empty recognition code", Syntax::ExplicitLe, withRecognition("", true), true},
        {"no file-meta group, recognition code ACR-NEMA 1.0", Syntax::ImplicitLe,
         withRecognition("ACR-NEMA 1.0", false), true},
        {"no file-meta group, recognition code ACRNEMA_LIBIDO_1.1", Syntax::ImplicitLe,
         withRecognition("ACRNEMA_LIBIDO_1.1", false), true},
        {"no file-meta group, recognition code MIPS 2.0", Syntax::ImplicitLe, withRecognition("MIPS 2.0", false),
         true},
        {"no file-meta group, recognition code of binary bytes", Syntax::ImplicitLe,
         withRecognition("\4\0", false), true},
        // GDCM's image reader goes by the file-meta group's SOP class, and by the
        // data set's when that is no image's: it asserts when the group names a
        // class of no image (here a 12-lead ECG) and the data set none it knows.
        {"file-meta SOP class of an ECG, none in the data set", Syntax::ExplicitLe,
         withClasses(kEcg, {}), true},
        {"file-meta SOP class of an ECG padded with a space", Syntax::ExplicitLe,
         withClasses("1.2.840.10008.5.1.4.1.1.9.1.1 ", {}), true},
        {"file-meta SOP class of an ECG, an unknown one in the data set", Syntax::ImplicitLe,
         withClasses(kEcg, "1.2.3.4"), true},
        {"file-meta SOP class of an ECG, a CT image's in the data set", Syntax::ExplicitLe,
         withClasses(kEcg, kCtImage), true},
        {"file-meta SOP class of a CT image, none in the data set", Syntax::ExplicitLe,
         withClasses(kCtImage, {}), true},
        {"file-meta SOP class unknown, none in the data set", Syntax::ExplicitLe,
         withClasses("1.2.3.4", {}), true},
        {"the data set's SOP class written as a sequence", Syntax::ExplicitLe, [] {
             Image image = withClasses(nullptr, QByteArray("\xfe\xff\x00\xe0\0\0\0\0\xfe\xff\xdd\xe0\0\0\0\0", 16));
             image.sopClassVr = "SQ";
             return image;
         }(), true},
        // GDCM reads these elements through typed attributes that assert on any
        // VR but their own and UN; others it reads as text.
        {"samples per pixel written as CS", Syntax::ExplicitLe, withMistyped(0x0002, "CS"), true},
        {"rows written as SS", Syntax::ExplicitLe, withMistyped(0x0010, "SS"), true},
        {"bits allocated written as OW", Syntax::ExplicitLe, withMistyped(0x0100, "OW"), true},
        {"pixel representation written as UN", Syntax::ExplicitLe, withMistyped(0x0103, "UN"), true},
        {"photometric interpretation written as LO", Syntax::ExplicitLe, withMistyped(0x0004, "LO"), true},
        {"big endian, columns written as UL", Syntax::ExplicitBe, withMistyped(0x0011, "UL"), true},
        {"implicit VR: no VR to judge", Syntax::ImplicitLe, withMistyped(0x0002, "CS"), true},
        {"image position written as UL", Syntax::ExplicitLe, with(&Image::positionVr, "UL"), true},
        {"image position written as DS", Syntax::ExplicitLe, with(&Image::positionVr, "DS"), true},
        // GDCM's pixel format has no signed one-bit type.
        {"one bit, signed", Syntax::ExplicitLe, withPixelFormat(1, 1, 2), true},
        {"one bit, unsigned", Syntax::ExplicitLe, withPixelFormat(1, 0, 2), true},
        // GDCM sizes one-bit data of one sample only; it takes the photometric
        // interpretation's count ("R" reads as RGB) over the element's.
        {"one bit, three samples", Syntax::ExplicitLe, [] {
             Image image = withPixelFormat(1, 0, 6);
             image.samples = 3;
             return image;
         }(), true},
        {"one bit, photometric R", Syntax::ExplicitLe, [] {
             Image image = withPixelFormat(1, 0, 6);
             image.photometric = "R ";
             return image;
         }(), true},
        {"16 bits, signed", Syntax::ExplicitLe, withPixelFormat(16, 1, 32), true},
        // A whole tag without the rest of its header after the last element.
        {"a tag alone at the end", Syntax::ExplicitLe, with(&Image::trailing, QByteArray("\x78\x01\xdc\x01", 4)), true},
        // GDCM inflates a deflated data set and reads it as any other.
        {"deflated, complete", Syntax::Deflated, Image{}, true},
        {"deflated, a tag alone at the end", Syntax::Deflated, with(&Image::trailing, QByteArray("\x78\x01\xdc\x01", 4)),
         true},
        {"deflated, an item outside a sequence", Syntax::Deflated, with(&Image::strayItem, true), true},
        {"six bytes of a header at the end", Syntax::ImplicitLe, with(&Image::trailing, QByteArray("\x78\x01\xdc\x01UL", 6)),
         true},
        {"a long header cut at the end", Syntax::ExplicitLe, with(&Image::trailing, QByteArray("\x78\x01\xdc\x01OB\0\0", 8)),
         true},
        {"a header of no known VR cut at the end", Syntax::ExplicitLe,
         with(&Image::trailing, QByteArray("\x07\x8d\x1c\x00 a\0\0", 8)), true},
        {"two stray bytes at the end", Syntax::ExplicitLe, with(&Image::trailing, QByteArray(2, '\0')), true},
        {"an item outside a sequence", Syntax::ImplicitLe, with(&Image::strayItem, true), true},
        {"explicit VR, an item outside a sequence", Syntax::ExplicitLe, with(&Image::strayItem, true),
         true},
        // After an item delimiter at the top level GDCM reads on for ever.
        {"an item delimiter outside a sequence", Syntax::ImplicitLe, [] {
             Image image = with(&Image::strayItem, true);
             image.strayElement = 0xE00D;
             return image;
         }(), true},
        // ITK asserts when GDCM fits the rescaled values into a narrower type than
        // the stored one.
        {"7 of 16 signed bits, slope 2", Syntax::ImplicitLe, withRescale(7, "2 ", "0 "), true},
        {"7 of 16 signed bits, slope 0, intercept 5", Syntax::ImplicitLe, withRescale(7, "0 ", "5 "), true},
        {"7 of 16 signed bits, slope 2.5", Syntax::ImplicitLe, withRescale(7, "2.5 ", "0 "), true},
        {"7 of 16 signed bits, no rescale", Syntax::ImplicitLe, withRescale(7, "1 ", "0 "), true},
        {"8 of 16 signed bits, slope 2", Syntax::ImplicitLe, withRescale(8, "2 ", "0 "), true},
        {"12 of 16 signed bits, intercept -1024", Syntax::ImplicitLe, withRescale(12, "1 ", "-1024 "), true},
        // ITK's DICOM reader asserts on a rescaled image of several samples.
        {"RGB, rescaled", Syntax::ExplicitLe, asRgb(withRescale(16, "1 ", "5 ")), true},
        {"RGB, identity rescale", Syntax::ExplicitLe, asRgb(withRescale(16, "1 ", "0 ")), true},
        // GDCM asserts on a planar configuration but 0 and 1.
        {"RGB, planar configuration 1", Syntax::ExplicitLe, asRgb(with(&Image::planar, 1)), true},
        {"RGB, planar configuration 42", Syntax::ExplicitLe, asRgb(with(&Image::planar, 42)), true},
        {"RGB, planar configuration 42, JPEG", Syntax::Jpeg, asRgb([] {
             Image image = with(&Image::planar, 42);
             image.encapsulated = true;
             return image;
         }()), true},
        // GDCM asserts on asking these formats their type: the rescale check must not.
        {"one signed bit, rescaled", Syntax::ImplicitLe, [] {
             Image image = withRescale(1, "1 ", "1 ");
             image.bits = 1;
             return image;
         }(), true},
        {"40 bits allocated, rescaled", Syntax::ImplicitLe, [] {
             Image image = withRescale(12, "2 ", "0 ");
             image.bits = 40; // the pixel data are sized for 16
             return image;
         }(), false},
        {"a sequence in the file-meta group", Syntax::ExplicitLe,
         {4, 4, 16, 1, nullptr, 32, false, -1, true, true, -1, "LO", "SQ"}, true},
        {"pixel representation 2", Syntax::ExplicitLe, withPixelFormat(16, 2, 32), true},
        {"palette colour without its palette", Syntax::ExplicitLe, with(&Image::photometric, "PALETTE COLOR "), true},
        // GDCM reads "PAL" as a palette colour image: it matches prefixes.
        {"PAL without a palette", Syntax::ExplicitLe, with(&Image::photometric, "PAL "), true},
        // Clearing the unused bits fails, and asserts, for a photometric
        // interpretation GDCM does not know or cannot convert.
        {"unknown photometric interpretation, 12 of 16 bits", Syntax::ImplicitLe, withPhotometric("XYZ ", 12), true},
        {"unknown photometric interpretation, all 16 bits", Syntax::ImplicitLe, withPhotometric("XYZ ", 0), true},
        {"lower-case monochrome2, 12 of 16 bits", Syntax::ImplicitLe, withPhotometric("monochrome2 ", 12), true},
        {"HSV, 12 of 16 bits", Syntax::ImplicitLe, withPhotometric("HSV ", 12), false},
        {"blank photometric interpretation, 12 of 16 bits", Syntax::ImplicitLe, withPhotometric("    ", 12), true},
        {"empty photometric interpretation, 12 of 16 bits", Syntax::ImplicitLe, withPhotometric("", 12), true},
        {"MONOCHROME2, 12 of 16 bits", Syntax::ImplicitLe, withPhotometric("MONOCHROME2 ", 12), true},
        // GDCM sizes the image by the photometric interpretation's samples, and its
        // raw decoder copies that size out of what it converted (YBR_FULL_422 data
        // turned into full samples, unused high bits cleared) whatever it holds.
        {"YBR_FULL_422, uncompressed, two samples a pixel", Syntax::ExplicitLe, [] {
             Image image = withSamples(3, 32);
             image.photometric = "YBR_FULL_422";
             return image;
         }(), true},
        {"YBR_FULL_422, uncompressed, a pixel pair short", Syntax::ExplicitLe, [] {
             Image image = withSamples(3, 28);
             image.photometric = "YBR_FULL_422";
             return image;
         }(), false},
        {"YBR_FULL_422 of one sample per pixel, one sample's bytes", Syntax::ImplicitLe,
         with(&Image::photometric, "YBR_FULL_422"), false},
        {"RGB of one sample per pixel, 12 of 16 bits in one sample's bytes", Syntax::ImplicitLe,
         withPhotometric("RGB ", 12), false},
        // GDCM takes the first value of a longer element: 19789 columns from "MONO".
        {"columns holding text", Syntax::ImplicitLe, with(&Image::columnsValue, QByteArray("MONOCHROME2 ")), false},
        {"columns 4 then more values", Syntax::ImplicitLe, with(&Image::columnsValue, QByteArray("\x04\x00\x09\x00", 4)),
         true},
        // GDCM keeps the allocation when more bits are stored than allocated.
        {"more bits stored than allocated", Syntax::ImplicitLe, withPhotometric("MONOCHROME2 ", 255), true},
        // GDCM takes the first value of a longer bits stored element.
        {"unknown photometric interpretation, 12 of 16 bits then more values", Syntax::ImplicitLe, [] {
             Image image = withPhotometric("XYZ ", 0);
             image.bitsStoredValue = QByteArray("\x0c\x00\x10\x00", 4);
             return image;
         }(), true},
        // GDCM's raw copy of 24-bit samples overruns its buffer (under MONOCHROME2
        // too when the photometric interpretation is missing).
        {"unknown photometric interpretation, 24 bits", Syntax::ImplicitLe, with24Bits("XYZ "), false},
        // GDCM's raw decoder asserts on the colour spaces only compressed syntaxes carry.
        {"YBR_PARTIAL_422, uncompressed", Syntax::ExplicitLe, with(&Image::photometric, "YBR_PARTIAL_422 "), false},
        {"YBR_PARTIAL_ read as YBR_PARTIAL_422", Syntax::ImplicitLe, with(&Image::photometric, "YBR_PARTIAL_"), false},
        {"YBR_ICT, uncompressed", Syntax::ExplicitLe, with(&Image::photometric, "YBR_ICT "), false},
        {"YBR_ICT, compressed syntax", Syntax::Jpeg, with(&Image::photometric, "YBR_ICT "), true},
        {"MONOCHROME2, 24 bits", Syntax::ImplicitLe, with24Bits("MONOCHROME2 "), false},
        // GDCM keeps the first of two transfer syntaxes: native, so the short pixel data count.
        {"a later compressed syntax, short pixel data", Syntax::ImplicitLe, [] {
             Image image = with(&Image::laterSyntax, "1.2.840.10008.1.2.4.50");
             image.pixelBytes = 16;
             return image;
         }(), false},
        {"encapsulated pixel data, uncompressed syntax", Syntax::ImplicitLe,
         with(&Image::encapsulated, true), true},
        {"encapsulated pixel data, compressed syntax", Syntax::Jpeg, with(&Image::encapsulated, true),
         true},
        // GDCM's explicit VR read asserts on a value of undefined length but a
        // sequence's and UN's (and, under the Pixel Data tag, OB's and OW's
        // fragments), and on a sequence under the Pixel Data tag.
        {"encapsulated pixel data under (3100,E020), the pixel-data tag among the fragments", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.pixelTag = 0x3100E020;
             image.fragmentFill = QByteArray("\xe0\x7f\x10\x00OB\0\0\x10\0\0\0", 12);
             return image;
         }(), true},
        // GDCM reads a length on the fragments' delimiter as a value to allocate.
        {"a fragments' delimiter whose length runs past the end of the file", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.fragmentsEndLength = 0x20000000;
             return image;
         }(), true},
        {"a fragments' delimiter of length 8 inside the file", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.fragmentsEndLength = 8;
             image.trailing = QByteArray(16, '\0');
             return image;
         }(), true},
        // GDCM's lossless test walks a JPEG 2000 codestream's marker segments (a
        // tile-part's too) by their lengths up to the start of data, and a JP2 file's
        // codestream by its box's length.
        {"JPEG 2000, a codestream of one tile-part", Syntax::Jpeg2000, oneFragmentImage(codestream()), true},
        {"JPEG 2000, the start of data lost, the bytes after it read as a length", Syntax::Jpeg2000,
         oneFragmentImage(codestream(0xFF28)), false},
        {"JPEG 2000, a JP2 file", Syntax::Jpeg2000, oneFragmentImage(jp2File()), true},
        {"JPEG 2000, a JP2 codestream box longer than its fragment", Syntax::Jpeg2000, oneFragmentImage(jp2File(1000)),
         false},
        // GDCM reads the first fragment's JPEG 2000 header with OpenJPEG and leaks the
        // decoder and its threads when that fails.
        {"JPEG 2000, a codestream without its coding style segment", Syntax::Jpeg2000,
         oneFragmentImage(codestream().remove(45, 14)), true},
        // GDCM reads the first fragment's JPEG header with its IJG library and
        // asserts when the library warned, and on what it has no build or colour
        // space for; the library's own errors fail the read cleanly.
        {"JPEG, a baseline header", Syntax::Jpeg, oneFragmentImage(jpegStream()), true},
        {"JPEG, stray bytes before a marker", Syntax::Jpeg, oneFragmentImage(jpegStream().insert(2, "\x00\x01", 2)),
         true},
        {"JPEG, a JFIF header of version 1", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC0, 8, 1, jfif(1))), true},
        {"JPEG, a JFIF header of version 2", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC0, 8, 1, jfif(2))), true},
        {"JPEG, two components", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC0, 8, 2)), true},
        {"JPEG, lossy 10-bit samples", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC1, 10)), true},
        {"JPEG, progressive 16-bit samples", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC2, 16)), true},
        {"JPEG, lossless 16-bit samples", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC3, 16)), true},
        // The decoder waits for the rest of a frame that ends before its scan, and
        // GDCM reads the image's header from the first fragment alone: without the
        // frame segment (or the colour space it has only from the scan header of
        // a count but 1 and 3) it asserts.
        // Without rows or columns GDCM takes the size from the JPEG header and
        // asserts unless the frame's process is the one the syntax names.
        {"JPEG, an image without rows", Syntax::Jpeg, [] {
             Image image = oneFragmentImage(jpegStream());
             image.rows = 0;
             return image;
         }(), true},
        {"JPEG, a frame ending before its scan", Syntax::Jpeg,
         oneFragmentImage(be16(0xFFD8) + be16(0xFFEE) + be16(14) + QByteArray("Ado", 3) + QByteArray(9 + 16, '\0')),
         true},
        {"JPEG, a frame in two fragments split after its scan header", Syntax::Jpeg, oneFragmentImage(jpegStream(), 25),
         true},
        {"JPEG, a frame in two fragments split after its frame segment", Syntax::Jpeg,
         oneFragmentImage(jpegStream(), 15), true},
        {"JPEG, a frame in two fragments split before its frame segment", Syntax::Jpeg,
         oneFragmentImage(jpegStream(), 2), true},
        {"JPEG, lossless 2-bit samples", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC3, 2)), true},
        {"JPEG, lossless 0-bit samples, its pixel format asserts", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC3, 0)),
         true},
        {"JPEG, lossless 17-bit samples: GDCM refuses it itself", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC3, 17)),
         true},
        {"JPEG, the scan header cut at the end of the fragment", Syntax::Jpeg,
         oneFragmentImage(jpegStream().chopped(8)), true},
        {"JPEG, four components of a grey image", Syntax::Jpeg, oneFragmentImage(jpegStream(0xC0, 8, 4)), true},
        // GDCM's decoder waits for the rest of a cut frame and is never freed.
        {"JPEG, a frame without its end-of-image marker", Syntax::Jpeg, oneFragmentImage(jpegStream().chopped(2)),
         true},
        // Past the first scan the library reads the markers between scans.
        {"JPEG, restart markers and stuffed zeros in the scan", Syntax::Jpeg,
         oneFragmentImage(jpegStream(0xC0, 8, 1, {}, QByteArray("\x12\xff\xd0\x34\xff\x00\x56", 7))), true},
        {"JPEG, a table and a second scan after the first", Syntax::Jpeg,
         oneFragmentImage(jpegStream(0xC0, 8, 1, {},
                                     QByteArray("\x12\xff\xc4\x00\x04\x00\x00"
                                                "\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x56", 19))),
         true},
        {"JPEG, a table after the scan longer than the frame", Syntax::Jpeg,
         oneFragmentImage(jpegStream(0xC0, 8, 1, {}, QByteArray("\x12\xff\xc4\x7f\xff", 5))), true},
        // GDCM hands frame types its library lacks to an outside decoder, which
        // does not come back on them.
        {"JPEG, a differential progressive frame", Syntax::Jpeg, oneFragmentImage(jpegStream(0xCE)), true},
        {"JPEG, no start of image: the library refuses it itself", Syntax::Jpeg,
         oneFragmentImage(jpegStream().mid(2)), true},
        // GDCM's codecs take the first fragment without asking whether there is one.
        {"encapsulated pixel data of an offset table alone", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.fragment = false;
             return image;
         }(), true},
        // GDCM asserts on fragments that the file ends inside.
        {"fragments without their delimiter", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.fragmentsEnd = false;
             return image;
         }(), true},
        {"a fragments' delimiter of undefined length", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.fragmentsEndLength = 0xFFFFFFFF;
             return image;
         }(), true},
        // A sequence or fragments holding anything but items send GDCM into its
        // reads in other encodings, which allocate by lengths of gigabytes.
        {"a fragment under the tag (FFFE,1FF8)", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.fragmentElement = 0x1FF8;
             return image;
         }(), true},
        {"an item delimiter among the fragments", Syntax::Jpeg, [] {
             Image image = with(&Image::encapsulated, true);
             image.fragmentElement = 0xE00D;
             return image;
         }(), true},
        {"a sequence holding an element outside an item", Syntax::ExplicitLe,
         with(&Image::trailing, QByteArray("\x08\x00\x40\x11SQ\x00\x00\xff\xff\xff\xff"
                                           "\x08\x00\x50\x11UI\x08\x00" "1.2.3.4\x00"
                                           "\xfe\xff\xdd\xe0\x00\x00\x00\x00", 36)),
         true},
        // GDCM parses sequences of defined length too: an element without a VR in
        // one sends it to its reads in other encodings.
        {"a sequence of defined length whose item holds an element without a VR", Syntax::ExplicitLe,
         with(&Image::trailing, QByteArray("\x08\x00\x40\x11SQ\x00\x00\x18\x00\x00\x00"
                                           "\xfe\xff\x00\xe0\x10\x00\x00\x00"
                                           "\x08\x00\x50\x11]I\x08\x00" "1.2.3.4\x00", 36)),
         true},
        {"the same sequence, its element of VR UI", Syntax::ExplicitLe,
         with(&Image::trailing, QByteArray("\x08\x00\x40\x11SQ\x00\x00\x18\x00\x00\x00"
                                           "\xfe\xff\x00\xe0\x10\x00\x00\x00"
                                           "\x08\x00\x50\x11UI\x08\x00" "1.2.3.4\x00", 36)),
         true},
        {"a sequence of defined length holding an element outside an item", Syntax::ExplicitLe,
         with(&Image::trailing, QByteArray("\x08\x00\x40\x11SQ\x00\x00\x10\x00\x00\x00"
                                           "\x08\x00\x50\x11UI\x08\x00" "1.2.3.4\x00", 28)),
         true},
        // GDCM asserts on an item of undefined length the file ends inside.
        {"a sequence after the pixel data whose item the file ends inside", Syntax::ExplicitLe,
         with(&Image::trailing, QByteArray("\x08\x00\x40\x11SQ\x00\x00\xff\xff\xff\xff"
                                           "\xfe\xff\x00\xe0\xff\xff\xff\xff"
                                           "\x08\x00\x50\x11UI\x08\x00" "1.2.3.4\x00", 36)),
         true},
        {"the same sequence closed", Syntax::ExplicitLe,
         with(&Image::trailing, QByteArray("\x08\x00\x40\x11SQ\x00\x00\xff\xff\xff\xff"
                                           "\xfe\xff\x00\xe0\xff\xff\xff\xff"
                                           "\x08\x00\x50\x11UI\x08\x00" "1.2.3.4\x00"
                                           "\xfe\xff\x0d\xe0\x00\x00\x00\x00\xfe\xff\xdd\xe0\x00\x00\x00\x00", 52)),
         true},
        {"an OB element of undefined length", Syntax::Jpeg, encapsulatedWithUndefined("OB"), true},
        {"an OW element of undefined length", Syntax::Jpeg, encapsulatedWithUndefined("OW"), true},
        {"a UT element of undefined length", Syntax::Jpeg, encapsulatedWithUndefined("UT"), true},
        {"big endian, an OB element of undefined length", Syntax::ExplicitBe, withUndefined("OB"), true},
        {"an OB element of undefined length inside a sequence", Syntax::ExplicitLe, [] {
             Image image = withUndefined("OB");
             image.sequenceFirst = true;
             image.undefinedNested = true;
             return image;
         }(), true},
        {"a UN element of undefined length", Syntax::Jpeg, encapsulatedWithUndefined("UN"), true},
        {"an element of an unknown VR, read as UN, of undefined length", Syntax::Jpeg,
         encapsulatedWithUndefined("ZZ"), true},
        {"a sequence of undefined length", Syntax::Jpeg, encapsulatedWithUndefined("SQ"), true},
        // GDCM reads a UN sequence's items as implicit VR first (their standard
        // encoding), allocating each value by the length it reads so, and reads the
        // file again as explicit VR when that fails.
        {"a UN element of undefined length holding implicit VR items", Syntax::ExplicitLe, [] {
             Image image = withUndefined("UN");
             image.undefinedItem = QByteArray("\x08\x00\x00\x01\x06\x00\x00\x00" "113040", 14);
             return image;
         }(), true},
        {"a UN element of undefined length holding explicit VR items, read as implicit VR past the end", Syntax::ExplicitLe,
         [] {
             Image image = withUndefined("UN");
             image.undefinedItem = QByteArray("\x08\x00\x00\x01SH\x06\x00" "113040", 14);
             return image;
         }(), true},
        {"implicit VR, an element of undefined length", Syntax::ImplicitLe, withUndefined("OB"), true},
        {"encapsulated pixel data written as OW", Syntax::Jpeg, encapsulatedAs("OW"), true},
        {"encapsulated pixel data written as UN", Syntax::Jpeg, encapsulatedAs("UN"), true},
        {"encapsulated pixel data written as UT", Syntax::Jpeg, encapsulatedAs("UT"), true},
        {"encapsulated pixel data written as SQ", Syntax::Jpeg, encapsulatedAs("SQ"), true},
        {"pixel data written as a sequence of defined length", Syntax::ExplicitLe, with(&Image::pixelVr, "SQ"),
         true},
        // GDCM reads an RT dose's slice spacing from the number of frames it assumes there.
        {"a grid frame offset vector without a number of frames", Syntax::ImplicitLe,
         with(&Image::gridFrameOffsets, true), true},
        {"a grid frame offset vector and a number of frames", Syntax::ImplicitLe, [] {
             Image image = with(&Image::gridFrameOffsets, true);
             image.frames = "1 ";
             return image;
         }(), true},
        // ... and one offset for each frame.
        {"one grid frame offset for two frames", Syntax::ImplicitLe, twoFramesWithOffsets(nullptr), true},
        {"two grid frame offsets for two frames", Syntax::ImplicitLe, twoFramesWithOffsets("0\\2 "), true},
        // GDCM counts the offsets by parsing them: it stops at some that are no number.
        {"two grid frame offsets for two frames, the first no number", Syntax::ImplicitLe,
         twoFramesWithOffsets("0.005.0\\2 "), true},
        {"two grid frame offsets for two frames, with signs, spaces and an exponent", Syntax::ImplicitLe,
         twoFramesWithOffsets("-0.5\\ +25e-1"), true},
        {"packed 12 bits, exact", Syntax::ExplicitLe, {4, 4, 12, 1, nullptr, 24}, true},
        {"packed 12 bits in 16-bit bytes", Syntax::ExplicitLe, {4, 4, 12, 1, nullptr, 32}, true},
        {"implicit VR, short", Syntax::ImplicitLe, {4, 4, 16, 1, nullptr, 16}, false},
        {"implicit VR, whole", Syntax::ImplicitLe, {}, true},
        {"big endian, short", Syntax::ExplicitBe, {4, 4, 16, 1, nullptr, 16}, false},
        {"big endian, whole", Syntax::ExplicitBe, {}, true},
        {"after a nested sequence, short", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 16, true}, false},
        {"after a nested sequence, whole", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 32, true}, true},
        {"compressed syntax: pixel data not judged", Syntax::Jpeg, {4, 4, 16, 1, nullptr, 16}, true},
        {"an element past the end", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 32, false, 60000}, true},
        {"implicit VR, an element past the end", Syntax::ImplicitLe, {4, 4, 16, 1, nullptr, 32, false, 0x7FFFFFF0},
         true},
        {"compressed syntax, an element past the end", Syntax::Jpeg, {4, 4, 16, 1, nullptr, 16, false, 60000},
         true},
        // GDCM reads an unknown VR as UN, with a 32-bit length: here the value and
        // the next tag, far past the end.
        {"an unknown VR", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 32, false, 2, true, true, -1, "QQ"}, true},
        {"an unknown VR in the file-meta group", Syntax::ExplicitLe,
         {4, 4, 16, 1, nullptr, 32, false, -1, true, true, -1, "LO", "UD"}, true},
        {"an element without a VR", Syntax::ExplicitLe,
         {4, 4, 16, 1, nullptr, 32, false, 2, true, true, -1, "\x01\x01"}, true},
        {"an implicit data set under an explicit syntax", Syntax::MislabelledImplicit, {}, true},
        // The syntax is read up to its NUL: compressed, so the short pixel data pass.
        {"a long transfer syntax value", Syntax::Jpeg,
         {4, 4, 16, 1, nullptr, 16, false, -1, true, true, -1, "LO", "UI", 300}, true},
        // GDCM reads every element after the pixel data too, allocating by its length.
        {"padding after the pixel data", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 32, false, -1, true, true, 4}, true},
        {"padding past the end", Syntax::ExplicitLe, {4, 4, 16, 1, nullptr, 32, false, -1, true, true, 60000}, true},
        {"implicit VR, a huge length after the pixel data", Syntax::ImplicitLe,
         {4, 4, 16, 1, nullptr, 32, false, -1, true, true, 0x7FFFFFF0}, true},
        // Without a file-meta group GDCM takes the file for ACR-NEMA and asserts
        // when bits allocated is missing.
        {"no file-meta group, whole", Syntax::ImplicitLe, {4, 4, 16, 1, nullptr, 32, false, -1, false}, true},
        {"no file-meta group, no bits allocated", Syntax::ImplicitLe,
         {4, 4, 16, 1, nullptr, 32, false, -1, false, false}, true},
        {"file-meta group, no bits allocated: GDCM refuses it itself", Syntax::ImplicitLe,
         {4, 4, 16, 1, nullptr, 32, false, -1, true, false}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir + "/" + QString::number(n++);
        QDir().mkpath(folder);
        const QString path = qvtest::writeFile(folder + "/slice.dcm", imageFile(c.syntax, c.image));
        std::string reason;
        const bool passes = TVX::zelDicomGuardPasses(voltest::u8(path), &reason);
        EXPECT_EQ(passes, c.passes) << reason;
        // A file the guard passes is GDCM's to read, in the file service's worker
        // (the corpus replay through the service shows each is contained there).
        if (passes)
            continue;
        EXPECT_FALSE(reason.empty());
        // The import refuses the folder without handing the file to GDCM.
        vtkImageData *image = importQuietly(folder);
        EXPECT_EQ(image, nullptr);
        if (image)
            image->Delete();
    }
}

// GDCM hands a JPEG frame its IJG decoder refuses (here one without tables) to
// pvrg-jpeg through a copy of the pixel data in TMPDIR and leaves the copy when
// that fails (as the program makes it): the copies go to the process's own
// folder, never the shared one.
// A JPEG frame GDCM's own decoder refuses is read in a worker of the file service:
// GDCM's outside decoder is never started there (the worker may start no program),
// the import fails as the series import does for any unreadable slice, and the copy
// of the frame GDCM writes for that decoder goes with the worker's own folder.
TEST(DicomGuard, AFrameTheDecoderRefusesFailsInAWorkerAndLeavesNoCopy)
{
    const QString shared = qvtest::makeTempDir("shared-tmp");
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", shared.toUtf8());
    TVX::zelFileService::instance().stop(); // the next one starts with this TMPDIR
    const QString folder = qvtest::makeTempDir("outside-decoder");
    qvtest::writeFile(folder + "/slice.dcm", imageFile(Syntax::Jpeg, oneFragmentImage(jpegStream())));
    std::map<std::string, std::string> metaData;
    TVX::zelFsOutcome outcome;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(TVX::zelFsReadImageSeries(folder.toStdString(), metaData, outcome));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
    EXPECT_EQ(outcome.reason, "") << "a refused frame is the road's own failure";
    // The worker's folder goes just after its reply; then only the empty folder of
    // the worker that waits for the next request is left.
    QStringList left;
    for (int i = 0; i < 200; ++i) {
        left = QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (left.size() <= 1)
            break;
        QThread::msleep(10);
    }
    EXPECT_LE(left.size(), 1) << left.join(", ").toStdString();
    for (const QString &entry : left) {
        EXPECT_TRUE(entry.startsWith("qv-worker-")) << entry.toStdString();
        EXPECT_EQ(QDir(shared + "/" + entry).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
    TVX::zelFileService::instance().stop();
    qputenv("TMPDIR", saved);
}

} // namespace
