#pragma once
// Writes the current picture of one render window to a PNG file, under a fixed
// name or as numbered shots.
#include <vtkSmartPointer.h>

#include <functional>
#include <string>

class vtkImageData;
class vtkPNGWriter;
class vtkRenderWindow;
class vtkWindowToImageFilter;

namespace TVX {

class zelScreenCaptureFilter
{
public:
    explicit zelScreenCaptureFilter(vtkRenderWindow *window);
    virtual ~zelScreenCaptureFilter();
    zelScreenCaptureFilter(const zelScreenCaptureFilter &) = delete;
    zelScreenCaptureFilter &operator=(const zelScreenCaptureFilter &) = delete;

    // A new name restarts the shot counter; the current name keeps it.
    void SetFileName(const std::string &name);

    // Takes one shot. True only when the PNG was written by this call (it
    // exists, is a regular file and is not empty); false leaves the counter.
    virtual bool Capture(bool numbered);

    // Unnumbered: the base name as given. Numbered: base + window name + "_" + counter + ".png".
    static std::string shotFileName(const std::string &baseName, const std::string &windowName, int counter,
                                    bool numbered);

    // Where the grabbed pixels are written (the program: the file service's worker);
    // empty: VTK's PNG writer in this process.
    static std::function<bool(const std::string &fileName, vtkImageData *pixels)> pngFileWriter;

    const std::string &GetBaseName() const { return baseName; }
    int GetShotCounter() const { return shotCounter; }

protected:
    vtkSmartPointer<vtkWindowToImageFilter> windowToImage;
    vtkSmartPointer<vtkPNGWriter> pngWriter;
    vtkRenderWindow *renderWindow = nullptr;
    int shotCounter = 0;
    int magnification = 1;
    std::string baseName;

private:
    bool writeFile(const std::string &fileName);
};

} // namespace TVX
