/*
 * Works out from header figures whether a volume fits in memory, and reads two such figures.
 * zelCheckVoxelBudget fills a zelVoxelBudget and stops at the first test that fails;
 * zelVoxelBudgetLine can later turn the stored refusal into a message. The other functions give a
 * VTK type's size and the voxel offset in a 348-byte header.
 */
#include "data/zelvolumeguard.h"

#include "platform/zelmemory.h"

#include <QFile>

#include <vtkDataArray.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

namespace TVX {

bool zelCheckVoxelBudget(const std::int64_t dims[3], int components, int componentBytes,
                         zelVoxelBudget &budget, std::string &reason)
{
    constexpr std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();
    budget = zelVoxelBudget();
    const auto refuse = [&](zelVoxelBudget::Refusal refusal, std::string why) {
        budget.refusal = refusal;
        reason = std::move(why);
        return false;
    };
    // Dimensions below 1 must go first, as the overflow test divides by them.
    for (int i = 0; i < 3; ++i)
        if (dims[i] < 1)
            return refuse(zelVoxelBudget::BadDimension, "dimension " + std::to_string(i) + " is " + std::to_string(dims[i]));
    if (components < 1 || componentBytes < 1)
        return refuse(zelVoxelBudget::BadDimension, "no voxel type");
    std::int64_t voxels = 1;
    for (int i = 0; i < 3; ++i) {
        // Dividing the limit avoids forming a product that wraps. With three dimensions of
        // 3,000,000,000 the first two give 9e18, which still fits, and the third is refused.
        if (voxels > maxCount / dims[i])
            return refuse(zelVoxelBudget::Overflow, "the voxel count " + std::to_string(dims[0]) + " x "
                              + std::to_string(dims[1]) + " x " + std::to_string(dims[2]) + " overflows");
        voxels *= dims[i];
    }
    const std::int64_t perVoxel = std::int64_t(components) * componentBytes;
    // The 2 stands for the 16-bit copy, so this one test covers both products below. 52,428,800
    // voxels of 4 bytes give 209,715,200 file bytes and 314,572,800 in total.
    if (voxels > maxCount / (perVoxel + 2))
        return refuse(zelVoxelBudget::Overflow, "the voxel bytes of " + std::to_string(voxels) + " voxels overflow");
    budget.voxels = voxels;
    budget.fileBytes = voxels * perVoxel;
    budget.totalBytes = budget.fileBytes + voxels * 2;
    const qint64 physical = physicalMemoryBytes();
    // A physical size of 0 or less turns the memory test off.
    if (physical > 0 && budget.totalBytes > physical)
        return refuse(zelVoxelBudget::OverMemory, "the volume needs " + std::to_string(budget.totalBytes)
                          + " bytes with its 16-bit copy, more than the physical memory of "
                          + std::to_string(physical) + " bytes");
    return true;
}

std::string zelVoxelBudgetLine(const std::string &fileName, const zelVoxelBudget &budget)
{
    switch (budget.refusal) {
    case zelVoxelBudget::Overflow: return fileName + " describes sizes whose product overflows";
    case zelVoxelBudget::OverMemory:
        return fileName + " describes " + std::to_string(budget.voxels) + " voxels, more than this computer's memory holds";
    default: return {};
    }
}

int zelVtkScalarSize(int vtkScalarType)
{
    return vtkScalarType > 0 ? vtkDataArray::GetDataTypeSize(vtkScalarType) : 0;
}

std::int64_t zelAnalyzeVoxelOffset(const std::string &headerPath)
{
    unsigned char header[348];
    std::ifstream in(headerPath, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(header), sizeof header))
        return 0;
    std::uint32_t sizeLe = 0;
    std::memcpy(&sizeLe, header, 4);
    // The header begins with its own size, so any value but 348 is taken as the opposite byte
    // order, and the offset's four bytes are reversed.
    const bool swap = sizeLe != 348;
    unsigned char raw[4];
    std::memcpy(raw, header + 108, 4);
    if (swap)
        std::swap(raw[0], raw[3]), std::swap(raw[1], raw[2]);
    float offset = 0.0f;
    std::memcpy(&offset, raw, 4);
    // The negated comparison also catches NaN, and the upper limit keeps infinity and huge values
    // out of the integer cast.
    if (!(offset > 0.0f) || offset > 1.0e12f)
        return 0;
    return std::int64_t(offset);
}

} // namespace TVX
