#pragma once
// What the requests and replies of the file service hold: the roads (record kinds)
// and the field ids both sides use. A new road takes a kind here, a handler in the
// worker and a call in the client.
#include <cstdint>

namespace TVX {

namespace zelFsRoad {
enum : std::uint16_t
{
    ReadVolumeFile = 1,  // path -> image in the file's voxel type
    ReadImageSeries = 2, // folder -> image, metadata pairs, problem line
    ReadRawVolume = 3,   // path and the user's layout -> image
    ReadMesh = 4,        // path -> mesh arrays
    WriteVolumeFile = 10, // image -> target (every volume format)
    ExportSlices = 11,    // image -> the three slice stacks and their description
    ExportImageSeries = 12, // image -> numbered axial series
    WriteMesh = 13,       // mesh -> target (.stl, .ply, .vtk)
    WritePng = 14,        // RGB pixels -> PNG
    ParseReleaseNotes = 20, // page bytes -> the bounded document model's bytes
    FirstTestRoad = 100,  // the test build's misbehaving roads
};
}

// The roads of the service's test build (qv-file-service-test), which misbehave
// as libraries do; the shipped service answers them as unknown roads.
namespace zelFsTestRoad {
enum : std::uint16_t
{
    Abort = zelFsRoad::FirstTestRoad,
    Assert,
    Exit,
    Loop,
    HugeAllocation,
    ChildLoops,
    Overrun,
    DimsPastData,
    Succeed,
    Execute,       // Status: 1 when a program could be started
    NetworkSocket, // Status: 1 when an internet socket could be opened
    Stop,          // stops itself before it answers
    Escape,        // TestRoadArgument names one attempt to get out of the worker; Status: 1 when it got through
    MeshIdsChange, // a mesh reply whose ids change after it was sent
    LeavesGrandchild, // answers, leaving a looping grandchild whose pid is its InfoLine
};
}

namespace zelFsReply {
enum : std::uint16_t
{
    Done = 0x8000,   // the road ran; Status says whether it succeeded
    Failed = 0x8001, // the worker died or broke a limit; Reason says how
};
}

namespace zelFsField {
enum : std::uint16_t
{
    // requests
    Path = 1,
    Name = 2,
    Format = 3,
    TypeText = 4,
    Dims = 5,          // 3 int64
    Spacing = 6,       // 3 doubles
    Origin = 7,        // 3 doubles
    HeaderBytes = 8,
    Components = 9,
    LittleEndian = 10,
    Compression = 11,
    PhysicalMemory = 12, // the budget the checks of data/ compare against
    WallClockMs = 13,
    FileSizeLimit = 14,
    ScalarType = 15,
    DataBytes = 16,
    TestRoadArgument = 17,
    ScalarRange = 18,  // 2 doubles
    LeaveFlips = 19,   // 1: a read leaves flips of the voxel axes to the program
    StagingFolder = 20, // a write's folder, made by the service inside the target folder
    // replies
    Status = 40,      // 1: the road succeeded
    Reason = 41,      // why the worker failed (the Information line)
    InfoLine = 42,    // repeated: lines for the Information panel
    MetaKey = 43,     // repeated, paired with MetaValue
    MetaValue = 44,
    Problem = 45,
    Flips = 46,       // bit j: voxel axis j still runs backwards (with LeaveFlips)
    PointCount = 50,
    PointType = 51,   // VTK_FLOAT or VTK_DOUBLE
    HasNormals = 52,
    CellCounts = 53,  // 4 x (cells, connectivity entries): verts, lines, polys, strips
};
}

// The worker's exit status for a failed allocation within its budget.
constexpr int kFsExitOutOfMemory = 86;

} // namespace TVX
