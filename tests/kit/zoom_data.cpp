#include "kit/zoom_data.h"

#include "kit/sprite_writer.h"

namespace {

kit::SpriteImage Frame(uint32_t colour, int frame)
{
    kit::SpriteImage image(16, 16, 2, kit::Rgb555(2 * colour, 31 - 2 * colour, 4 * frame));
    if (frame == 0)
        for (int y = 6; y < 10; ++y)
            for (int x = 6; x < 10; ++x)
                image.At(x, y) = 0;
    return image;
}

} // namespace

uint32_t KitZoomSpriteColour(uint32_t colour)
{
    return kit::Rgb555(2 * colour, 31 - 2 * colour, 0);
}

std::vector<uint8_t> KitZoomSprite(uint32_t colour)
{
    return kit::SprFile(0x80,
        { kit::RawFrame(Frame(colour, 0), {}), kit::RawFrame(Frame(colour, 1), {}),
            kit::RawFrame(Frame(colour, 2), {}) });
}

std::string KitZoomScript(const std::string& table, bool failing)
{
    const std::string t = table;
    return "if zoomTrace == nil then zoomTrace = '' end\n" + t + " = {}\n" + "function " + t
        + ".Initialize() zoomTrace = zoomTrace .. 'Initialize " + t + ";'" + (failing ? " error('no') " : "")
        + " end\n" + "function " + t + ".UnInitialize() zoomTrace = zoomTrace .. 'UnInitialize " + t
        + ";' end\n" + "function " + t
        + ".Update(time) zoomTrace = zoomTrace .. 'Update ' .. time .. ';' end\n" + "function " + t
        + ".SpriteNotify(s, o, c) zoomTrace = zoomTrace .. 'Sprite ' .. s .. ' ' .. o .. ' ' .. c"
          " .. ';' end\n"
        + "function " + t + ".SoundNotify(s, l, e, c) zoomTrace = zoomTrace .. 'Sound ' .. s .. ';' end\n";
}
