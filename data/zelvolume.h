#pragma once
// A loaded volume with everything that draws it: transfer function, property,
// one ray-cast mapper (GPU or CPU) in a level-of-detail prop, outlines, slice
// planes and widgets, cropping and the iso-surface preview; and the volume list.
#include "data/zelaxesplanes.h"
#include "data/zelboundingboxoutline.h"
#include "data/zelcorneroutline.h"
#include "data/zelisosurfacepreview.h"
#include "data/zeltransferfunction.h"
#include "data/zelvolumedata.h"

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkCellPicker;
class vtkFixedPointVolumeRayCastMapper;
class vtkImagePlaneWidget;
class vtkLODProp3D;
class vtkLookupTable;
class vtkOpenGLGPUVolumeRayCastMapper;
class vtkPlaneSource;
class vtkProperty;
class vtkRenderer;
class vtkResliceImageViewer;
class vtkVolumeMapper;
class vtkVolumeProperty;

namespace TVX {

// 0 CPU fixed-point ray casting, 1 GPU ray casting; other values build no mapper.
enum MapperType : int { FixedPointMapper = 0, GPUMapper = 1 };

// The three image-plane widgets of a volume (keys "x", "y", "z").
class zelSlicePlaneWidgets
{
public:
    zelSlicePlaneWidgets();
    ~zelSlicePlaneWidgets();
    zelSlicePlaneWidgets(const zelSlicePlaneWidgets &) = delete;
    zelSlicePlaneWidgets &operator=(const zelSlicePlaneWidgets &) = delete;

    vtkSmartPointer<vtkImagePlaneWidget> widgets[3];
    vtkSmartPointer<vtkProperty> textureProperty;
    vtkSmartPointer<vtkCellPicker> picker;
};

class zelVolume : public zelVolumeData
{
public:
    zelVolume(int id, std::string name, std::string path);
    ~zelVolume() override;

    void releaseRendering();
    void initVolumeProperty();
    // The caller removes the old prop from its renderer before and adds the new one after.
    void setMapperType(MapperType type);
    void updateOutline();
    void resetSlicePlanes();
    void setSlicePlanesOpacity(double opacity);

    void setScalarWindow(double lower, double upper);
    void applyLookupTable(vtkLookupTable *table, vtkResliceImageViewer *viewer = nullptr);
    // The viewer takes this volume's table, window and level; the slice-plane
    // widgets take the viewer's table.
    void showLookupTableIn(vtkResliceImageViewer *viewer);
    void setCropping(bool on);
    void setSlicePlane(int index, vtkPlaneSource *plane);
    void syncSlicePlane(int index);

    // GPU mapper when the type is 1, else the CPU mapper; may be null.
    vtkVolumeMapper *activeMapper() const;

    vtkSmartPointer<zelTransferFunction> transferFunction;
    vtkSmartPointer<vtkVolumeProperty> volumeProperty;
    vtkFixedPointVolumeRayCastMapper *cpuMapper = nullptr;
    vtkOpenGLGPUVolumeRayCastMapper *gpuMapper = nullptr;
    vtkLODProp3D *lodProp = nullptr;
    int lodId = -1;
    MapperType mapperType = GPUMapper;
    zelBoundingBoxOutline outline;
    zelCornerOutline cornerOutline;
    zelAxesPlanes slicePlanes;
    zelSlicePlaneWidgets planeWidgets;
    zelIsoSurfacePreview isoSurfacePreview;
    bool selected = true;
};

// Whether addVolume would take the record: a name, and an id no record holds.
bool canAddVolume(const std::vector<zelVolume *> &list, int id, const std::string &name);
// Null for an empty name or a taken id; otherwise a new volume owned by the list.
zelVolume *addVolume(std::vector<zelVolume *> &list, int id, std::string name, std::string path);
void deleteAllVolumes(std::vector<zelVolume *> &list);
void destroyVolumeList(std::vector<zelVolume *> &list);
zelVolume *firstSelectedVolume(const std::vector<zelVolume *> &list);
void setAllVolumesSelected(std::vector<zelVolume *> &list, bool selected);
// Takes every prop of the volume (its preview included) out of the renderer and
// releases its rendering; the caller deletes it.
void removeVolumeFromRenderer(vtkRenderer *renderer, zelVolume *volume);
void showIsoSurfacePreviews(std::vector<zelVolume *> &list, bool show, int isoValue, vtkRenderer *renderer);

} // namespace TVX
