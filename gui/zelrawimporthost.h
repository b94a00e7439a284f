#pragma once
// What the raw import dialog needs of the main window: the current folder, the
// status bar, the volume counter, the volume view's list and the post-import step.
// The main window implements it; a dialog without one neither browses nor reads.
#include <QString>

#include <string>

namespace TVX {

class zelVolumeData;

class zelRawImportHost
{
public:
    virtual ~zelRawImportHost() = default;

    virtual QString currentDir() const = 0;
    // Makes the folder of filePath the current one.
    virtual void setCurrentDir(const QString &filePath) = 0;
    virtual void showStatusMessage(const QString &text, int timeout) = 0;
    // A line for the "Information" panel only (why a read failed).
    virtual void appendInformationLine(const QString &) {}

    // The id the next new volume receives, and its update after a successful import.
    virtual int nextVolumeIdValue() const = 0;
    virtual void setNextVolumeId(int id) = 0;

    // New empty entry appended to the volume view's list, or null when the list
    // refuses it (empty name, id in use). The list owns it.
    virtual zelVolumeData *addVolume(int id, const std::string &name, const std::string &path) = 0;
    // Takes an entry that failed to read off the end of the list and deletes it.
    virtual void removeVolume(zelVolumeData *volume) = 0;
    // The volume view's three import resample factors.
    virtual void importResampleFactors(double factors[3]) const = 0;
    // Puts an entry of the list, now holding its image, on screen in the volume view.
    virtual void showVolume(zelVolumeData *volume) = 0;
    // The main window's post-import step; path is UTF-8.
    virtual void onVolumeImported(const std::string &path, zelVolumeData *volume) = 0;
};

} // namespace TVX
