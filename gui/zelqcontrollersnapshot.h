#pragma once
// The named snapshot both view controller panels take into the user's pictures folder.
#include <QString>

#include <functional>

class QWidget;

namespace TVX {

class zelRenderingWindow;

// Asks for a snapshot name; false when the user cancels. Replaceable (tests answer
// without a dialog); the default is the stays-on-top text input dialog.
using zelSnapshotNamePrompt = std::function<bool(QWidget *parent, QString *name)>;
zelSnapshotNamePrompt &snapshotNamePrompt();

// Refusal shown for names that would leave the pictures folder.
extern const char kSnapshotNameRefused[];

// Asks for a name and writes base + window name + "_" + shot number + ".png", base
// being the pictures folder + "/" + name + "_". Nothing happens without a view, on
// cancel or for an empty name. Returns true only when a file was written.
bool createNamedSnapshot(QWidget *panel, zelRenderingWindow *view);

} // namespace TVX
