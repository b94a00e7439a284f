#pragma once
// A camera's position, focal point, view-up and parallel scale, compared within a tolerance.
#include <vtkCamera.h>

#include <gtest/gtest.h>

namespace qvtest {

struct CameraState
{
    double p[3], f[3], up[3], scale;
    explicit CameraState(vtkCamera *c)
    {
        c->GetPosition(p);
        c->GetFocalPoint(f);
        c->GetViewUp(up);
        scale = c->GetParallelScale();
    }
    void expectNear(const CameraState &o, double tolerance = 1e-9) const
    {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i], o.p[i], tolerance) << "position " << i;
            EXPECT_NEAR(f[i], o.f[i], tolerance) << "focal point " << i;
            EXPECT_NEAR(up[i], o.up[i], tolerance) << "view-up " << i;
        }
        EXPECT_NEAR(scale, o.scale, tolerance) << "parallel scale";
    }
};

} // namespace qvtest
