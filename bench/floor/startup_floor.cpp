// The start-up floor: the least a program linked with the engine's shared
// libraries does to open what the engine opens before its first frame, run the
// same way bench/startup.sh runs the engine (headless). It opens SDL's video on
// the dummy driver, OpenAL's default device with a context made current,
// fontconfig's configuration and font list with one choice of the engine's face
// opened by FreeType, then closes them all and ends. bench/startup.sh times it
// beside the engine; with -v it prints the time of each step on stderr.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL2/SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_verbose = false;
std::chrono::steady_clock::time_point g_last = std::chrono::steady_clock::now();

void Step(const char* name)
{
    auto now = std::chrono::steady_clock::now();
    if (g_verbose)
        std::fprintf(stderr, "floor: %-10s %6.2f ms\n", name,
            std::chrono::duration<double, std::milli>(now - g_last).count());
    g_last = now;
}

} // namespace

int main(int argc, char** argv)
{
    g_verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    // Headless, the engine gives OpenAL its null back end unless told otherwise.
    if (!std::getenv("ALSOFT_DRIVERS") && !std::getenv("ALSOFT_CONF"))
        setenv("ALSOFT_DRIVERS", "null", 0);
    Step("loaded");

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: SDL video: %s\n", SDL_GetError());
        return 1;
    }
    Step("sdl");

    // No output device: the engine mixes into a loopback device instead.
    ALCdevice* device = alcOpenDevice(nullptr);
    bool loopback = !device;
    if (loopback) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        device = open ? open(nullptr) : nullptr;
    }
    ALCcontext* context = nullptr;
    if (device) {
        ALCint loopbackAttrs[] = { ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                   ALC_FREQUENCY, 44100, 0 };
        context = alcCreateContext(device, loopback ? loopbackAttrs : nullptr);
        if (context)
            alcMakeContextCurrent(context);
    }
    Step("openal");

    int opened = 0;
    FT_Library freetype = nullptr;
    if (FcInit() == FcTrue && FT_Init_FreeType(&freetype) == 0) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* path = nullptr;
            FT_Face face = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path
                && FT_New_Face(freetype, reinterpret_cast<const char*>(path), 0, &face) == 0) {
                opened = FT_Set_Pixel_Sizes(face, 0, 16) == 0;
                FT_Done_Face(face);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    Step("fontconfig");

    if (freetype)
        FT_Done_FreeType(freetype);
    if (context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    if (device)
        alcCloseDevice(device);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    Step("closed");
    if (g_verbose)
        std::fprintf(stderr, "floor: sound device %s, font %s\n",
            !device ? "missing" : loopback ? "loopback" : "opened",
            opened ? "opened" : "missing");
    return 0;
}
