#pragma once
// Reads a headerless volume file whose layout the user describes: after the
// skipped header bytes X varies fastest, then Y, then Z, each voxel being
// components x voxel-type bytes long.
#include <string>

class vtkImageData;

namespace TVX {

// The voxel type texts of the raw import, in the dialog's order, and their sizes.
// Any other text counts 0 bytes.
int zelRawVoxelBytes(const std::string &typeText);

// New vtkImageData of the voxel type named by typeText ("Signed 8bit", "Unsigned 8bit",
// "Signed 16bit", "Unsigned 16bit", "Signed 32bit", "Unsigned 32bit", "Float 32bit",
// "Double 64bit"; compared exactly), owned by the caller, or null: for a missing path,
// an unknown type text ("Unknown data type!" on stderr), a dimension < 1 or a volume
// whose voxels plus their 16-bit copy exceed physical memory, and a failed read
// ("Error in Raw Data Reading: " and the reason on stderr). Several components are
// turned into one scalar by the image library (of double type where its product of
// the components could leave the voxel type's range). The compression flag is handed to the
// raw reader, which does not decompress.
vtkImageData *readRawVolume(const std::string &path, const std::string &typeText, const int dimensions[3],
                            const double spacing[3], const double origin[3], int headerSize, int components,
                            bool littleEndian, bool compression);

} // namespace TVX
