// The sprite library started as the engine core starts it: a data folder read
// through a file manager, the screen's pixel format and, for the hardware path,
// cameras, scratch textures, the 3D world's batch and renderer, all through the
// library's host record. Used with a kit::RecordingDevice alive.
#pragma once

#include "files/FileManager.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/Texture.h"
#include "gfx2d/sprlib/SprDll.h"
#include "kit/archive_writer.h"
#include "kit/sprite_writer.h"
#include "math3d/Camera.h"
#include "os/cpu.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace kit {

class SpriteHost {
public:
    explicit SpriteHost(uint32_t screenBits = 16)
    {
        m_cpu.SetVendor("GenuineIntel");
        m_cpu.SetSignature(0x0600, 1u << 23);
        m_previousCpu = OsSetCpuOverride(&m_cpu);
        UnloadSprDll();
        SprDllSetModules(nullptr);
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        files.SetCoreSeam(dev);
        files.SetBasePath((m_temp.Path() + "/").c_str());
        files.LoadInstallList(nullptr);
        s_self = this;
        screen = PixelFormatFromId(screenBits == 32 ? PFID_X8R8G8B8 : PFID_R5G6B5);
        display = screen;
        SSprLibHost host;
        host.screenFormat = [] { return s_self->screen; };
        host.fileManager = &files;
        host.hardware = [] { return s_self->hardware; };
        host.screenSize = [](uint32_t* w, uint32_t* h) {
            *w = s_self->width;
            *h = s_self->height;
        };
        host.displayFormat = [] { return s_self->display; };
        host.displayCamera = [] { return &s_self->displayCamera; };
        host.interfaceCamera = [] { return &s_self->interfaceCamera; };
        host.spriteTexture = [](uint32_t size) { return s_self->Texture(size); };
        SetSprLibHost(host);
        EXPECT_TRUE(InitializeSprLib());
        SetCamera(displayCamera, 640, 480);
        SetCamera(interfaceCamera, 640, 480);
    }
    ~SpriteHost()
    {
        textures.clear();
        UnInitializeSprLib();
        SetSprLibHost(SSprLibHost {});
        UnloadSprDll();
        SprDllSetModules(nullptr);
        OsSetCpuOverride(m_previousCpu);
        s_self = nullptr;
    }
    SpriteHost(const SpriteHost&) = delete;
    SpriteHost& operator=(const SpriteHost&) = delete;

    static void SetCamera(C3DCamera& camera, int32_t w, int32_t h)
    {
        camera.SetFieldOfView(camera.m_FieldOfView, w, h, 4, 3);
        camera.SetViewport(CScreenRect(0, 0, w - 1, h - 1));
    }
    // A data file under the common folder.
    void Add(const std::string& name, const Bytes& data) { WriteHostFile(m_temp.Make("CMN/CMN/" + name), data); }
    // The scratch texture of a side, made on first use in the texture format of
    // the screen mode (a8r8g8b8 or a4r4g4b4).
    CTexture* Texture(uint32_t size)
    {
        requested.push_back(size);
        auto& t = textures[size];
        if (!t) {
            t = std::make_unique<CTexture>();
            t->Initialize(size, size, PixelFormatFromId(screen.bpp == 32 ? PFID_A8R8G8B8 : PFID_A4R4G4B4), 0x11);
        }
        return t.get();
    }

    CFileManager files;
    CPixelFormat screen, display;
    bool hardware = false;
    uint32_t width = 640, height = 480;
    C3DCamera displayCamera, interfaceCamera;
    std::map<uint32_t, std::unique_ptr<CTexture>> textures;
    std::vector<uint32_t> requested; // the texture sides asked for, in order

private:
    inline static SpriteHost* s_self = nullptr;
    TempFolder m_temp;
    OsCpuOverride m_cpu;
    const OsCpuOverride* m_previousCpu = nullptr;
};

} // namespace kit
