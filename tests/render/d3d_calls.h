// The device calls of the Direct3D material set-up, as short readable lines:
// "ALPHABLENDENABLE=1" for a render state, "0:COLOROP=4" for a state of a
// texture stage, "TEXTURE" for the texture of stage 0, the call's name for
// any other.
#pragma once

#include "kit/recording_device.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace d3dcalls {

inline std::string Line(const D3DCALLRECORD& c)
{
    static const std::map<DWORD, const char*> render = {
        { D3DRENDERSTATE_ZENABLE, "ZENABLE" },
        { D3DRENDERSTATE_ZWRITEENABLE, "ZWRITEENABLE" },
        { D3DRENDERSTATE_ALPHATESTENABLE, "ALPHATESTENABLE" },
        { D3DRENDERSTATE_SRCBLEND, "SRCBLEND" },
        { D3DRENDERSTATE_DESTBLEND, "DESTBLEND" },
        { D3DRENDERSTATE_ALPHAREF, "ALPHAREF" },
        { D3DRENDERSTATE_ALPHAFUNC, "ALPHAFUNC" },
        { D3DRENDERSTATE_ALPHABLENDENABLE, "ALPHABLENDENABLE" },
        { D3DRENDERSTATE_TEXTUREFACTOR, "TEXTUREFACTOR" },
    };
    static const std::map<DWORD, const char*> stage = {
        { D3DTSS_COLOROP, "COLOROP" },
        { D3DTSS_COLORARG1, "COLORARG1" },
        { D3DTSS_COLORARG2, "COLORARG2" },
        { D3DTSS_ALPHAOP, "ALPHAOP" },
        { D3DTSS_ALPHAARG1, "ALPHAARG1" },
        { D3DTSS_ALPHAARG2, "ALPHAARG2" },
    };
    char text[64];
    if (c.name == "SetRenderState" && c.args.size() == 2) {
        auto it = render.find(c.args[0]);
        const std::string name = it != render.end() ? it->second : "RS" + std::to_string(c.args[0]);
        if (c.args[0] == D3DRENDERSTATE_TEXTUREFACTOR)
            std::snprintf(text, sizeof text, "%s=0x%08X", name.c_str(), unsigned(c.args[1]));
        else
            std::snprintf(text, sizeof text, "%s=%u", name.c_str(), unsigned(c.args[1]));
        return text;
    }
    if (c.name == "SetTextureStageState" && c.args.size() == 3) {
        auto it = stage.find(c.args[1]);
        const std::string name = it != stage.end() ? it->second : "TSS" + std::to_string(c.args[1]);
        std::snprintf(text, sizeof text, "%u:%s=%u", unsigned(c.args[0]), name.c_str(), unsigned(c.args[2]));
        return text;
    }
    if (c.name == "SetTexture")
        return "TEXTURE";
    return c.name;
}

// Every call recorded since the last ClearCalls, as lines.
inline std::vector<std::string> Lines(const kit::RecordingDevice& device)
{
    std::vector<std::string> lines;
    for (const D3DCALLRECORD& c : device.Calls())
        lines.push_back(Line(c));
    return lines;
}

} // namespace d3dcalls
