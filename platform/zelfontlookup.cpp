/*
 * Asks fontconfig for the closest font to a family name and accepts the result only if it is a
 * file VTK can load.
 */
#include "platform/zelfontlookup.h"

#include <QFileInfo>

#include <fontconfig/fontconfig.h>

namespace TVX {

QString lookUpFontFile(const QString &family)
{
    const QByteArray name = family.toUtf8();
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(name.constData()));
    if (!pattern)
        return {};
    // Both substitutions must come before FcFontMatch, which expects a pattern completed with the
    // configuration's rules and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    QString file;
    FcChar8 *path = nullptr;
    // path points into match, so the text is copied to a QString before match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = QString::fromUtf8(reinterpret_cast<const char *>(path));
    if (match)
        FcPatternDestroy(match);
    // VTK's FreeType path reads only TrueType and OpenType files by name.
    const QFileInfo info(file);
    if (!(file.endsWith(".ttf") || file.endsWith(".otf")) || !info.isFile() || !info.isReadable())
        return {};
    return file;
}

QString markupCaptionFontFile()
{
    static const QString file = lookUpFontFile(QStringLiteral("Verdana"));
    return file;
}

} // namespace TVX
