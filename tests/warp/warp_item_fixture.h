// The panorama item on the DirectX stand-ins: an engine core whose display
// mode the test chooses, a back buffer of the display's size and format, a
// data folder for the ZU6 files, the log captured.
#pragma once

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "files/ReaderFiles.h"
#include "gfx2d/ImageConvert.h"
#include "kit/data_folder.h"
#include "kit/jpeg_writer.h"
#include "kit/quiet_sounds.h"
#include "kit/recording_device.h"
#include "kit/zu6_writer.h"
#include "log/Log.h"
#include "os/debugout.h"
#include "platform/DirectDrawWindow.h"
#include "warp/WarpItem.h"
#include "warp/WarpRenderer.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace warptest {

class TestCore : public CCore {
public:
    void SetDisplay(bool hardware, uint16_t width, uint16_t height, uint32_t formatId)
    {
        m_hardware = hardware;
        m_displayWidth = width;
        m_displayHeight = height;
        m_screenFormat = PixelFormatFromId(formatId);
    }
    // The switches asked of the core since the last look, and the load requests.
    void SetStateDecor(const char* decor, const char* scene, const char* view) override
    {
        CCore::SetStateDecor(decor, scene, view);
        m_switches.push_back(std::string("SetStateDecor ") + decor + " " + scene + " " + view);
    }
    std::vector<std::string> TakeSwitches()
    {
        std::vector<std::string> all = std::move(m_switches);
        m_switches.clear();
        if (m_loadAndSetActive)
            all.push_back("RequestLoadAndSet " + m_lsDecor + " " + m_lsScene + " " + m_lsView + " " + m_lsVideo
                + " " + m_lsFirstView);
        m_loadAndSetActive = false;
        return all;
    }
    std::vector<std::string> m_switches;
    // A new frame as the core begins it: the buttons latched, no cursor chosen yet.
    void BeginFrame()
    {
        m_cursorChosen = false;
        LatchMouseButtons();
    }
};

// A scene whose script handle the test sets.
class HandleScene : public CScene {
public:
    void SetHandle(uint32_t handle) { m_scriptHandle = handle; }
};

// A scene record of a class, with its description.
inline ITEM* SceneRecord(const char* name, const char* className, CItem::CreaterFn creater, void* description)
{
    auto* record = new ITEM;
    record->name = name;
    record->className = className;
    record->creater = creater;
    record->description = description;
    return record;
}

// A sound manager that counts its steps.
class CountingSounds : public kit::QuietSoundManager {
public:
    void Update(uint32_t) override { ++s_updates; }
    static inline int s_updates = 0;
};

class CountingSound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    CCoreSoundManager* NewSoundManager() override { return new CountingSounds; }
};

// A solid colour of 24 well apart: face f, quadrant q (0 top left, 1 top right, 2 bottom left, 3 bottom
// right).
inline void QuadrantColour(int face, int quadrant, uint8_t rgb[3])
{
    const int n = face * 4 + quadrant;
    rgb[0] = uint8_t(20 + 110 * (n % 3));
    rgb[1] = uint8_t(20 + 110 * ((n / 3) % 3));
    rgb[2] = uint8_t(20 + 110 * ((n / 9) % 3));
}

class WarpItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_root = std::string(tmp) + "/morvane-warp-item-" + std::to_string(getpid());
        std::filesystem::create_directories(m_root + "/CMN/CMN/Pano");
        SCoreNeighbours n;
        n.sound = &m_sound;
        CoreSetNeighbours(n);
        m_core = new TestCore;
        CCore::SetInstance(m_core);
        KitUseDataFolder(*m_core, m_root);
        SetReaderFileManager(&m_core->GetFileManager());
        ResetLog();
        SetLogSwitch(true);
        CItem::ResetLoaders();
        CWarpItem::ResetStatics();
        CountingSounds::s_updates = 0;
    }
    void TearDown() override
    {
        CWarpItem::ResetStatics();
        ReleaseBackBuffer();
        SetReaderFileManager(nullptr);
        CCore::SetInstance(nullptr);
        CoreSetNeighbours(SCoreNeighbours());
        CItem::ResetLoaders();
        SetLogSwitch(false);
        ResetLog();
        std::filesystem::remove_all(m_root);
    }

    // The display: mode, size and format of the core, and a back buffer like it.
    void Display(bool hardware, uint16_t width, uint16_t height, uint32_t formatId)
    {
        m_core->SetDisplay(hardware, width, height, formatId);
        MakeBackBuffer(width, height, formatId);
    }
    void MakeBackBuffer(uint32_t width, uint32_t height, uint32_t formatId)
    {
        ReleaseBackBuffer();
        const CPixelFormat f = PixelFormatFromId(formatId);
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddpfPixelFormat = dxstandin::RgbFormat(f.bpp, f.rMask, f.gMask, f.bMask, 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        ASSERT_EQ(g_DirectDraw->CreateSurface(&d, &m_back, nullptr), DD_OK);
        g_BackBuffer.InitializeFromSurface(m_back);
    }
    void ReleaseBackBuffer()
    {
        g_BackBuffer.Release();
        DXRelease(m_back);
    }

    // The file entry that holds each cube face in the layouts with face entries.
    static constexpr size_t kFileEntry[6] = { 2, 0, 5, 1, 3, 4 };

    // Six faces of `size` pixels, face i in four solid quadrants; the red, green,
    // blue pixels of each face in `rgb` when asked.
    std::string WriteQuadrantPanorama(
        const char* name, uint16_t size, std::array<std::vector<uint8_t>, 6>* rgb = nullptr)
    {
        std::array<KitZu6Face, 6> faces;
        for (int f = 0; f < 6; ++f) {
            std::vector<uint8_t> pixels(size_t(size) * size * 3);
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                    QuadrantColour(
                        f, (x >= size / 2u) + 2 * (y >= size / 2u), &pixels[(size_t(y) * size + x) * 3]);
            faces[kFileEntry[f]].jpeg = KitEncodeJpeg(pixels.data(), size, size, 3, 95);
            if (rgb)
                (*rgb)[size_t(f)] = pixels;
        }
        return WriteFile(name, KitWriteZu6(0x20000, size, size, faces));
    }
    // The kit's picture panorama (each face a smooth picture of its own).
    std::string WritePicturePanorama(const char* name, uint32_t size)
    {
        return WriteFile(name, KitMakeZu6(0x20000, size, false).file);
    }
    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(m_root + "/CMN/CMN/Pano/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return std::string("Pano\\") + name;
    }
    // A file handle on bytes written into the data folder.
    int OpenBytes(const std::vector<uint8_t>& bytes)
    {
        std::string path = WriteFile("body.bin", bytes);
        int handle = 0;
        EXPECT_TRUE(m_core->GetFileManager().Open(&handle, path.c_str(), "rb"));
        return handle;
    }

    kit::RecordingDevice m_device { 640, 480, 16 };
    CountingSound m_sound;
    TestCore* m_core = nullptr;
    IDirectDrawSurface4* m_back = nullptr;
    std::string m_root;
    COsDebugCapture m_log;
};

} // namespace warptest
