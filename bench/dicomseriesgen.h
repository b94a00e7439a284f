#pragma once
// Writes a volume (signed 16-bit by default) as a CT DICOM series through ITK's GDCM
// writer, one file per slice with its own position, number and instance UID.
// Shared by bench_series_import and the series import tests.
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageReader.h>
#include <gdcmImageWriter.h>
#include <gdcmTransferSyntax.h>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageSeriesWriter.h>
#include <itkMetaDataObject.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qvdicom {

// Row and column directions of the slices (DICOM's Image Orientation).
using Orientation = std::array<double, 6>;
constexpr Orientation kAxial = {1, 0, 0, 0, 1, 0};

// fillSlice(slice, z); files are <dir>/<prefix><k %05d>.dcm for k = 0..nz-1, slice
// k at (-128, -128, 0) + k * sliceStep * the slice normal.
template <class T>
std::vector<std::string> writeDicomSeriesOf(const std::string &dir, const std::string &prefix, int nx, int ny,
                                            int nz, const std::string &seriesUid,
                                            const std::function<void(T *slice, int z)> &fillSlice,
                                            double sliceStep = 0.625, const Orientation &orientation = kAxial)
{
    using Image3 = itk::Image<T, 3>;
    using Image2 = itk::Image<T, 2>;
    auto image = Image3::New();
    typename Image3::SizeType size = {{itk::SizeValueType(nx), itk::SizeValueType(ny), itk::SizeValueType(nz)}};
    image->SetRegions(size);
    const double spacing[3] = {0.5, 0.5, sliceStep};
    image->SetSpacing(spacing);
    image->Allocate();
    for (int z = 0; z < nz; ++z)
        fillSlice(image->GetBufferPointer() + size_t(nx) * ny * z, z);

    std::vector<std::string> names;
    std::vector<itk::MetaDataDictionary> dictionaries(static_cast<size_t>(nz));
    std::vector<itk::MetaDataDictionary *> pointers;
    char text[160];
    for (int k = 0; k < nz; ++k) {
        std::snprintf(text, sizeof text, "%05d", k);
        names.push_back(dir + "/" + prefix + text + ".dcm");
        itk::MetaDataDictionary &d = dictionaries[size_t(k)];
        const double *o = orientation.data();
        const double normal[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
        std::snprintf(text, sizeof text, "%g\\%g\\%g", -128 + k * sliceStep * normal[0],
                      -128 + k * sliceStep * normal[1], k * sliceStep * normal[2]);
        itk::EncapsulateMetaData<std::string>(d, "0020|0032", text);
        itk::EncapsulateMetaData<std::string>(d, "0020|0013", std::to_string(k + 1));
        itk::EncapsulateMetaData<std::string>(d, "0008|0018", seriesUid + "." + std::to_string(k + 1));
        itk::EncapsulateMetaData<std::string>(d, "0020|000e", seriesUid);
        itk::EncapsulateMetaData<std::string>(d, "0020|000d", seriesUid + ".100");
        itk::EncapsulateMetaData<std::string>(d, "0008|0016", "1.2.840.10008.5.1.4.1.1.2");
        // One study date and time for all files, or converters split the series.
        for (const char *tag : {"0008|0020", "0008|0021", "0008|0022", "0008|0023"})
            itk::EncapsulateMetaData<std::string>(d, tag, "20260101");
        for (const char *tag : {"0008|0030", "0008|0031", "0008|0032", "0008|0033"})
            itk::EncapsulateMetaData<std::string>(d, tag, "120000");
        itk::EncapsulateMetaData<std::string>(d, "0018|1030", "phantom");
        std::snprintf(text, sizeof text, "%g\\%g\\%g\\%g\\%g\\%g", o[0], o[1], o[2], o[3], o[4], o[5]);
        itk::EncapsulateMetaData<std::string>(d, "0020|0037", text);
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

inline std::vector<std::string> writeDicomSeries(const std::string &dir, const std::string &prefix, int nx, int ny,
                                                 int nz, const std::string &seriesUid,
                                                 const std::function<void(short *slice, int z)> &fillSlice,
                                                 double sliceStep = 0.625)
{
    return writeDicomSeriesOf<short>(dir, prefix, nx, ny, nz, seriesUid, fillSlice, sliceStep);
}

// Writes each file again into `dir` (same file name) in another transfer syntax
// (RLE, JPEG lossless, explicit big endian), as gdcmconv does. False on the first
// file GDCM cannot convert.
inline bool convertDicomFiles(const std::vector<std::string> &files, const std::string &dir,
                              gdcm::TransferSyntax::TSType syntax)
{
    for (const std::string &file : files) {
        gdcm::ImageReader reader;
        reader.SetFileName(file.c_str());
        if (!reader.Read())
            return false;
        gdcm::ImageChangeTransferSyntax change;
        change.SetTransferSyntax(gdcm::TransferSyntax(syntax));
        change.SetInput(reader.GetImage());
        if (!change.Change())
            return false;
        gdcm::ImageWriter writer;
        writer.SetFileName((dir + file.substr(file.find_last_of('/'))).c_str());
        writer.SetFile(reader.GetFile());
        writer.SetImage(change.GetOutput());
        if (!writer.Write())
            return false;
    }
    return true;
}

} // namespace qvdicom
