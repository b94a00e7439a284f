// Image-series export: one numbered 2D file per axial slice.
#include "data/zelimageseries.h"
#include "data/zelvolumedata.h"

#include "data/zelfilecheck.h"
#include "data/zelitkbridge.h"
#include "data/zelitkprogresscommand.h"

#include <itkImage.h>
#include <itkImageIOFactory.h>
#include <itkImageSeriesWriter.h>
#include <itkNumericSeriesFileNames.h>
#include <itkRescaleIntensityImageFilter.h>

#include <vtkImageData.h>

#include <iostream>
#include <memory>

namespace TVX {

namespace {

// Percent signs of a name part survive the printf-style series format.
std::string escapePercent(const std::string &text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

template <class T>
typename zelItkVolume<unsigned char>::Pointer rescaleToUnsignedChar(typename zelItkVolume<T>::Pointer &&input)
{
    typename zelItkVolume<T>::Pointer image = std::move(input);
    if (!image)
        return nullptr;
    try {
        auto rescale = itk::RescaleIntensityImageFilter<zelItkVolume<T>, zelItkVolume<unsigned char>>::New();
        rescale->SetOutputMinimum(0);
        rescale->SetOutputMaximum(255);
        rescale->SetInput(image);
        rescale->Update();
        typename zelItkVolume<unsigned char>::Pointer out = rescale->GetOutput();
        out->DisconnectPipeline();
        return out;
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in rescaling: " << e << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "Error in rescaling: " << e.what() << std::endl;
    }
    return nullptr;
}

// T: the image's voxel type; W: the 3D type the writer takes; S: the slice type.
template <class T, class W, class S>
bool writeTypedImageSeries(const std::string &path, vtkImageData *image, bool rescale)
{
    if (!image || path.empty())
        return false;
    const std::string format = escapePercent(zelFolderOf(path)) + "/" + escapePercent(zelNameBeforeFirstDot(path))
        + "%05d" + escapePercent(zelLastExtension(path));

    typename zelItkVolume<T>::Pointer converted = vtkToItk<T>(image);
    if (!converted) {
        std::cerr << "Error in file writing: " << path << ": the image could not be copied for ITK" << std::endl;
        return false;
    }
    const auto slices = converted->GetBufferedRegion().GetSize()[2];
    auto generator = itk::NumericSeriesFileNames::New();
    generator->SetSeriesFormat(format);
    generator->SetStartIndex(1);
    generator->SetEndIndex(itk::SizeValueType(slices));
    generator->SetIncrementIndex(1);
    const std::vector<std::string> names = generator->GetFileNames();
    if (names.empty())
        return false;

    itk::ImageIOBase::Pointer io;
    try {
        io = itk::ImageIOFactory::CreateImageIO(names.front().c_str(), itk::IOFileModeEnum::WriteMode);
    } catch (const itk::ExceptionObject &) {
        return false;
    }
    if (!io)
        return false;

    typename zelItkVolume<W>::Pointer input;
    if constexpr (std::is_same<W, unsigned char>::value) {
        if (rescale)
            input = rescaleToUnsignedChar<T>(std::move(converted));
        else if constexpr (std::is_same<T, unsigned char>::value)
            input = converted;
    } else if constexpr (std::is_same<T, W>::value) {
        input = converted;
    }
    converted = nullptr;
    if (!input)
        return false;

    std::vector<std::unique_ptr<zelWriteTarget>> targets;
    targets.reserve(names.size());
    for (const std::string &name : names)
        targets.push_back(std::make_unique<zelWriteTarget>(name));
    try {
        auto writer = itk::ImageSeriesWriter<zelItkVolume<W>, itk::Image<S, 2>>::New();
        // ITK's BMP IO writes only its first file when reused for a series (the
        // later ones come out empty): BMP slices each get a fresh IO from the
        // factories. The others share one, so a DICOM series keeps one series UID.
        if (std::string(io->GetNameOfClass()) != "BMPImageIO")
            writer->SetImageIO(io);
        writer->SetFileNames(names);
        writer->UseCompressionOff();
        writer->SetInput(input);
        auto progress = zelItkProgressCommand::New();
        writer->AddObserver(itk::ProgressEvent(), progress);
        writer->Update();
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error while writing image series: " << e << std::endl;
        return false;
    } catch (const std::exception &e) {
        std::cerr << "Error while writing image series: " << e.what() << std::endl;
        return false;
    }
    // Every slice file must be there, written by this call.
    for (const auto &target : targets)
        if (!target->check())
            return false;
    for (const auto &target : targets)
        target->commit();
    return true;
}

} // namespace

bool writeImageSeries(const std::string &path, vtkImageData *image)
{
    if (!image || path.empty())
        return false;
    const std::string ext = zelLastExtension(path);
    const bool eightBit = ext == ".bmp" || ext == ".jpg" || ext == ".jpeg";
    const bool sixteenBit = ext == ".tif" || ext == ".tiff" || ext == ".png" || ext == ".dcm";
    if (!eightBit && !sixteenBit)
        return false;
    using uchar = unsigned char;
    using ushort = unsigned short;
    switch (image->GetScalarType()) {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR: return writeTypedImageSeries<char, uchar, uchar>(path, image, true);
    case VTK_UNSIGNED_CHAR: return writeTypedImageSeries<uchar, uchar, uchar>(path, image, true);
    case VTK_SHORT:
        return eightBit ? writeTypedImageSeries<short, uchar, uchar>(path, image, true)
                        : writeTypedImageSeries<short, short, ushort>(path, image, false);
    case VTK_UNSIGNED_SHORT:
        return eightBit ? writeTypedImageSeries<ushort, uchar, uchar>(path, image, true)
                        : writeTypedImageSeries<ushort, ushort, ushort>(path, image, false);
    case VTK_FLOAT:
        return eightBit ? writeTypedImageSeries<float, uchar, uchar>(path, image, true)
                        : writeTypedImageSeries<float, float, ushort>(path, image, false);
    default: return false;
    }
}

bool zelVolumeData::exportImageSeries(const std::string &target)
{
    return writeImageSeries(target, image);
}

} // namespace TVX
