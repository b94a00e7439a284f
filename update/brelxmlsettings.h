#pragma once
// The "xml" settings format: an XML file read through QSettings, element paths as
// keys ("Application/Program_Name") and element texts as values. The update check
// reads the updater file this way; nothing in the program writes one.
#include "platform/qvglobal.h"

#include <QSettings>

class QIODevice;

namespace BRELLIK_NAMESPACE {

// Deeper nesting than this fails the read (the updater file uses two levels).
constexpr int kMaxXmlSettingsDepth = 16;

bool readXmlSettings(QIODevice &device, QSettings::SettingsMap &map);
bool writeXmlSettings(QIODevice &device, const QSettings::SettingsMap &map);

// The format registered with QSettings, once per process (case-sensitive keys).
QSettings::Format xmlSettingsFormat();

} // namespace BRELLIK_NAMESPACE
