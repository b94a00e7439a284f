#pragma once
// The "Volume" view: owns the loaded volumes and the rendering options given
// to each volume put into it.
#include "views/zelrenderingwindow.h"

#include <vector>

namespace TVX {

class zelSurface;
class zelVolume;

class zelVolumeWindow : public zelRenderingWindow
{
public:
    explicit zelVolumeWindow(QWidget *parent = nullptr);
    // Deletes every volume; the surfaces belong to their commands.
    ~zelVolumeWindow() override;

    // Puts a volume that is already in volumeList on screen; null does nothing.
    void addVolume(zelVolume *volume);
    void addVolumeProps(zelVolume *volume);
    // The view box takes the union of the volumes' images (±100 without any).
    void fitBoundingBoxToVolumes();

    void updateFollowerCameras() override;

    std::vector<zelVolume *> volumeList;
    std::vector<zelSurface *> volumeSurfaceList;
    int useGPURendering = 1;
    int blendMode = 0;
    double slicePlanesOpacity = 1.0;
    double resampleFactorX = 1.0;
    double resampleFactorY = 1.0;
    double resampleFactorZ = 1.0;
};

} // namespace TVX
