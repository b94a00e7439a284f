// Folder import: the first DICOM series in a folder, or its 2D images as a stack.
#include "data/zelimageseries.h"

#include "data/zeldicomslices.h"
#include "data/zelfilecheck.h"
#include "data/zelitkbridge.h"
#include "data/zelguardformats.h"
#include "data/zelvolumeguard.h"
#include "data/zelvoxelcontainer.h"
#include "platform/zelmemory.h"

#include <itkGDCMImageIO.h>
#include <itkGDCMSeriesFileNames.h>
#include <itkImage.h>
#include <itkImageIOFactory.h>
#include <itkObjectFactoryBase.h>
#include <itkImageFileReader.h>
#include <itkImageSeriesReader.h>
#include <itkMetaDataObject.h>
#include <itkMultiThreaderBase.h>
#include <itkOrientImageFilter.h>
#include <itkSpatialOrientation.h>

#include <vtkImageData.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <dirent.h>
#include <iostream>
#include <regex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TVX {

bool zelNaturalLess(const std::string &a, const std::string &b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9')
                ++ei;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9')
                ++ej;
            size_t si = i, sj = j; // skip leading zeros
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int cmp = a.compare(si, ei - si, b, sj, ej - sj);
            if (cmp != 0)
                return cmp < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return (unsigned char)a[i] < (unsigned char)b[j];
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    return a < b; // equal as numbers ("01" and "1"): plain order decides
}

namespace {

struct Listing
{
    bool ok = false;
    std::vector<std::string> files; // full names of the plain files, natural order
};

Listing listPlainFiles(const std::string &folder)
{
    Listing listing;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return listing;
    std::vector<std::string> names;
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = folder + "/" + name;
        struct stat st;
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), zelNaturalLess);
    for (const std::string &name : names)
        listing.files.push_back(folder + "/" + name);
    listing.ok = true;
    return listing;
}

std::string trimFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The registered image IOs, made once for a whole listing: asking them in factory
// order answers as ImageIOFactory::CreateImageIO does, without building every IO
// anew for each file.
class IoProbe
{
public:
    IoProbe()
    {
        try {
            for (const auto &object : itk::ObjectFactoryBase::CreateAllInstance("itkImageIOBase"))
                if (auto *io = dynamic_cast<itk::ImageIOBase *>(object.GetPointer()))
                    m_ios.push_back(io);
        } catch (const itk::ExceptionObject &) {
            m_ios.clear();
        } catch (const std::exception &) {
            m_ios.clear();
        }
    }

    bool canRead(const std::string &file) const
    {
        try {
            for (const auto &io : m_ios)
                if (io->CanReadFile(file.c_str()))
                    return true;
        } catch (const itk::ExceptionObject &) {
        } catch (const std::exception &) {
        }
        return false;
    }

private:
    std::vector<itk::ImageIOBase::Pointer> m_ios;
};

bool hasDicomPreamble(const std::string &file)
{
    char head[132];
    std::ifstream in(file, std::ios::binary);
    return in.read(head, sizeof head) && std::memcmp(head + 128, "DICM", 4) == 0;
}

// A slice an image stack cannot do without, with the reason it was not read.
struct DamagedImage
{
    std::string file;
    std::string reason;
};

// The plain files that pass the DICOM and PNG guards and have an IO; `dropped`
// tells whether any file was left out, `damaged` (when given) gets the first PNG
// file the guard refused.
std::vector<std::string> readableFiles(const std::vector<std::string> &files, const std::string &expression,
                                       bool report, bool &dropped, std::vector<std::string> *refused = nullptr,
                                       DamagedImage *damaged = nullptr)
{
    std::vector<std::string> readable;
    dropped = false;
    std::regex pattern;
    const bool filter = !expression.empty();
    if (filter) {
        try {
            pattern = std::regex(expression);
        } catch (const std::regex_error &) {
            dropped = true;
            return readable;
        }
    }
    std::vector<const std::string *> candidates;
    for (const std::string &file : files) {
        if (filter && !std::regex_search(file, pattern))
            dropped = true;
        else
            candidates.push_back(&file);
    }

    // Each file is judged on its own, guard first, so GDCM never sees a file it
    // would read past its buffers. The guard and, for files with the DICOM preamble,
    // GDCM's answer run on worker threads (an IO object each); the other IOs are
    // asked on this thread only: their libraries keep global error handlers
    // (libtiff's among them) that are not safe across threads. A file GDCM reads
    // is readable whatever the IOs before it in factory order answer.
    enum : char { Refused, Passes, Probe, DamagedPng };
    std::vector<char> verdict(candidates.size(), Refused);
    std::vector<std::string> pngReasons(candidates.size());
    // The IO objects are made here: ITK's object factories are process-wide.
    const int threads = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
    std::vector<itk::GDCMImageIO::Pointer> dicomIos;
    for (int t = 0; t < std::max(1, threads); ++t)
        dicomIos.push_back(itk::GDCMImageIO::New());
    zelRunOnWorkers(candidates.size(), threads,
                    [&](size_t i, size_t worker) {
                        const std::string &file = *candidates[i];
                        try {
                            if (!zelDicomGuardPasses(file))
                                return true;
                            if (zelGuardRuleOn("png.stack-slice") && !zelPngGuardPasses(file, &pngReasons[i])) {
                                verdict[i] = DamagedPng;
                                return true;
                            }
                            verdict[i] = Probe;
                            if (hasDicomPreamble(file)
                                && (zelDicomRleHeaderReadable(file) || dicomIos[worker]->CanReadFile(file.c_str())))
                                verdict[i] = Passes;
                        } catch (const itk::ExceptionObject &) {
                        } catch (const std::exception &) {
                        }
                        return true; // one file's answer never stops the others
                    });
    std::vector<char> passes(candidates.size(), 0);
    const IoProbe probe;
    for (size_t i = 0; i < candidates.size(); ++i) {
        try {
            passes[i] = verdict[i] == Passes || (verdict[i] == Probe && probe.canRead(*candidates[i]));
        } catch (const std::exception &) {
            passes[i] = 0;
        }
    }

    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!passes[i]) {
            if (verdict[i] == DamagedPng && damaged && damaged->file.empty())
                *damaged = {*candidates[i], pngReasons[i]};
            if (report)
                std::cerr << "Ignoring file: " << *candidates[i] << "\n";
            if (refused)
                refused->push_back(*candidates[i]);
            dropped = true;
            continue;
        }
        readable.push_back(*candidates[i]);
    }
    return readable;
}

std::vector<std::string> scanSeries(const std::string &directory)
{
    std::vector<std::string> names;
    try {
        auto scanner = itk::GDCMSeriesFileNames::New();
        scanner->SetUseSeriesDetails(true);
        scanner->SetRecursive(false);
        scanner->SetDirectory(directory);
        const auto &uids = scanner->GetSeriesUIDs();
        if (uids.empty())
            return names;
        names = scanner->GetFileNames(uids.front());
    } catch (const itk::ExceptionObject &) {
        names.clear();
    } catch (const std::exception &) {
        names.clear();
    }
    return names;
}

// GDCM scans every file of the folder it is given; when some file was refused,
// it scans a temporary folder of links to the accepted ones instead.
std::vector<std::string> seriesFileNames(const std::string &folder, const std::vector<std::string> &accepted,
                                         bool anyDropped)
{
    if (!anyDropped)
        return scanSeries(folder);
    QTemporaryDir links;
    if (!links.isValid())
        return {};
    const std::string linkFolder = links.path().toStdString();
    std::map<std::string, std::string> back;
    for (const std::string &file : accepted) {
        const std::string link = linkFolder + "/" + zelFileNameOf(file);
        if (::symlink(file.c_str(), link.c_str()) != 0)
            return {};
        back[link] = file;
    }
    std::vector<std::string> names = scanSeries(linkFolder);
    for (std::string &name : names) {
        auto it = back.find(name);
        if (it == back.end())
            it = back.find(linkFolder + "/" + zelFileNameOf(name));
        if (it == back.end())
            return {};
        name = it->second;
    }
    return names;
}

std::string tagValue(const itk::MetaDataDictionary *dict, const std::string &tag)
{
    std::string value;
    if (dict)
        itk::ExposeMetaData<std::string>(*dict, tag, value);
    return value;
}

// Prints the first slice's tags and returns the six values for the map.
std::map<std::string, std::string> dumpTags(const itk::MetaDataDictionary *dict)
{
    const std::string vendor = tagValue(dict, "0008|0070");
    const std::string imageType = tagValue(dict, "0008|0008");
    const std::string modality = tagValue(dict, "0008|0060");
    const std::string thickness = tagValue(dict, "0018|0050");
    const std::string spacing = tagValue(dict, "0018|0088");
    const std::string number = tagValue(dict, "0020|0013");
    const std::string position = tagValue(dict, "0020|0032");
    std::cout << "Vendor: " << vendor << "\n"
              << "ImageType: " << imageType << "\n"
              << "Modality: " << modality << "\n"
              << "Slice Thickness: " << thickness << "\n"
              << "Spacing Between Slices: " << spacing << "\n"
              << "Image Number: " << number << "\n"
              << "Image Position (Patient): " << position << "\n";
    itk::Matrix<double, 3, 3> orientation;
    orientation.Fill(0.0);
    if (dict)
        itk::ExposeMetaData<itk::Matrix<double, 3, 3>>(*dict, "0020|0037", orientation);
    std::cout << "Image Orientation (Patient):\n";
    for (unsigned r = 0; r < 3; ++r)
        std::cout << orientation[r][0] << " " << orientation[r][1] << " " << orientation[r][2] << "\n";
    std::cout << std::endl;
    std::cout << vendor << "\t" << imageType << "\n";
    std::cout.flush();
    return {{"Vendor", vendor},     {"ImageType", imageType}, {"Modality", modality},
            {"SliceThickness", thickness}, {"Spacing", spacing}, {"ImageNumber", number}};
}

std::string unreadableSliceText(const std::vector<std::string> &names, const std::string &file)
{
    if (file.empty())
        return names.size() > 1 ? "Couldn't read the slices of the series!" : std::string();
    return "Couldn't read the slice file " + zelFileNameOf(file) + " of the series!";
}

// Parses "a\\b\\c..." into exactly `count` numbers.
bool parseNumbers(const std::string &text, double *out, int count)
{
    std::stringstream in(text);
    std::string part;
    int n = 0;
    while (std::getline(in, part, '\\')) {
        if (n == count)
            return false;
        char *end = nullptr;
        out[n] = std::strtod(part.c_str(), &end);
        if (end == part.c_str() || !std::isfinite(out[n]))
            return false;
        ++n;
    }
    return n == count;
}

// The slice positions of the sorted series must step evenly: every step within
// 10 % of the median one. The series reader spreads the slices evenly between the
// first and the last position, so a missing or doubled slice would stretch the
// volume without a word. Files without positions are left to the reader.
std::string unevenStepText(const std::vector<std::string> &names)
{
    if (names.size() < 3)
        return {};
    // Multi-frame files (our own DICOM stacks among them) hold the position and
    // orientation in their functional groups rather than at the top level.
    const auto geometryText = [](const std::string &name, std::uint16_t group, std::uint16_t element) {
        const std::string text = zelDicomTagText(name, group, element);
        return text.empty() ? zelDicomFunctionalGroupText(name, group, element) : text;
    };
    double orientation[6];
    if (!parseNumbers(geometryText(names.front(), 0x0020, 0x0037), orientation, 6))
        return {};
    const double normal[3] = {orientation[1] * orientation[5] - orientation[2] * orientation[4],
                              orientation[2] * orientation[3] - orientation[0] * orientation[5],
                              orientation[0] * orientation[4] - orientation[1] * orientation[3]};
    std::vector<double> along;
    along.reserve(names.size());
    for (const std::string &name : names) {
        double p[3];
        if (!parseNumbers(geometryText(name, 0x0020, 0x0032), p, 3))
            return {};
        along.push_back(p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]);
    }
    std::vector<double> steps(along.size() - 1);
    for (size_t i = 0; i + 1 < along.size(); ++i)
        steps[i] = along[i + 1] - along[i];
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (!(std::abs(median) > 1e-6))
        return {};
    for (size_t i = 0; i < steps.size(); ++i) {
        if (std::abs(steps[i] - median) <= 0.1 * std::abs(median))
            continue;
        const std::string file = zelFileNameOf(names[i]);
        if (std::abs(steps[i]) > std::abs(median))
            return "The series has a gap after the slice file " + file + "!";
        return "The series has an uneven step after the slice file " + file + "!";
    }
    return {};
}

// A refused file that carries the series' own UID is a slice of it that cannot
// be read: the series would be imported with a hole.
std::string refusedSliceText(const std::vector<std::string> &names, const std::vector<std::string> &refused)
{
    if (refused.empty() || names.empty())
        return {};
    const std::string uid = zelDicomTagText(names.front(), 0x0020, 0x000E);
    if (uid.empty())
        return {};
    for (const std::string &file : refused)
        if (zelDicomTagText(file, 0x0020, 0x000E) == uid)
            return unreadableSliceText(names, file);
    return {};
}

// GDCM's raw decoder copies the image's size out of native pixel data shorter than it.
std::string shortSliceText(const std::vector<std::string> &names)
{
    for (const std::string &file : names)
        if (zelDicomPixelDataShort(file))
            return unreadableSliceText(names, file);
    return {};
}

template <class T>
bool directionIsIdentity(const zelItkVolume<T> *image)
{
    const auto &d = image->GetDirection();
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            if (d[r][c] != (r == c ? 1.0 : 0.0))
                return false;
    return true;
}

template <class T>
typename zelItkVolume<T>::Pointer reorientToRAI(typename zelItkVolume<T>::Pointer &&input)
{
    typename zelItkVolume<T>::Pointer image = std::move(input);
    if (!image)
        return nullptr;
    // Identity direction is RAI already: the filter would only copy the voxels.
    if (directionIsIdentity<T>(image.GetPointer()))
        return image;
    try {
        auto orient = itk::OrientImageFilter<zelItkVolume<T>, zelItkVolume<T>>::New();
        orient->UseImageDirectionOn();
        orient->SetDesiredCoordinateOrientation(itk::SpatialOrientation::ITK_COORDINATE_ORIENTATION_RAI);
        orient->SetInput(image);
        orient->Update();
        typename zelItkVolume<T>::Pointer out = orient->GetOutput();
        out->DisconnectPipeline();
        return out;
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in reorienting: " << e << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "Error in reorienting: " << e.what() << std::endl;
    }
    return nullptr;
}

// The first file of the series that the series reader's own kind of IO cannot
// read on its own, or whose slice differs in size from the first one's; "" when
// each reads alone.
template <class T>
std::string firstUnreadableSlice(const std::vector<std::string> &names, itk::ImageIOBase *seriesIo)
{
    typename zelItkVolume<T>::SizeType firstSize{};
    for (size_t i = 0; i < names.size(); ++i) {
        try {
            itk::LightObject::Pointer another = seriesIo->CreateAnother();
            auto *io = dynamic_cast<itk::ImageIOBase *>(another.GetPointer());
            if (!io)
                return {};
            auto reader = itk::ImageFileReader<zelItkVolume<T>>::New();
            reader->SetImageIO(io);
            reader->SetFileName(names[i]);
            reader->Update();
            const auto size = reader->GetOutput()->GetLargestPossibleRegion().GetSize();
            if (i == 0)
                firstSize = size;
            else if (size != firstSize)
                return names[i];
        } catch (const itk::ExceptionObject &) {
            return names[i];
        } catch (const std::exception &) {
            return names[i];
        }
    }
    return {};
}

// The read volume brought to RAI and handed to VTK; the tags go into the map
// only when that worked.
template <class T>
vtkImageData *orientedVtkImage(typename zelItkVolume<T>::Pointer &&image, std::map<std::string, std::string> &&values,
                               std::map<std::string, std::string> &metaData)
{
    typename zelItkVolume<T>::Pointer oriented = reorientToRAI<T>(std::move(image));
    if (!oriented)
        return nullptr;
    // The bridge takes the ITK buffer over (or copies it and frees the original).
    vtkImageData *result = itkImageToVtk<T>(std::move(oriented));
    if (result)
        metaData = std::move(values);
    return result;
}

template <class T>
vtkImageData *readSeriesAs(const std::vector<std::string> &names, itk::ImageIOBase *io,
                           std::map<std::string, std::string> &metaData, std::string &problem)
{
    using ImageType = zelItkVolume<T>;
    typename ImageType::Pointer image;
    std::map<std::string, std::string> values;
    try {
        auto reader = itk::ImageSeriesReader<ImageType>::New();
        reader->SetImageIO(io);
        reader->SetFileNames(names);
        reader->ForceOrthogonalDirectionOff();
        reader->Update();
        const auto *dictionaries = reader->GetMetaDataDictionaryArray();
        const itk::MetaDataDictionary *first
            = dictionaries && !dictionaries->empty() ? dictionaries->front() : nullptr;
        image = reader->GetOutput();
        image->DisconnectPipeline();
        values = dumpTags(first);
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in reading image series: " << e << "\n";
        problem = unreadableSliceText(names, firstUnreadableSlice<T>(names, io));
        return nullptr;
    } catch (const std::exception &e) {
        std::cerr << "Error in reading image series: " << e.what() << "\n";
        problem = unreadableSliceText(names, firstUnreadableSlice<T>(names, io));
        return nullptr;
    }
    // GDCM's per-slice buffers were freed into the heap between the slices'
    // dictionaries; hand them back, or they stay resident as a second volume.
    giveBackFreedMemory();
    return orientedVtkImage<T>(std::move(image), std::move(values), metaData);
}

// The parallel pass: the series reader only lays out the volume (it reads the
// first and last file's header for spacing, origin and direction, as it does
// before its own read), then every slice file is read once, on ITK's default
// number of threads, into its place. `covered` false: nothing was read and the
// series reader has to take the series.
template <class T>
vtkImageData *readSeriesInParallel(const std::vector<std::string> &names, itk::ImageIOBase *io,
                                   std::map<std::string, std::string> &metaData, std::string &problem,
                                   bool &covered)
{
    using ImageType = zelItkVolume<T>;
    covered = false;
    if (!dynamic_cast<itk::GDCMImageIO *>(io) || io->GetNumberOfComponents() != 1)
        return nullptr;
    const int format = zelDicomPixelFormatOf(names.front());
    if (format < 0)
        return nullptr;
    // `io` has just read the first file: its dictionary is the series reader's first.
    const itk::MetaDataDictionary first = io->GetMetaDataDictionary();
    const unsigned columns = unsigned(io->GetDimensions(0)), rows = unsigned(io->GetDimensions(1));
    typename ImageType::Pointer image;
    try {
        auto layout = itk::ImageSeriesReader<ImageType>::New();
        layout->SetImageIO(itk::GDCMImageIO::New());
        layout->SetFileNames(names);
        layout->ForceOrthogonalDirectionOff();
        layout->UpdateOutputInformation();
        const ImageType *shape = layout->GetOutput();
        const auto size = shape->GetLargestPossibleRegion().GetSize();
        if (size[0] != columns || size[1] != rows || size[2] != names.size())
            return nullptr;
        image = ImageType::New();
        image->CopyInformation(shape);
        image->SetRegions(shape->GetLargestPossibleRegion());
        image->SetPixelContainer(zelVoxelContainer<T>::New());
        image->Allocate();
    } catch (const itk::ExceptionObject &) {
        return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }

    const zelSliceReadOutcome outcome = zelReadDicomSlices<T>(
        names, columns, rows, format, image->GetBufferPointer(), itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads());
    if (outcome.kind == zelSliceReadOutcome::NotCovered)
        return nullptr; // `image` goes before the series reader allocates its own
    covered = true;
    if (outcome.kind == zelSliceReadOutcome::Unreadable) {
        const std::string &file = names[outcome.index];
        const itk::ExceptionObject e(__FILE__, __LINE__, "Cannot read the slice file " + file, ITK_LOCATION);
        std::cerr << "Error in reading image series: " << e << "\n";
        problem = unreadableSliceText(names, file);
        return nullptr;
    }
    return orientedVtkImage<T>(std::move(image), dumpTags(&first), metaData);
}

template <class T>
vtkImageData *readSeries(const std::vector<std::string> &names, itk::ImageIOBase *io, bool parallel,
                         std::map<std::string, std::string> &metaData, std::string &problem)
{
    if (parallel) {
        bool covered = false;
        vtkImageData *image = readSeriesInParallel<T>(names, io, metaData, problem, covered);
        if (covered)
            return image;
    }
    // GDCM leaks what it decoded of damaged compressed pixel data: such a file is
    // refused before the series reader's GDCM decodes it.
    for (const std::string &name : names) {
        if (const std::string damage = zelDicomCompressedPixelDamage(name); !damage.empty()) {
            std::cerr << "Error in reading image series: " << name << ": " << damage << "\n";
            problem = unreadableSliceText(names, name);
            return nullptr;
        }
    }
    return readSeriesAs<T>(names, io, metaData, problem);
}

} // namespace

std::vector<std::string> readableSeriesFileNames(const std::string &folder, const std::string &expression)
{
    const Listing listing = listPlainFiles(trimFolder(folder));
    if (!listing.ok)
        return {};
    bool dropped = false;
    return readableFiles(listing.files, expression, true, dropped);
}

std::vector<std::string> gdcmSeriesFileNames(const std::string &folder)
{
    const std::string dir = trimFolder(folder);
    const Listing listing = listPlainFiles(dir);
    if (!listing.ok || listing.files.empty())
        return {};
    std::vector<std::string> passed;
    for (const std::string &file : listing.files)
        if (zelDicomGuardPasses(file))
            passed.push_back(file);
    return zelFirstDicomSeries(passed, itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads());
}

std::vector<std::string> zelSeriesFolderFiles(const std::string &folder)
{
    const Listing listing = listPlainFiles(trimFolder(folder));
    return listing.ok ? listing.files : std::vector<std::string>();
}

void zelTrySeriesFile(const std::string &file)
{
    bool dropped = false;
    if (readableFiles({file}, "", false, dropped).empty())
        return;
    try {
        if (itk::GDCMImageIO::New()->CanReadFile(file.c_str()))
            zelFirstDicomSeries({file}, 1);
        itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(file.c_str(), itk::IOFileModeEnum::ReadMode);
        if (!io)
            return;
        io->SetFileName(file);
        io->ReadImageInformation();
        std::int64_t dims[3] = {1, 1, 1};
        for (unsigned i = 0; i < std::min(3u, io->GetNumberOfDimensions()); ++i)
            dims[i] = std::int64_t(io->GetDimensions(i));
        zelVoxelBudget budget;
        std::string reason;
        if (!zelCheckVoxelBudget(dims, int(io->GetNumberOfComponents()), int(io->GetComponentSize()), budget, reason))
            return;
        std::vector<char> voxels(std::size_t(io->GetImageSizeInBytes()));
        io->Read(voxels.data());
    } catch (const itk::ExceptionObject &) {
    } catch (const std::exception &) {
    }
}

vtkImageData *readImageSeries(std::map<std::string, std::string> &metaData, const std::string &folderPath,
                              std::string *problem, zelSeriesReader seriesReader,
                              const std::vector<std::string> &leftOut)
{
    std::string local;
    std::string &why = problem ? *problem : local;
    why.clear();
    const std::string folder = trimFolder(folderPath);
    if (!zelIsDirectory(folder))
        return nullptr;
    const Listing listing = listPlainFiles(folder);
    if (!listing.ok || listing.files.empty())
        return nullptr;
    bool dropped = false;
    std::vector<std::string> refused;
    DamagedImage damaged;
    std::vector<std::string> listed;
    for (const std::string &file : listing.files)
        if (std::find(leftOut.begin(), leftOut.end(), file) == leftOut.end())
            listed.push_back(file);
    const std::vector<std::string> files = readableFiles(listed, "", true, dropped, &refused, &damaged);
    if (listed.size() != listing.files.size()) {
        dropped = true;
        for (const std::string &file : leftOut) {
            std::cerr << "Ignoring file: " << file << "\n";
            refused.push_back(file);
        }
    }
    // A file left out because it ended its reader's process, or a damaged PNG,
    // refuses an image stack by name, the first in listing order: without it the
    // stack would close over the missing slice. A DICOM series keeps its own rule.
    for (const std::string &file : listing.files) {
        if (file == damaged.file)
            break;
        if (std::find(leftOut.begin(), leftOut.end(), file) != leftOut.end()) {
            damaged = {file, "the reader's process ended on it"};
            break;
        }
    }
    auto refuseDamaged = [&]() -> vtkImageData * {
        std::cerr << "Error in reading image series: " << damaged.file << ": " << damaged.reason << "\n";
        why = unreadableSliceText({}, damaged.file);
        std::cerr << why << "\n";
        return nullptr;
    };
    if (files.empty())
        return damaged.file.empty() ? nullptr : refuseDamaged();

    std::vector<std::string> names;
    bool dicom = false;
    try {
        dicom = itk::GDCMImageIO::New()->CanReadFile(files.front().c_str());
    } catch (const itk::ExceptionObject &) {
        dicom = false;
    }
    if (!dicom && !damaged.file.empty())
        return refuseDamaged();
    const bool parallel = dicom && seriesReader == zelSeriesReader::Parallel;
    if (parallel)
        names = zelFirstDicomSeries(files, itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads());
    else
        names = dicom ? seriesFileNames(folder, files, dropped) : files;
    if (names.empty())
        return nullptr;
    if (dicom) {
        why = refusedSliceText(names, refused);
        if (why.empty())
            why = shortSliceText(names);
        if (why.empty())
            why = unevenStepText(names);
        if (!why.empty()) {
            std::cerr << why << "\n";
            return nullptr;
        }
    }

    itk::ImageIOBase::Pointer io;
    try {
        io = itk::ImageIOFactory::CreateImageIO(names.front().c_str(), itk::IOFileModeEnum::ReadMode);
        if (!io)
            return nullptr;
        io->SetFileName(names.front());
        io->ReadImageInformation();
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in reading image series: " << e << "\n";
        return nullptr;
    }
    std::int64_t dims[3] = {1, 1, std::int64_t(names.size())};
    for (unsigned i = 0; i < std::min(2u, io->GetNumberOfDimensions()); ++i)
        dims[i] = std::int64_t(io->GetDimensions(i));
    using C = itk::IOComponentEnum;
    const C component = io->GetComponentType();
    const bool asShort = component == C::CHAR || component == C::UCHAR || component == C::SHORT;
    const bool asUshort = component == C::USHORT;
    zelVoxelBudget budget;
    std::string reason;
    if (!zelCheckVoxelBudget(dims, 1, asShort || asUshort ? 2 : 4, budget, reason)) {
        std::cerr << "Error in reading image series: " << reason << "\n";
        return nullptr;
    }
    // Image stacks stay on the series reader: their IOs' libraries (libtiff's
    // error handlers among them) are not safe across threads.
    vtkImageData *image = nullptr;
    if (asShort)
        image = readSeries<short>(names, io, parallel, metaData, why);
    else if (asUshort)
        image = readSeries<unsigned short>(names, io, parallel, metaData, why);
    else
        image = readSeries<float>(names, io, parallel, metaData, why);
    if (!image && !why.empty())
        std::cerr << why << "\n";
    return image;
}

} // namespace TVX
