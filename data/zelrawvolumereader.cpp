#include "data/zelrawvolumereader.h"

#include "data/zelfilecheck.h"
#include "data/zelitkbridge.h"
#include "data/zelvolumeguard.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkRawImageIO.h>
#include <vtkImageData.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace TVX {

namespace {

void readFailure(const std::string &reason)
{
    std::cerr << "Error in Raw Data Reading: " << reason << std::endl;
}

// The file's voxels are of type T; the image is built of type Out.
template <class T, class Out = T>
itk::SmartPointer<zelItkVolume<Out>> readRawImage(const std::string &path, const int dimensions[3],
                                                const double origin[3], const double spacing[3],
                                                int headerSize, int components, bool littleEndian,
                                                bool compression)
{
    using ImageType = zelItkVolume<Out>;
    try {
        auto io = itk::RawImageIO<T, 3>::New();
        io->SetFileName(path);
        io->SetFileTypeToBinary();
        // Set explicitly: otherwise the IO derives the header from the file size.
        io->SetHeaderSize(itk::SizeValueType(headerSize));
        io->SetFileDimensionality(3);
        for (unsigned i = 0; i < 3; ++i)
            io->SetOrigin(i, origin[i]);
        for (unsigned i = 0; i < 3; ++i)
            io->SetDimensions(i, itk::SizeValueType(dimensions[i]));
        for (unsigned i = 0; i < 3; ++i)
            io->SetSpacing(i, spacing[i]);
        if (littleEndian)
            io->SetByteOrderToLittleEndian();
        else
            io->SetByteOrderToBigEndian();
        io->SetPixelType(itk::IOPixelEnum::SCALAR);
        io->SetNumberOfComponents(unsigned(components));
        io->SetUseCompression(compression);

        auto reader = itk::ImageFileReader<ImageType>::New();
        reader->SetImageIO(io);
        reader->SetFileName(path);
        reader->Update();
        itk::SmartPointer<ImageType> image = reader->GetOutput();
        image->DisconnectPipeline();
        return image;
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in Raw Data Reading: " << e << std::endl;
    } catch (const std::exception &e) {
        // Allocation failures of the reader's buffers.
        std::cerr << "Error in Raw Data Reading: " << e.what() << std::endl;
    }
    return nullptr;
}

template <class T, class Out = T>
vtkImageData *readAs(const std::string &path, const int dimensions[3], const double origin[3],
                     const double spacing[3], int headerSize, int components, bool littleEndian,
                     bool compression)
{
    auto image = readRawImage<T, Out>(path, dimensions, origin, spacing, headerSize, components, littleEndian,
                                      compression);
    if (!image)
        return nullptr;
    return itkImageToVtk<Out>(std::move(image));
}

// ITK folds two components into intensity x alpha and four or more into
// luminance x alpha, computed or stored in the voxel type: for signed and 32-bit
// voxels the product can leave the type's range, which is undefined. Those reads
// are folded in double precision.
bool foldsInVoxelType(const std::string &typeText, int components)
{
    if (components == 1 || components == 3 || typeText == "Unsigned 8bit" || typeText == "Unsigned 16bit"
        || typeText == "Double 64bit")
        return true;
    return components == 2 && typeText != "Signed 32bit";
}

} // namespace

int zelRawVoxelBytes(const std::string &typeText)
{
    if (typeText == "Signed 8bit" || typeText == "Unsigned 8bit")
        return 1;
    if (typeText == "Signed 16bit" || typeText == "Unsigned 16bit")
        return 2;
    if (typeText == "Signed 32bit" || typeText == "Unsigned 32bit" || typeText == "Float 32bit")
        return 4;
    if (typeText == "Double 64bit")
        return 8;
    return 0;
}

vtkImageData *readRawVolume(const std::string &path, const std::string &typeText, const int dimensions[3],
                            const double spacing[3], const double origin[3], int headerSize, int components,
                            bool littleEndian, bool compression)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), ec))
        return nullptr;

    const int bytes = zelRawVoxelBytes(typeText);
    if (bytes == 0) {
        std::cerr << "Unknown data type!" << std::endl;
        return nullptr;
    }
    if (headerSize < 0) {
        readFailure(path + ": the header size is " + std::to_string(headerSize));
        return nullptr;
    }
    // ITK's image geometry aborts the process on a spacing that is not a number.
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(spacing[i]) || !std::isfinite(origin[i])) {
            readFailure(path + ": the spacing or origin is not a finite number");
            return nullptr;
        }
    }
    // A zero dimension or a volume beyond the machine's memory is refused before
    // the reader allocates anything.
    const std::int64_t dims[3] = {dimensions[0], dimensions[1], dimensions[2]};
    zelVoxelBudget budget;
    std::string reason;
    if (!zelCheckVoxelBudget(dims, components, bytes, budget, reason)) {
        readFailure(path + ": " + reason);
        return nullptr;
    }
    // The reader allocates the whole volume before it notices a short file.
    const std::int64_t fileSize = zelRegularFileSize(path);
    if (fileSize >= 0 && fileSize - headerSize < budget.fileBytes) {
        readFailure(path + ": the voxel data need " + std::to_string(budget.fileBytes) + " bytes after the "
                    + std::to_string(headerSize) + "-byte header, the file has "
                    + std::to_string(fileSize) + " bytes");
        return nullptr;
    }

    const bool inVoxelType = foldsInVoxelType(typeText, components);
    const auto read = [&](auto tag) {
        using T = decltype(tag);
        if (!inVoxelType)
            return readAs<T, double>(path, dimensions, origin, spacing, headerSize, components, littleEndian,
                                     compression);
        return readAs<T>(path, dimensions, origin, spacing, headerSize, components, littleEndian, compression);
    };
    if (typeText == "Unsigned 8bit")
        return read((unsigned char)0);
    if (typeText == "Signed 8bit")
        return read((char)0);
    if (typeText == "Unsigned 16bit")
        return read((unsigned short)0);
    if (typeText == "Signed 16bit")
        return read((short)0);
    if (typeText == "Unsigned 32bit")
        return read((unsigned int)0);
    if (typeText == "Signed 32bit")
        return read(0);
    if (typeText == "Float 32bit")
        return read(0.0f);
    return read(0.0);
}

} // namespace TVX
