/*
 * Appends a fixed set of ITK file-format factories to ITK's global list, image formats first and
 * mesh formats after them. registerItkFactories goes through the set once per process and
 * registerAtBack adds a single factory. Lookups follow the order of the calls, so moving a line
 * can change which format handles a file that two of them accept.
 */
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

#include <sys/stat.h>

namespace TVX {

namespace {
template <class Factory>
void registerAtBack()
{
    // ITK takes a position only together with INSERT_AT_POSITION, so it stays 0 here. The list
    // holds its own reference, which keeps the new factory alive after this call.
    itk::ObjectFactoryBase::RegisterFactory(
        Factory::New(), itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_BACK, 0);
}
} // namespace

void registerItkFactories()
{
    // The IO lookup takes the first IO that accepts a file, so the order matters.
    // A second call would only append duplicates.
    static std::atomic<bool> done{false};
    // exchange returns the old value, so of several threads calling at once just one registers.
    // The others return at once, possibly before the list is complete.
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
    // Mesh factories from here on; they answer mesh lookups and don't compete with the image
    // formats above.
    registerAtBack<itk::BYUMeshIOFactory>();
    registerAtBack<itk::FreeSurferAsciiMeshIOFactory>();
    registerAtBack<itk::FreeSurferBinaryMeshIOFactory>();
    registerAtBack<itk::GiftiMeshIOFactory>();
    registerAtBack<itk::OBJMeshIOFactory>();
    registerAtBack<itk::OFFMeshIOFactory>();
    registerAtBack<itk::VTKPolyDataMeshIOFactory>();
}

} // namespace TVX
