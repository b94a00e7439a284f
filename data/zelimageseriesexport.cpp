// Image-series export: one numbered 2D file per axial slice.
#include "data/zelimageseries.h"
#include "data/zelvolumedata.h"

#include "data/zelfilecheck.h"
#include "data/zelitkbridge.h"
#include "data/zelitkprogresscommand.h"

#include <itkArray.h>
#include <itkImage.h>
#include <itkImageIOFactory.h>
#include <itkIOCommon.h>
#include <itkMetaDataObject.h>
#include <itkImageSeriesWriter.h>
#include <itkNumericSeriesFileNames.h>
#include <itkRescaleIntensityImageFilter.h>

#include <vtkImageData.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <vector>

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

// A decimal string of at most the 16 characters DICOM gives a DS value.
std::string decimalString(double value)
{
    char text[32];
    for (int digits = 12; digits > 1; --digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strlen(text) <= 16)
            break;
    }
    return text;
}

std::string decimalStrings(std::initializer_list<double> values)
{
    std::string text;
    for (double v : values)
        text += (text.empty() ? "" : "\\") + decimalString(v);
    return text;
}

// Each slice's own geometry, for the DICOM writer: GDCM places a slice of plain
// Secondary Capture nowhere (no position, orientation or spacing is read back),
// so the slices are multi-frame secondary capture of one frame each, whose
// functional groups carry them. No tag of the source series is taken along.
template <class W>
std::vector<itk::MetaDataDictionary> dicomSliceTags(const zelItkVolume<W> &volume, bool sixteenBit)
{
    const auto size = volume.GetBufferedRegion().GetSize();
    const auto spacing = volume.GetSpacing();
    const auto &direction = volume.GetDirection();
    // The voxel rows and columns in the patient frame (F18): the first two axes.
    const std::string orientation = decimalStrings({direction[0][0], direction[1][0], direction[2][0],
                                                    direction[0][1], direction[1][1], direction[2][1]});
    const std::string pixelSpacing = decimalStrings({spacing[1], spacing[0]}); // rows, then columns
    const std::string thickness = decimalString(spacing[2]);
    itk::Array<double> spacingArray(3);
    for (unsigned i = 0; i < 3; ++i)
        spacingArray[i] = spacing[i];
    std::vector<itk::MetaDataDictionary> tags(size[2]);
    for (itk::SizeValueType z = 0; z < size[2]; ++z) {
        typename zelItkVolume<W>::IndexType index = {{0, 0, itk::IndexValueType(z)}};
        typename zelItkVolume<W>::PointType position;
        volume.TransformIndexToPhysicalPoint(index, position);
        itk::MetaDataDictionary &d = tags[z];
        // Multi-frame Grayscale Word (or Byte) Secondary Capture.
        itk::EncapsulateMetaData<std::string>(d, "0008|0016", sixteenBit ? "1.2.840.10008.5.1.4.1.1.7.3"
                                                                         : "1.2.840.10008.5.1.4.1.1.7.2");
        itk::EncapsulateMetaData<std::string>(d, "0020|0032", decimalStrings({position[0], position[1], position[2]}));
        itk::EncapsulateMetaData<std::string>(d, "0020|0037", orientation);
        itk::EncapsulateMetaData<std::string>(d, "0028|0030", pixelSpacing);
        itk::EncapsulateMetaData<std::string>(d, "0018|0050", thickness);
        itk::EncapsulateMetaData<std::string>(d, "0020|0013", std::to_string(z + 1));
        itk::EncapsulateMetaData<itk::Array<double>>(d, itk::ITK_Spacing, spacingArray);
    }
    return tags;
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
        // DICOM slices carry their place in the volume.
        std::vector<itk::MetaDataDictionary> sliceTags;
        typename decltype(writer)::ObjectType::DictionaryArrayType sliceTagArray;
        if (std::string(io->GetNameOfClass()) == "GDCMImageIO") {
            sliceTags = dicomSliceTags<W>(*input, sizeof(S) == 2);
            for (itk::MetaDataDictionary &tags : sliceTags)
                sliceTagArray.push_back(&tags);
            writer->SetMetaDataDictionaryArray(&sliceTagArray);
        }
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
