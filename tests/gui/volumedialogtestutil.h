/*
 * Builds a real main window, puts images straight into its volume list, and copies a volume's
 * voxels and geometry out as plain values that can be compared. Window::addVolume skips the file
 * import and sets the selection itself, so the list and the selection are exactly what the caller
 * asked for. The free functions read the volume's own image, not the one handed in. Snapshot
 * gathers those copies, so one taken before an action can be compared with one taken after it.
 */
#pragma once
// A real main window with volumes put into its volume view, for the panels that
// act on the selected volumes.
#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelsliceviewsmanager.h"
#include "ushortimage.h"
#include "views/zelvolumewindow.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

using qvtest::ushortImage;

// Zero everywhere but one voxel.
inline vtkSmartPointer<vtkImageData> brightVoxelImage(int nx, int ny, int nz, std::array<int, 3> at,
                                                      std::array<double, 3> spacing = {1, 1, 1})
{
    return ushortImage(
        nx, ny, nz, [at](int i, int j, int k) { return i == at[0] && j == at[1] && k == at[2] ? 1000 : 0; },
        spacing);
}

struct Window
{
    TVX::zelMainWindow window;

    Window()
    {
        window.resize(1600, 900);
        // Drops whatever start-up left in the status bar, so the first message read comes from the
        // caller's own action.
        window.statusBar()->clearMessage();
    }
    TVX::zelVolumeWindow *view() const { return window.layoutManager->volumeWindow; }

    // A volume of the list holding the image (rescaled to 0..65535 on the way in).
    TVX::zelVolume *addVolume(vtkImageData *image, bool selected = true)
    {
        // Taking the id advances the window's counter, so two volumes added here share neither id
        // nor name.
        const int id = window.nextVolumeId++;
        TVX::zelVolume *volume = TVX::addVolume(view()->volumeList, id, "volume" + std::to_string(id), "");
        volume->setImageData(image);
        view()->addVolume(volume);
        // Set last, so the requested flag stands whatever adding the volume to the view did to it.
        volume->selected = selected;
        return volume;
    }

    QString message() const { return window.statusBar()->currentMessage(); }
    void clearMessage() { window.statusBar()->clearMessage(); }
};

inline std::vector<unsigned short> voxels(const TVX::zelVolume *volume)
{
    vtkImageData *image = volume->image;
    // The scalars are read as unsigned short without a type check, one value per point.
    const auto *p = static_cast<const unsigned short *>(image->GetScalarPointer());
    return std::vector<unsigned short>(p, p + image->GetNumberOfPoints());
}

inline std::array<double, 3> origin(const TVX::zelVolume *volume)
{
    std::array<double, 3> o;
    volume->image->GetOrigin(o.data());
    return o;
}

inline std::array<double, 3> spacing(const TVX::zelVolume *volume)
{
    std::array<double, 3> s;
    volume->image->GetSpacing(s.data());
    return s;
}

inline std::array<int, 3> dimensions(const TVX::zelVolume *volume)
{
    std::array<int, 3> d;
    volume->image->GetDimensions(d.data());
    return d;
}

// Index of the brightest voxel and its value.
inline std::pair<std::array<int, 3>, int> brightest(const TVX::zelVolume *volume)
{
    const std::array<int, 3> d = dimensions(volume);
    const std::vector<unsigned short> v = voxels(volume);
    // Voxel 0 is the first candidate, so the image must not be empty; among equal values the
    // lowest index wins.
    std::int64_t best = 0;
    for (std::int64_t i = 1; i < std::int64_t(v.size()); ++i)
        if (v[i] > v[best])
            best = i;
    // The x index runs fastest: with dimensions 4, 3, 2, index 17 gives i = 17 % 4 = 1, j = 4 % 3
    // = 1, k = 17 / 12 = 1.
    const int i = int(best % d[0]), j = int(best / d[0] % d[1]), k = int(best / (std::int64_t(d[0]) * d[1]));
    return {{i, j, k}, v[best]};
}

// The entry reached through the submenus' texts, or null.
inline QAction *menuEntry(QMenu *menu, const QStringList &path)
{
    for (int depth = 0; menu && depth < path.size(); ++depth) {
        QAction *found = nullptr;
        // The scan does not stop at a match, so of several entries with the same text the last one
        // is returned.
        for (QAction *action : menu->actions())
            if (action->text() == path[depth])
                found = action;
        if (!found || depth == path.size() - 1)
            return found;
        menu = found->menu();
    }
    return nullptr;
}

// Geometry and voxels, to show that a volume was left alone.
struct Snapshot
{
    std::vector<unsigned short> voxels;
    std::array<double, 3> origin, spacing;
    std::array<int, 3> dimensions;

    // The functions are qualified because the members of the same names hide them here.
    explicit Snapshot(const TVX::zelVolume *volume)
        : voxels(dialogtest::voxels(volume)), origin(dialogtest::origin(volume)),
          spacing(dialogtest::spacing(volume)), dimensions(dialogtest::dimensions(volume))
    {
    }
    bool operator==(const Snapshot &o) const
    {
        return voxels == o.voxels && origin == o.origin && spacing == o.spacing && dimensions == o.dimensions;
    }
};

} // namespace dialogtest
