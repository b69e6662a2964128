// Scene databases from any bytes: every section and record read as far as the
// bytes go, counts checked against what is left.
#include "scene3d/DbScene.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDbScene scene;
    scene.Load(data, size);
    return 0;
}
