// The sprite library set up for one screen mode, destinations to draw into, and
// sprite files loaded from memory.
#pragma once

#include "gfx2d/SprFile.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/sprlib/SprDll.h"
#include "kit/sprite_writer.h"
#include "os/cpu.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

inline SprScreenMode SprMode565()
{
    return { 0, 11, 3, 5, 2, 0, 3 };
}
inline SprScreenMode SprMode555()
{
    return { 1, 10, 3, 5, 3, 0, 3 };
}
inline SprScreenMode SprMode32()
{
    return { 2, 16, 0, 8, 0, 0, 0 };
}

// A family-6 processor with MMX (class 5, "spr_p6.dll").
struct SSprCpu {
    OsCpuOverride cpu;
    const OsCpuOverride* previous;
    explicit SSprCpu(uint32_t signature = 0x0600, uint32_t features = 1u << 23)
    {
        cpu.SetVendor("GenuineIntel");
        cpu.SetSignature(signature, features);
        previous = OsSetCpuOverride(&cpu);
    }
    ~SSprCpu() { OsSetCpuOverride(previous); }
};

// A destination of w x h pixels of the mode's size, filled with one value.
struct SCanvas {
    int width, height, bytes;
    std::vector<uint8_t> memory;
    SCanvas(int w, int h, const SprScreenMode& mode, uint32_t fill = 0)
        : width(w)
        , height(h)
        , bytes(mode.mode == 2 ? 4 : 2)
        , memory(size_t(w) * h * bytes)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    uint32_t Get(int x, int y) const
    {
        uint32_t v = 0;
        memcpy(&v, memory.data() + (size_t(y) * width + x) * bytes, bytes);
        return v;
    }
    void Set(int x, int y, uint32_t v) { memcpy(memory.data() + (size_t(y) * width + x) * bytes, &v, bytes); }
    SprDest Dest() { return { memory.data(), width, 0, height, 0, width }; }
    SprDest Box(int top, int bottom, int left, int right)
    {
        return { memory.data(), width, top, bottom, left, right };
    }
};

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override
    {
        UnloadSprDll();
        SprDllSetModules(nullptr);
    }
    void ResetLibrary()
    {
        UnloadSprDll();
        SprDllSetModules(nullptr);
    }
    void Init(const SprScreenMode& mode)
    {
        m_mode = mode;
        ASSERT_EQ(Spr_Init(SPR_LIB_MAGIC, &mode, nullptr), SPR_OK);
        m_files.Install();
    }
    // Loads a file's bytes into a block (the file's size, as the sprite object allocates).
    uint32_t Load(const kit::Bytes& file, std::vector<uint8_t>& block, bool spw = false)
    {
        std::string name = "file" + std::to_string(m_fileCount++) + (spw ? ".spw" : ".spr");
        m_files.Add(name, file);
        block.assign(file.size() + 8, 0);
        return spw ? Spw_Load(name.c_str(), block.data()) : Spr_Load(name.c_str(), block.data());
    }
    std::vector<uint8_t> Loaded(const kit::Bytes& file, bool spw = false)
    {
        std::vector<uint8_t> block;
        EXPECT_EQ(Load(file, block, spw), SPR_OK);
        return block;
    }

    SSprCpu m_cpu;
    SprScreenMode m_mode {};
    kit::MemorySpriteFiles m_files;
    int m_fileCount = 0;
};

// The documented blend: weight round(level x 32 / 31) of 32 per channel field.
inline uint32_t ExpectedBlend(uint32_t s, uint32_t d, int level, uint32_t maskRB, uint32_t maskG)
{
    uint32_t w = uint32_t((level * 32 + 15) / 31);
    return ((((s & maskRB) * w + (d & maskRB) * (32 - w)) >> 5) & maskRB)
        | ((((s & maskG) * w + (d & maskG) * (32 - w)) >> 5) & maskG);
}
constexpr uint32_t MASK565_RB = 0xf81f, MASK565_G = 0x07e0;
constexpr uint32_t MASK32_RB = 0xff00ff, MASK32_G = 0x00ff00;

inline uint32_t To565(uint32_t r5, uint32_t g5, uint32_t b5)
{
    return r5 << 11 | ((g5 << 1) | (g5 >> 4)) << 5 | b5;
}
