// How display events reach the stand-ins that use them: the message queue and
// the input devices. Called by os/window.cpp and os/user.cpp only.
#pragma once

#include "os/window.h"

// The message queue: key and mouse messages, activation, closing, painting.
void OsUserHandleEvent(const OsEvent& event);
// The input devices: buffered key data and mouse state.
void OsInputHandleEvent(const OsEvent& event);
// The application gained or lost the foreground: devices acquired for the
// foreground only are lost with it.
void OsInputForegroundChanged(bool active);
