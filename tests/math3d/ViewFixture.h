// A fixture with a fresh world root and a 640 x 480 view camera, and a cube view.
#pragma once

#include "math3d/Camera.h"
#include "math3d/CubeView.h"

#include <gtest/gtest.h>

class ViewFixture : public testing::Test {
protected:
    void SetUp() override
    {
        C3DFrame::ResetWorld();
        view.SetCenter(320.0f, 240.0f);
        view.SetViewport(CScreenRect(0, 0, 639, 479));
    }
    C3DCamera view;
    CCubeView cube { 768 };
};
