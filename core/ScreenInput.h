// What screens opening and closing leave on the core's mouse latch: the buttons
// held over from before the screen now shown (read as up until they are let go,
// so that neither their being down nor their release reaches that screen), what
// the screens saw at the last latch, the left button's gesture and the book the
// gestures share (core/Gesture.h), and the last closed screen's name.
// Program-wide, as the core is; a core made anew starts it afresh.
#pragma once

#include "core/Core.h"
#include "core/Gesture.h"

#include <string>

struct SScreenInput {
    CCore::SMouseLatch heldOver;
    CCore::SMouseLatch seen;
    CPressGesture left;
    SGestureBook book;
    std::string closedScreen;
};

SScreenInput& ScreenInput();
// Back to the state of a core that no screen has touched.
void ResetScreenInput();
// A screen opened or closed: the buttons down in `raw` (the core's last latch of
// the input) are held over. The caller then clears the core's latch.
void HoldButtonsOver(const CCore::SMouseLatch& raw);
