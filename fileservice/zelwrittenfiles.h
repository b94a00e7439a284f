#pragma once
// What each export must have left on disk, judged from the files alone: the
// checks a whole-or-absent write (zelWriteWhole) runs before it renames anything
// into place. Writers report success for files a full disk or a file-size limit
// cut short, so nothing here trusts a writer's word. Every `files` argument is
// the list of full paths the write made; `why` gets one short line on failure.
#include <cstdint>
#include <string>
#include <vector>

namespace TVX {

// The voxel grid an export writes: dimensions, components per voxel and bytes
// per component (the loaded volume is always one unsigned 16-bit component).
struct zelVoxelLayout
{
    std::int64_t dims[3] = {0, 0, 0};
    int components = 1;
    int bytesPerComponent = 2;
    std::int64_t bytes() const;
};

// The file names (no folder) a volume export to `target` makes, by the
// lower-cased last extension: .mhd/.nhdr with <base>.raw, .hdr with <base>.img,
// .vol as <base>.mhd plus <name before the first dot>.vol, the others alone.
// Empty for an extension no volume writer takes.
std::vector<std::string> zelVolumeFileNames(const std::string &target);

// A volume export: exactly the files zelVolumeFileNames names, each whole. The
// uncompressed formats hold their header plus exactly the voxel bytes (.mha up to
// its "ElementDataFile = LOCAL" line, .nrrd up to its blank line, .gipl 256
// bytes, .hdr 348 bytes beside an .img of the voxels; .mhd, .nhdr and .vol data
// files exactly the voxels, their header naming them); .lsm a TIFF whose
// directories and strips lie in the file with at least the voxel bytes; .vti
// XML up to "</VTKFile>" with appended data the file holds.
bool zelVolumeFilesWhole(const std::string &target, const zelVoxelLayout &layout,
                         const std::vector<std::string> &files, std::string &why);

// The names of the numbered series of the axial slices (exportImageSeries):
// <stem>00001<ext> .. <stem><slices><ext>; `dims` are the volume's (x, y, slices).
// Empty for a slice count no series can number.
std::vector<std::string> zelImageSeriesFileNames(const std::string &target, const std::int64_t dims[3]);

// That series: exactly its names, each complete for its format with at least one
// slice's pixels (8-bit for .bmp/.jpg/.jpeg, 16-bit otherwise).
bool zelImageSeriesFilesWhole(const std::string &target, const std::int64_t dims[3],
                              const std::vector<std::string> &files, std::string &why);

// The names of the three-orientation slice export (exportSlices): every
// <stem>_YZ_, _XZ_ and _XY_<index %05d><ext> from 0 (dims[0], dims[1] and dims[2]
// of them), then <stem>.txt describing the axial stack. The stem and extension are
// chosen as the export chooses them (`volumeName` for a target without one, .jpg
// without an extension). Empty for a stack no export can number.
std::vector<std::string> zelSliceStacksFileNames(const std::string &target, const std::string &volumeName,
                                                 const std::int64_t dims[3]);

// That export: exactly its names, each image a complete file, the description
// ending with its [Origin] section.
bool zelSliceStacksFilesWhole(const std::string &target, const std::string &volumeName, const std::int64_t dims[3],
                              const std::vector<std::string> &files, std::string &why);

// What the caller knows of the mesh it wrote: its point count (-1 when not
// known) and whether it has point attributes (normals) the legacy VTK file holds.
struct zelMeshCounts
{
    std::int64_t points = -1;
    bool pointData = false;
};

// A mesh export by extension: .ply (the body the header's elements and
// properties give, lists walked, as many vertices as the mesh has points), .stl
// (ASCII up to "endsolid", or binary with all its facets), .vtk (legacy polydata,
// every section complete, the points and their attributes all there). Exactly
// the target's file.
bool zelMeshFilesWhole(const std::string &target, const zelMeshCounts &counts, const std::vector<std::string> &files,
                       std::string &why);

// What the caller knows of a scene it exported as OBJ, counted over the parts the
// exporter writes: materials for every visible actor with a mapper, points and
// cells (polygons, lines, vertex cells and strip triangles) for those with input.
struct zelObjSceneCounts
{
    std::int64_t materials = 0;
    std::int64_t points = 0;
    std::int64_t cells = 0;
};

// An OBJ scene export to `target` (<stem>.obj): exactly <stem>.obj and <stem>.mtl,
// the .obj with a "v" line per point and a line per cell, the .mtl with a whole
// block per material, each ending with its line end. A cut on a line boundary
// ends as a whole file does, so the lines are counted, not the tail read.
bool zelObjSceneFilesWhole(const std::string &target, const zelObjSceneCounts &counts,
                           const std::vector<std::string> &files, std::string &why);

// A single-file scene export (VRML, Open Inventor, X3D): exactly the target's
// file, holding the `bytes` the program wrote into it.
bool zelSceneFileWhole(const std::string &target, std::int64_t bytes, const std::vector<std::string> &files,
                       std::string &why);

// An Open Inventor text file as VTK's exporter writes it: its header line, then
// braces and brackets that close in order and all close at the end (comments
// skipped).
bool zelInventorFileWhole(const std::string &path, std::string &why);

// A screenshot: exactly the target's PNG, complete, of width x height pixels
// when those are positive.
bool zelScreenshotFilesWhole(const std::string &target, int width, int height, const std::vector<std::string> &files,
                             std::string &why);

// Single-file checks the ones above are built of. `minPixelBytes` is what the
// uncompressed pixels must at least hold (0: no floor).
bool zelPngFileWhole(const std::string &path, std::string &why, int width = 0, int height = 0);
bool zelJpegFileWhole(const std::string &path, std::string &why);
bool zelBmpFileWhole(const std::string &path, std::string &why);
bool zelTiffFileWhole(const std::string &path, std::int64_t minPixelBytes, std::string &why);
bool zelDicomFileWhole(const std::string &path, std::int64_t minPixelBytes, std::string &why);
bool zelLegacyVtkFileWhole(const std::string &path, const zelMeshCounts &counts, std::string &why);
bool zelStlFileWhole(const std::string &path, std::string &why);

} // namespace TVX
