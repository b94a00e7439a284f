#pragma once
// Writes a signed 16-bit volume as an axial CT DICOM series through ITK's GDCM
// writer, one file per slice with its own position, number and instance UID.
// Shared by bench_series_import and the series import tests.
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageSeriesWriter.h>
#include <itkMetaDataObject.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qvdicom {

// value(x, y, z); files are <dir>/<prefix><k %05d>.dcm for k = 0..nz-1.
inline std::vector<std::string> writeDicomSeries(const std::string &dir, const std::string &prefix, int nx, int ny,
                                                 int nz, const std::string &seriesUid,
                                                 const std::function<void(short *slice, int z)> &fillSlice,
                                                 double sliceStep = 0.625)
{
    using Image3 = itk::Image<short, 3>;
    using Image2 = itk::Image<short, 2>;
    auto image = Image3::New();
    Image3::SizeType size = {{itk::SizeValueType(nx), itk::SizeValueType(ny), itk::SizeValueType(nz)}};
    image->SetRegions(size);
    const double spacing[3] = {0.5, 0.5, sliceStep};
    image->SetSpacing(spacing);
    image->Allocate();
    for (int z = 0; z < nz; ++z)
        fillSlice(image->GetBufferPointer() + size_t(nx) * ny * z, z);

    std::vector<std::string> names;
    std::vector<itk::MetaDataDictionary> dictionaries(static_cast<size_t>(nz));
    std::vector<itk::MetaDataDictionary *> pointers;
    char text[64];
    for (int k = 0; k < nz; ++k) {
        std::snprintf(text, sizeof text, "%05d", k);
        names.push_back(dir + "/" + prefix + text + ".dcm");
        itk::MetaDataDictionary &d = dictionaries[size_t(k)];
        std::snprintf(text, sizeof text, "-128\\-128\\%g", k * sliceStep);
        itk::EncapsulateMetaData<std::string>(d, "0020|0032", text);
        itk::EncapsulateMetaData<std::string>(d, "0020|0013", std::to_string(k + 1));
        itk::EncapsulateMetaData<std::string>(d, "0008|0018", seriesUid + "." + std::to_string(k + 1));
        itk::EncapsulateMetaData<std::string>(d, "0020|000e", seriesUid);
        itk::EncapsulateMetaData<std::string>(d, "0020|000d", seriesUid + ".100");
        itk::EncapsulateMetaData<std::string>(d, "0008|0016", "1.2.840.10008.5.1.4.1.1.2");
        itk::EncapsulateMetaData<std::string>(d, "0020|0037", "1\\0\\0\\0\\1\\0");
        itk::EncapsulateMetaData<std::string>(d, "0028|0030", "0.5\\0.5");
        std::snprintf(text, sizeof text, "%g", sliceStep);
        itk::EncapsulateMetaData<std::string>(d, "0018|0050", text);
        itk::EncapsulateMetaData<std::string>(d, "0008|0060", "CT");
        itk::EncapsulateMetaData<std::string>(d, "0028|0004", "MONOCHROME2");
        pointers.push_back(&d);
    }
    auto io = itk::GDCMImageIO::New();
    io->KeepOriginalUIDOn();
    auto writer = itk::ImageSeriesWriter<Image3, Image2>::New();
    writer->SetInput(image);
    writer->SetImageIO(io);
    writer->SetFileNames(names);
    writer->SetMetaDataDictionaryArray(&pointers);
    writer->Update();
    return names;
}

} // namespace qvdicom
