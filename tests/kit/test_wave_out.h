// The wave output stand-in's test device for the life of the object: nothing
// plays until the test hands buffers back (waveoutstandin::ReturnBuffers). The
// stand-ins' failures and counts start afresh and are forgotten after.
#pragma once

#include "os/dxstandin.h"
#include "os/waveoutstandin.h"

namespace kit {

class UseTestWaveOut {
public:
    UseTestWaveOut()
    {
        dxstandin::Reset();
        waveoutstandin::Reset();
        waveoutstandin::GetMachine().output = waveoutstandin::Output::Test;
    }
    ~UseTestWaveOut()
    {
        waveoutstandin::Reset();
        dxstandin::Reset();
    }
    UseTestWaveOut(const UseTestWaveOut&) = delete;
    UseTestWaveOut& operator=(const UseTestWaveOut&) = delete;
};

} // namespace kit
