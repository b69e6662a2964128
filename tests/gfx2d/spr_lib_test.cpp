#include "files/FileManager.h"
#include "gfx2d/ProcessorClass.h"
#include "gfx2d/SprCallbacks.h"
#include "kit/archive_writer.h"
#include "log/Log.h"
#include "os/debugout.h"
#include "sprite_fixture.h"

#include <string>

namespace {

// ---- processor class ----

struct SClassCase {
    int alignmentToggles;
    bool hasCpuid;
    uint32_t family;
    bool mmx;
    int32_t cpuClass;
    const char* name;
    const char* library;
};

class SprCpuClassTest : public SpriteTest, public ::testing::WithParamInterface<SClassCase> { };

// The library each Spr_Init loads and the processor name it hands over.
std::string g_loadedBy;
std::string g_cpuName;
int8_t RecordingInit(const char* name, const SprScreenMode*, SprAllocator)
{
    g_cpuName = name;
    return 0;
}

std::vector<SprDllExport> ExportsWith(const char* replace, void* address, const char* drop = nullptr)
{
    std::vector<SprDllExport> out;
    for (const SprDllExport* e = g_sprBlitterExports; e->name; ++e) {
        if (drop && strcmp(e->name, drop) == 0)
            continue;
        out.push_back({ e->name, replace && strcmp(e->name, replace) == 0 ? address : e->address });
    }
    out.push_back({ nullptr, nullptr });
    return out;
}

TEST_P(SprCpuClassTest, ClassNameAndLibrary)
{
    const SClassCase& c = GetParam();
    OsCpuOverride cpu;
    cpu.hasCpuid = c.hasCpuid;
    cpu.SetVendor("GenuineIntel");
    cpu.SetSignature(c.family << 8, c.mmx ? 1u << 23 : 0);
    const OsCpuOverride* previous = OsSetCpuOverride(&cpu);
    SprSetAlignmentCheckOverride(c.alignmentToggles);

    EXPECT_EQ(GetCpuClass(), c.cpuClass);

    std::vector<SprDllExport> exports = ExportsWith("SprDll_Init", reinterpret_cast<void*>(&RecordingInit));
    SprDllModule p5 { "spr_p5.dll", exports.data() }, p6 { "SPR_P6.DLL", exports.data() };
    const SprDllModule* onlyP5[] = { &p5, nullptr };
    const SprDllModule* onlyP6[] = { &p6, nullptr };
    SprDllSetModules(std::string(c.library) == "spr_p5.dll" ? onlyP5 : onlyP6);
    SprScreenMode mode = SprMode565();
    g_cpuName.clear();
    EXPECT_EQ(Spr_Init(SPR_LIB_MAGIC, &mode, nullptr), SPR_OK);
    EXPECT_EQ(g_cpuName, c.name);

    SprSetAlignmentCheckOverride(-1);
    OsSetCpuOverride(previous);
}

INSTANTIATE_TEST_SUITE_P(Classes, SprCpuClassTest,
    ::testing::Values(SClassCase { 0, true, 6, true, 0, "i386", "spr_p5.dll" },
        SClassCase { 1, false, 6, true, 1, "i486", "spr_p5.dll" },
        SClassCase { 1, true, 4, false, 1, "i486", "spr_p5.dll" },
        SClassCase { 1, true, 5, false, 2, "Pentium", "spr_p5.dll" },
        SClassCase { 1, true, 5, true, 3, "PentiumMMX", "spr_p5.dll" },
        SClassCase { 1, true, 6, false, 4, "PentiumPro", "spr_p6.dll" },
        SClassCase { 1, true, 6, true, 5, "PentiumII", "spr_p6.dll" },
        SClassCase { 1, true, 15, false, 5, "PentiumII", "spr_p6.dll" },
        SClassCase { 1, true, 15, true, 6, "Pentium4", "spr_p6.dll" },
        SClassCase { 1, true, 7, true, -1, "i386", "spr_p5.dll" }));

TEST(SprCounters, StopLeavesTheElapsedTicks)
{
    Spr_StartCounter(0);
    uint64_t start = Spr_GetCounter(0);
    Spr_StopCounter(0);
    EXPECT_LT(Spr_GetCounter(0), start);
    Spr_StartCounter(SPR_COUNTER_SLOTS); // outside the table: ignored
}

// ---- initialisation and status ----

TEST_F(SpriteTest, WrongMagicLoadsNothing)
{
    SprScreenMode mode = SprMode565();
    EXPECT_EQ(Spr_Init(12599, &mode, nullptr), SPR_ERR_VERSION);
    uint8_t block[64] = {};
    EXPECT_EQ(Spr_GetNb(block), 0);
    EXPECT_EQ(Spr_Aff(block, nullptr, 0, 0, 0), SPR_ERR_TYPE);
}

TEST_F(SpriteTest, ThirtyTwoBitsWithoutMmxIsRefused)
{
    SSprCpu noMmx(0x0600, 0);
    SprScreenMode mode = SprMode32();
    EXPECT_EQ(Spr_Init(SPR_LIB_MAGIC, &mode, nullptr), SPR_ERR_MMX);
    mode = SprMode565();
    EXPECT_EQ(Spr_Init(SPR_LIB_MAGIC, &mode, nullptr), SPR_OK);
}

TEST_F(SpriteTest, MissingLibraryNamesItInTheErrorText)
{
    const SprDllModule* none[] = { nullptr };
    SprDllSetModules(none);
    SprScreenMode mode = SprMode565();
    EXPECT_EQ(Spr_Init(SPR_LIB_MAGIC, &mode, nullptr), SPR_ERR_DLL);
    char text[SPR_ERROR_TEXT_SIZE];
    Spr_GetErrorText(SPR_ERR_DLL, text);
    EXPECT_STREQ(text, "DLL spr_p6.dll non trouv\xe9 ");
}

TEST_F(SpriteTest, MissingEntryUnloadsAndNamesItsLabel)
{
    struct SCase {
        const char* exportName;
        const char* label;
    };
    for (SCase c : { SCase { "AFF_SPRTRS", "Spr_AffTrs" }, SCase { "SprDll_Free", "SprDll_Free" },
             SCase { "AFF_SPWC", "Spwc_Aff" }, SCase { "GET_SPWTZ", "Spw_zonetexture" } }) {
        std::vector<SprDllExport> exports = ExportsWith(nullptr, nullptr, c.exportName);
        SprDllModule p6 { "spr_p6.dll", exports.data() };
        const SprDllModule* modules[] = { &p6, nullptr };
        SprDllSetModules(modules);
        EXPECT_EQ(LoadSprDll("spr_p6.dll"), SPR_ERR_LABEL);
        char text[SPR_ERROR_TEXT_SIZE];
        Spr_GetErrorText(SPR_ERR_LABEL, text);
        EXPECT_EQ(std::string(text), std::string("Label ") + c.label + " dans DLL non trouv\xe9 ");
        uint8_t block[64] = {};
        EXPECT_EQ(Spr_AffTrs(block, nullptr, 0, 0, 0, 3), SPR_ERR_TYPE);
        EXPECT_EQ(Spr_GetNb(block), 0);
    }
}

TEST_F(SpriteTest, ErrorTexts)
{
    const char* expected[] = { "Rien a signaler", nullptr, nullptr, "x.spr non trouv\xe9 ", "Fichier non SPR",
        "Type de sprite non g\xe9r\xe9", "Parametres non valides", "Erreur allocation m\xe9moire",
        "Mauvaise version de librairie!", "MMX non D\xe9tect\xe9" };
    SprSetErrorName("x.spr");
    for (uint32_t code = 0; code < 10; ++code) {
        if (!expected[code])
            continue;
        char text[SPR_ERROR_TEXT_SIZE] = {};
        Spr_GetErrorText(code, text);
        EXPECT_STREQ(text, expected[code]) << code;
    }
    char text[SPR_ERROR_TEXT_SIZE] = "unchanged";
    Spr_GetErrorText(10, text);
    EXPECT_STREQ(text, "unchanged");
    Spr_GetErrorText(0, nullptr);
}

uintptr_t OpenA(const char*, void*)
{
    return 1;
}
uint32_t ReadA(uintptr_t, void*, uint32_t, void*)
{
    return 0;
}
void CloseA(uintptr_t, void*) { }
uintptr_t OpenB(const char*, void*)
{
    return 2;
}

TEST_F(SpriteTest, FileCallbacksNeedAllThree)
{
    EXPECT_EQ(Spr_SetFileCallbacks(&OpenA, &ReadA, &CloseA, nullptr), SPR_OK);
    EXPECT_EQ(Spr_SetFileCallbacks(&OpenB, &ReadA, nullptr, nullptr), SPR_ERR_PARAMS);
    EXPECT_EQ(SprCallOpen("x"), 1u);
}

TEST_F(SpriteTest, ModeRecordsFromMasksAndFormats)
{
    struct SCase {
        uint32_t masks[3]; // blue, green, red
        uint32_t status;
        SprScreenMode mode;
    };
    const SCase cases[] = {
        { { 0x1f, 0x7e0, 0xf800 }, SPR_OK, { 0, 11, 3, 5, 2, 0, 3 } },
        { { 0x1f, 0x3e0, 0x7c00 }, SPR_OK, { 1, 10, 3, 5, 3, 0, 3 } },
        { { 0xff, 0xff00, 0xff0000 }, SPR_OK, { 2, 16, 0, 8, 0, 0, 0 } },
        { { 0, 0, 0 }, SPR_ERR_PARAMS, {} },
        { { 0xf, 0xf0, 0xf00 }, SPR_ERR_PARAMS, {} },
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Spr_InitMasks(SPR_LIB_MAGIC, c.masks, nullptr), c.status);
        if (c.status == SPR_OK) {
            EXPECT_EQ(memcmp(&SprGetScreenMode(), &c.mode, sizeof c.mode), 0);
        }
    }
    DDPIXELFORMAT f {};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB;
    f.dwRGBBitCount = 16;
    f.dwRBitMask = 0xf800, f.dwGBitMask = 0x7e0, f.dwBBitMask = 0x1f;
    EXPECT_EQ(Spr_InitPixelFormat(SPR_LIB_MAGIC, &f, nullptr), SPR_OK);
    EXPECT_EQ(SprGetScreenMode().mode, 0);
    f.dwRBitMask = 0x7c00, f.dwGBitMask = 0x3e0;
    EXPECT_EQ(Spr_InitPixelFormat(SPR_LIB_MAGIC, &f, nullptr), SPR_OK);
    EXPECT_EQ(SprGetScreenMode().mode, 1);
    f.dwFlags = DDPF_RGB | 0x1;
    EXPECT_EQ(Spr_InitPixelFormat(SPR_LIB_MAGIC, &f, nullptr), SPR_ERR_PARAMS);

    SprScreenMode fromFormat = SprModeFromFormat(PixelFormatFromId(PFID_X8R8G8B8));
    EXPECT_EQ(fromFormat.mode, 2);
    EXPECT_EQ(SprModeFromFormat(PixelFormatFromId(PFID_R5G6B5)).mode, 0);
    EXPECT_EQ(SprModeFromFormat(CPixelFormat {}).mode, 1);
    EXPECT_EQ(SprModeFromFormat(CPixelFormat {}).rLoss, 8);
}

CPixelFormat Screen565()
{
    return PixelFormatFromId(PFID_R5G6B5);
}

// A file manager in development mode over a temporary data tree.
struct SDataTree {
    kit::TempFolder temp;
    CFileManager files;
    SDataTree()
    {
        FileManagerCoreSeam dev;
        dev.getDevelopmentMode = [](void*) { return true; };
        files.SetCoreSeam(dev);
        files.SetBasePath((temp.Path() + "/").c_str());
        files.LoadInstallList(nullptr);
    }
    void Add(const std::string& name, const kit::Bytes& data)
    {
        kit::WriteHostFile(temp.Make("CMN/CMN/" + name), data);
    }
};

int g_soundUpdates = 0;
void CountSoundUpdate()
{
    ++g_soundUpdates;
}

TEST_F(SpriteTest, InitializeCountsOnlyWhenItSucceeded)
{
    SetLogSwitch(true);
    COsDebugCapture capture;
    SDataTree tree;
    SSprLibHost host;
    host.screenFormat = &Screen565;
    host.fileManager = &tree.files;
    SetSprLibHost(host);
    const SprDllModule* none[] = { nullptr };
    SprDllSetModules(none);
    EXPECT_FALSE(InitializeSprLib());
    EXPECT_FALSE(IsSprLibInitialized());
    EXPECT_NE(capture.Text().find("Erreur( InitializeSprLib ) : Erreur initialisation lib de sprite"),
        std::string::npos);
    // Releasing after a failed start is harmless and leaves nothing behind.
    UnInitializeSprLib();
    EXPECT_FALSE(SprHasFileCallbacks());
    SprDllSetModules(nullptr);
    EXPECT_TRUE(InitializeSprLib());
    EXPECT_TRUE(IsSprLibInitialized());
    EXPECT_EQ(SprGetScreenMode().mode, 0);
    EXPECT_TRUE(SprHasFileCallbacks());

    // Sprite files come through the file manager.
    tree.Add("Spr/Red.spr", kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(2, 1, 2, 0x7c00), {}) }));
    std::vector<uint8_t> block(64);
    EXPECT_EQ(Spr_Load("spr\\red.spr", block.data()), SPR_OK);
    EXPECT_EQ(Spr_GetNb(block.data()), 1);
    EXPECT_EQ(Spr_Load("spr\\none.spr", block.data()), SPR_ERR_FILE);
    EXPECT_NE(capture.Text().find("Erreur( CSpr \\ OpenSpriteCB ) : Ouverture fichier impossible !"),
        std::string::npos);

    UnInitializeSprLib();
    EXPECT_FALSE(IsSprLibInitialized());
    EXPECT_FALSE(SprHasFileCallbacks());
    SetSprLibHost(SSprLibHost {});
    ResetLog();
}

TEST_F(SpriteTest, LongReadsGoInChunksWithTheSoundsUpdated)
{
    SDataTree tree;
    kit::Bytes big(600000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    tree.Add("Big.spw", big);
    SSprLibHost host;
    host.updateSound = &CountSoundUpdate;
    SetSprLibHost(host);
    uintptr_t handle = CSpr::OpenSpriteCB("Big.spw", &tree.files);
    ASSERT_NE(handle, 0u);
    uint8_t magic[8];
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, magic, 8, &tree.files), 8u);
    g_soundUpdates = 0;
    std::vector<uint8_t> rest(600000);
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, rest.data(), 0, &tree.files), 599992u);
    EXPECT_EQ(g_soundUpdates, 3); // 256000, 256000, 87992
    EXPECT_EQ(memcmp(rest.data(), big.data() + 8, 599992), 0);
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, rest.data(), 0, &tree.files), 0u);
    CSpr::CloseSpriteCB(handle, &tree.files);
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, rest.data(), 0, &tree.files), 0u); // unknown handle
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, rest.data(), 10, &tree.files), 0u);
    SetSprLibHost(SSprLibHost {});
}

} // namespace
