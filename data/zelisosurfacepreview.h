#pragma once
// A second, GPU-rendered view of a volume's image in iso-surface blend mode, in a
// constant bone colour and cropped like the volume; turned into a mesh on request.
class vtkColorTransferFunction;
class vtkLODProp3D;
class vtkOpenGLGPUVolumeRayCastMapper;
class vtkPiecewiseFunction;
class vtkPolyData;
class vtkVolumeMapper;
class vtkVolumeProperty;

namespace TVX {

class zelIsoSurfacePreview
{
public:
    zelIsoSurfacePreview() = default;
    ~zelIsoSurfacePreview();
    zelIsoSurfacePreview(const zelIsoSurfacePreview &) = delete;
    zelIsoSurfacePreview &operator=(const zelIsoSurfacePreview &) = delete;

    // Rebuilds the preview on the source mapper's image and cropping. The caller
    // adds the prop to its renderer. Null source does nothing.
    void build(vtkVolumeMapper *source, const double scalarRange[2], double isoValue);
    // The caller removes the prop from its renderer first. Harmless when repeated.
    void release();
    void setOpacity(int percent);
    // The iso-surface of the (cropped) image in world coordinates, a new mesh owned
    // by the caller; null unless visible and built, or when the surface is too small.
    vtkPolyData *extractSurface();

    bool visible = false;
    int lodId = -1;
    int dimensions[3] = {0, 0, 0};
    vtkLODProp3D *prop = nullptr;
    vtkVolumeProperty *property = nullptr;
    vtkOpenGLGPUVolumeRayCastMapper *mapper = nullptr;
    vtkColorTransferFunction *color = nullptr;
    vtkPiecewiseFunction *opacity = nullptr;
};

} // namespace TVX
