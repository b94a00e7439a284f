#include "data/zelitkfactories.h"

#include <itkBMPImageIOFactory.h>
#include <itkBYUMeshIOFactory.h>
#include <itkBioRadImageIOFactory.h>
#include <itkFreeSurferAsciiMeshIOFactory.h>
#include <itkFreeSurferBinaryMeshIOFactory.h>
#include <itkGDCMImageIOFactory.h>
#include <itkGiftiMeshIOFactory.h>
#include <itkGiplImageIOFactory.h>
#include <itkJPEGImageIOFactory.h>
#include <itkLSMImageIOFactory.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>
#include <itkOBJMeshIOFactory.h>
#include <itkOFFMeshIOFactory.h>
#include <itkPNGImageIOFactory.h>
#include <itkStimulateImageIOFactory.h>
#include <itkTIFFImageIOFactory.h>
#include <itkVTKImageIOFactory.h>
#include <itkVTKPolyDataMeshIOFactory.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <dlfcn.h>
#include <sys/stat.h>

namespace TVX {

namespace {
template <class Factory>
void registerAtBack()
{
    itk::ObjectFactoryBase::RegisterFactory(
        Factory::New(), itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_BACK, 0);
}
} // namespace

void registerItkFactories()
{
    // The IO lookup takes the first IO that accepts a file, so the order matters.
    // A second call would only append duplicates.
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    registerAtBack<itk::BioRadImageIOFactory>();
    registerAtBack<itk::GDCMImageIOFactory>();
    registerAtBack<itk::MetaImageIOFactory>();
    registerAtBack<itk::PNGImageIOFactory>();
    registerAtBack<itk::VTKImageIOFactory>();
    registerAtBack<itk::GiplImageIOFactory>();
    registerAtBack<itk::LSMImageIOFactory>();
    registerAtBack<itk::NiftiImageIOFactory>();
    registerAtBack<itk::StimulateImageIOFactory>();
    registerAtBack<itk::JPEGImageIOFactory>();
    registerAtBack<itk::TIFFImageIOFactory>();
    registerAtBack<itk::NrrdImageIOFactory>();
    registerAtBack<itk::BMPImageIOFactory>();
    registerAtBack<itk::BYUMeshIOFactory>();
    registerAtBack<itk::FreeSurferAsciiMeshIOFactory>();
    registerAtBack<itk::FreeSurferBinaryMeshIOFactory>();
    registerAtBack<itk::GiftiMeshIOFactory>();
    registerAtBack<itk::OBJMeshIOFactory>();
    registerAtBack<itk::OFFMeshIOFactory>();
    registerAtBack<itk::VTKPolyDataMeshIOFactory>();
}

namespace {
std::string g_privateTemp;

void removePrivateTemp()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_privateTemp, ignored);
}
} // namespace

void keepLibraryTempFilesPrivate()
{
    if (!g_privateTemp.empty())
        return;
    // tempnam() takes TMPDIR when it names a folder, else the system's.
    const char *outer = std::getenv("TMPDIR");
    struct stat info;
    std::string pattern = outer && *outer && stat(outer, &info) == 0 && S_ISDIR(info.st_mode) ? outer : "/tmp";
    pattern += "/qv-libraries-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return; // the libraries keep the shared folder
    g_privateTemp = pattern;
    setenv("TMPDIR", g_privateTemp.c_str(), 1);
    std::atexit(removePrivateTemp);
}

} // namespace TVX

namespace {
// The first word of a command as a file name without its folder.
std::string programOf(const char *command)
{
    std::string first(command);
    first = first.substr(0, first.find_first_of(" \t"));
    return first.substr(first.find_last_of('/') + 1);
}
} // namespace

// GDCM hands a JPEG frame its own decoder refuses to pvrg-jpeg through system(),
// where that is installed: an old decoder run on whatever file was opened, which
// loops for ever on some damaged tables. The program answers that command as a
// run that failed, and GDCM refuses the frame as it does without pvrg-jpeg;
// every other command goes to the C library.
extern "C" int system(const char *command)
{
    if (command) {
        const std::string program = programOf(command);
        if (program == "pvrg-jpeg" || program == "gdcmjpeg")
            return 1 << 8; // exit status 1
    }
    using System = int (*)(const char *);
    static const System next = reinterpret_cast<System>(dlsym(RTLD_NEXT, "system"));
    return next ? next(command) : -1;
}
