// Scene databases from any bytes: every section and record read as far as the
// bytes go, counts checked against what is left and the file's budget. What
// reads is written again and must read back the same, then it is upgraded
// (meshes' tables, spline tangents, flattened) and dumped as text.
#include "os/bytes.h"
#include "scene3d/DbScene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDbScene scene;
    if (!scene.Load(data, size))
        return 0;
    std::vector<uint8_t> written;
    CByteWriter out(written);
    if (!scene.Write(out))
        std::abort();
    CDbScene again;
    if (!again.Load(written.data(), written.size()))
        std::abort();
    std::vector<uint8_t> rewritten;
    CByteWriter out2(rewritten);
    again.Write(out2);
    if (rewritten != written)
        std::abort();
    again.Upgrade(DB_UPGRADE_FLATTEN);
    std::ostringstream text;
    text << again;
    return 0;
}
