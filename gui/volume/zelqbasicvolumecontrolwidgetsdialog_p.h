#pragma once
// What the "Volume" dock's source files share; not part of its interface.
class QMainWindow;

namespace TVX {

class zelVolumeWindow;

// The volume view; null without a main window, and null with the no-data message
// (unless `report` is false) when the view holds no volume.
zelVolumeWindow *volumesOrReport(QMainWindow *mainWindow, bool report = true);

} // namespace TVX
