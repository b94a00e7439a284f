#pragma once
// Small volumes for the rendered-volume tests.
#include "data/zelvolume.h"
#include "ushortimage.h"

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <functional>

namespace voltest {

// An unsigned-short n^3 image, spacing (1, 1, 1), filled by f(x, y, z).
inline vtkSmartPointer<vtkImageData> image(int n, const std::function<double(int, int, int)> &f,
                                           double spacing = 1.0, double origin = 0.0)
{
    return qvtest::ushortImage(
        n, n, n, [&f](int x, int y, int z) { return int(std::lround(f(x, y, z))); }, {spacing, spacing, spacing},
        {origin, origin, origin});
}

// A ball of value 65535 fading to 0 around the centre of an n^3 grid.
inline vtkSmartPointer<vtkImageData> ball(int n, double radius)
{
    const double c = (n - 1) / 2.0;
    return image(n, [=](int x, int y, int z) {
        const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
        return 65535.0 * std::clamp(1.0 - (r - radius + 2) / 4, 0.0, 1.0);
    });
}

// A volume with its image and rendering built as the volume view builds it.
inline TVX::zelVolume *renderedVolume(std::vector<TVX::zelVolume *> &list, int id, vtkImageData *img,
                                      TVX::MapperType type = TVX::GPUMapper)
{
    TVX::zelVolume *v = TVX::addVolume(list, id, "v" + std::to_string(id), "");
    v->setImageData(img);
    v->initVolumeProperty();
    v->setMapperType(type);
    v->updateOutline();
    v->resetSlicePlanes();
    return v;
}

} // namespace voltest
