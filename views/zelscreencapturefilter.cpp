#include "views/zelscreencapturefilter.h"

#include <vtkImageData.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkWindowToImageFilter.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace TVX {

namespace {

std::string windowName(vtkRenderWindow *window)
{
    const char *name = window ? window->GetWindowName() : nullptr;
    return name ? std::string(name) : std::string();
}

bool isNonEmptyRegularFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

zelScreenCaptureFilter::zelScreenCaptureFilter(vtkRenderWindow *window)
    : windowToImage(vtkSmartPointer<vtkWindowToImageFilter>::New()),
      pngWriter(vtkSmartPointer<vtkPNGWriter>::New()),
      renderWindow(window),
      baseName(windowName(window))
{
}

zelScreenCaptureFilter::~zelScreenCaptureFilter() = default;

void zelScreenCaptureFilter::SetFileName(const std::string &name)
{
    if (name == baseName)
        return;
    baseName = name;
    shotCounter = 0;
}

std::string zelScreenCaptureFilter::shotFileName(const std::string &baseName, const std::string &windowName,
                                                 int counter, bool numbered)
{
    if (!numbered)
        return baseName;
    return baseName + windowName + "_" + std::to_string(counter) + ".png";
}

std::function<bool(const std::string &, vtkImageData *)> zelScreenCaptureFilter::pngFileWriter;

bool zelScreenCaptureFilter::writeFile(const std::string &fileName)
{
    if (pngFileWriter) {
        windowToImage->Update();
        vtkImageData *grab = windowToImage->GetOutput();
        return grab && grab->GetNumberOfPoints() > 0 && pngFileWriter(fileName, grab);
    }
    // The writer can fail silently (an empty grab writes nothing, and with VTK's
    // warnings off no error event fires). Writing a fresh side file and renaming it
    // over the target proves the PNG came from this call, and a failed shot leaves
    // an older file of that name intact.
    // The side file is created here first: a folder that can't be written to fails
    // before VTK's writer is involved.
    std::string part;
    int fd = -1;
    for (int i = 0; fd < 0 && i < 100; ++i) {
        part = fileName + ".part" + std::to_string(::getpid()) + "_" + std::to_string(i);
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    ::close(fd);

    pngWriter->SetFileName(part.c_str());
    pngWriter->Write();
    vtkImageData *grab = windowToImage->GetOutput();
    const bool grabbed = grab && grab->GetNumberOfPoints() > 0;
    if (pngWriter->GetErrorCode() != 0 || !grabbed || !isNonEmptyRegularFile(part)) {
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), fileName.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return isNonEmptyRegularFile(fileName);
}

bool zelScreenCaptureFilter::Capture(bool numbered)
{
    if (!renderWindow) {
        std::cout << "ScreenCaptureFilter: Render window has not been set yet!\n";
        return false;
    }
    if (!windowToImage->GetInput()) {
        windowToImage->SetInput(renderWindow);
        windowToImage->SetScale(magnification, magnification);
        windowToImage->SetInputBufferTypeToRGB();
        windowToImage->ReadFrontBufferOff();
        windowToImage->Update();
        pngWriter->SetInputConnection(windowToImage->GetOutputPort());
    }
    windowToImage->Modified();

    const std::string fileName = shotFileName(baseName, windowName(renderWindow), shotCounter, numbered);
    if (!writeFile(fileName))
        return false;
    std::cout << "Screenshot " << shotCounter << " saved as " << fileName << "\n";
    ++shotCounter;
    return true;
}

} // namespace TVX
