// An engine core made in a folder of its own ("the program" lives there with
// its config.ini), on the DirectX and input stand-ins, headless, with a test
// clock, recording neighbours and a recording script manager.
#pragma once

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/SaveManager.h"
#include "files/ReaderFiles.h"
#include "gfx2d/SprLib.h"
#include "kit/archive_writer.h"
#include "kit/fake_time.h"
#include "kit/string_table_writer.h"
#include "log/Log.h"
#include "os/codepage.h"
#include "os/dinput.h"
#include "os/dxstandin.h"
#include "os/fs.h"
#include "os/kernel.h"
#include "os/locale.h"
#include "os/msgbox.h"
#include "os/present.h"
#include "os/profile.h"
#include "os/user.h"
#include "os/window.h"
#include "platform/App.h"
#include "platform/DirectX.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "platform/Task.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace coretest {

// Everything the fakes are asked, in order.
inline std::vector<std::string>& Calls()
{
    // A static inside an inline function is one list for the whole test program, even when several
    // source files include this header. SetUp empties it.
    static std::vector<std::string> calls;
    return calls;
}

// Compares whole entries, arguments included: "Save.Init" does not match a recorded "Save.Init 5".
// It says nothing of order or count; for those, look at Calls() directly.
inline bool HasCall(const std::string& call)
{
    for (const std::string& c : Calls())
        if (c == call)
            return true;
    return false;
}

// Switches a test sets before creating the core to make one step report failure. The step is still
// recorded in Calls(), so a test can check where creation stopped. SetUp puts them all back to
// false.
struct Failures {
    bool fonts = false;
    bool sound = false;
    bool preCreate = false;
    bool create = false;
    bool postCreate = false;
};
inline Failures& Fail()
{
    static Failures failures;
    return failures;
}

// The name is put before each recorded call, which tells a manager made by FakeSound ("core.Stop")
// from one a test makes itself ("sound.Stop").
class FakeSoundManager : public CCoreSoundManager {
public:
    explicit FakeSoundManager(const char* name = "sound")
        : m_name(name)
    {
    }
    void StopAllSounds() override { Calls().push_back(m_name + ".Stop"); }
    void SetSfxVolume(int v) override { Calls().push_back(m_name + ".Sfx " + std::to_string(v)); }
    void SetVoiceVolume(int v) override { Calls().push_back(m_name + ".Voice " + std::to_string(v)); }
    void SetAmbientVolume(int v) override { Calls().push_back(m_name + ".Ambient " + std::to_string(v)); }
    void SetSfx3dVolume(int v) override { Calls().push_back(m_name + ".Sfx3d " + std::to_string(v)); }
    // Counted and not recorded, so that updates do not fill Calls() between the entries a test
    // compares.
    void Update(uint32_t) override { ++m_updates; }
    std::string m_name;
    int m_updates = 0;
};

class FakeFonts : public CCoreFonts {
public:
    bool Initialize(const SCoreFontDesc* fonts, int count, uint32_t charset) override
    {
        // One entry for the whole list: an italic Arial of height 12 and weight 400 with charset 0
        // gives "Fonts Arial/12/400i charset 0". A changed font order therefore changes the entry.
        std::string call = "Fonts";
        for (int i = 0; i < count; ++i)
            call += " " + std::string(fonts[i].face) + "/" + std::to_string(fonts[i].height) + "/"
                + std::to_string(fonts[i].weight) + (fonts[i].italic ? "i" : "");
        call += " charset " + std::to_string(charset);
        Calls().push_back(call);
        return !Fail().fonts;
    }
    void ReleaseFonts() override { Calls().push_back("ReleaseFonts"); }
};

class FakeSound : public CCoreSound {
public:
    bool StaticInitialize(HWND window) override
    {
        // Records whether a window was given, not which one, as the handle differs between runs.
        Calls().push_back(window ? "SoundStatic window" : "SoundStatic none");
        return !Fail().sound;
    }
    // Makes a new object at each call and keeps no pointer to it, so deleting it is left to the
    // caller.
    CCoreSoundManager* NewSoundManager() override { return new FakeSoundManager("core"); }
};

// Screen areas and the release are recorded in order; the switches and the camera are just stored,
// and a test reads the last value from the members.
class FakePanorama : public CCorePanorama {
public:
    void SetCameraScreen(float l, float r, float t, float b) override
    {
        Calls().push_back("CameraScreen " + Area(l, r, t, b));
    }
    void SetCameraDeadScreen(float l, float r, float t, float b) override
    {
        Calls().push_back("CameraDeadScreen " + Area(l, r, t, b));
    }
    void ReleasePanorama() override { Calls().push_back("ReleasePanorama"); }
    // Stored as 0 or 1, so that "switched off" stays distinct from the initial -1.
    void SetMouseLook(bool on) override { m_mouseLook = on ? 1 : 0; }
    void EnableSpritesAndZones(bool on) override { m_spritesAndZones = on ? 1 : 0; }
    SCorePanoramaCamera GetCamera() override { return m_camera; }
    void SetCamera(const SCorePanoramaCamera& camera) override { m_camera = camera; }
    SCorePanoramaCamera m_camera;
    int m_spritesAndZones = -1; // -1: never switched
    int m_mouseLook = -1; // -1: never switched
    static std::string Area(float l, float r, float t, float b)
    {
        // One decimal hides small float differences: 0, 1, 0.12 and 0.88 give "0.0 1.0 0.1 0.9". A
        // text over 63 characters is cut.
        char text[64];
        snprintf(text, sizeof text, "%.1f %.1f %.1f %.1f", l, r, t, b);
        return text;
    }
};

class FakeWorld : public CCoreWorld {
public:
    // No batch and no renderer: code under test that draws through the world gets null here.
    CQuadBatch* GetQuadBatch() override { return nullptr; }
    ISpritePolygonRenderer* GetSpriteRenderer() override { return nullptr; }
    // Recorded so that a test can check that the world is deleted, and when in relation to the
    // other calls.
    ~FakeWorld() override { Calls().push_back("~World"); }
    bool CheckDeviceCaps() override
    {
        Calls().push_back("World.CheckDeviceCaps");
        return true;
    }
    void ReleaseSurfaces() override { Calls().push_back("World.Release"); }
    void RestoreSurfaces() override { Calls().push_back("World.Restore"); }
};

class FakeDataBase : public CCoreDataBase {
public:
    void Destroy() override { Calls().push_back("DataBase.Destroy"); }
};

class FakePrintManager : public CCorePrintManager {
public:
    bool Create() override
    {
        Calls().push_back("Print.Create");
        return true;
    }
};

// Records each call before acting on it. Create and PostCreate go on to the real CInterface, while
// PreCreate, Release, Refresh and the message boxes stop here.
class FakeInterface : public CInterface {
public:
    ~FakeInterface() override { Calls().push_back("~Interface " + m_name); }
    explicit FakeInterface(const char* name = "main")
        : m_name(name)
    {
    }
    bool PreCreate(const char* file) override
    {
        Calls().push_back("PreCreate " + std::string(file));
        // The real PreCreate is not called, so nothing it would set up is there.
        return !Fail().preCreate;
    }
    bool Create(const char* file) override
    {
        Calls().push_back("Interface.Create " + std::string(file));
        // With the switch on, the base method is not reached, so a simulated failure leaves none
        // of its effects behind.
        return !Fail().create && CInterface::Create(file);
    }
    bool PostCreate(const char* file) override
    {
        Calls().push_back("PostCreate " + std::string(file));
        return !Fail().postCreate && CInterface::PostCreate(file);
    }
    void Release() override { Calls().push_back("Interface.Release"); }
    void Refresh() override { Calls().push_back("Interface.Refresh"); }
    bool ShowMessageTBox(int first, int kind, const char* text, MessageBoxCallback, uint32_t,
        uint32_t handle) override
    {
        // The handle is printed signed, so 0xFFFFFFFF shows as -1. The callback is dropped and
        // never called: a test that needs the player's answer has to bring it about itself. The
        // text must not be null.
        Calls().push_back("TBox " + std::to_string(first) + " " + std::to_string(kind) + " [" + text + "] "
            + std::to_string(int32_t(handle)));
        return true;
    }
    bool ShowMessageHBox(
        int first, int kind, uint32_t id, MessageBoxCallback, uint32_t, uint32_t handle) override
    {
        // Same form as the text box, with the string's number in place of the bracketed text.
        Calls().push_back("HBox " + std::to_string(first) + " " + std::to_string(kind) + " " + std::to_string(id)
            + " " + std::to_string(int32_t(handle)));
        return true;
    }
    void CloseMessageBox() override { Calls().push_back("CloseMessageBox"); }
    void ShowDragged(bool shown) override { Calls().push_back(shown ? "ShowDragged 1" : "ShowDragged 0"); }
    std::string m_name;
};

class FakeSaveManager : public CSaveManager {
public:
    ~FakeSaveManager() override { Calls().push_back("~SaveManager"); }
    bool Init(uint32_t slots, float scale) override
    {
        // The scale is left out of the entry; with 5 slots it reads "Save.Init 5".
        Calls().push_back("Save.Init " + std::to_string(slots));
        return true;
    }
    void ReleaseSurfaces() override { Calls().push_back("Save.Release"); }
};

class FakeItem : public CItem {
public:
    explicit FakeItem(const char* name)
    {
        // The name is set first because the other entries are told apart by it.
        SetName(name);
    }
    // The CItem part is still whole while this body runs, so GetName() still gives the name.
    ~FakeItem() override { Calls().push_back("~Item " + GetName()); }
    // This and the three below replace the base methods without calling them, so the item frees
    // and restores nothing.
    void Release() override { Calls().push_back("Item.Release " + GetName()); }
    void Refresh() override { Calls().push_back("Item.Refresh " + GetName()); }
    void ReleaseDisplay() override { Calls().push_back("Item.ReleaseDisplay " + GetName()); }
    void RestoreDisplay() override { Calls().push_back("Item.RestoreDisplay " + GetName()); }
};

// Loader registrations that record their order.
template <int N> bool Register()
{
    // N picks the name and must be 0 to 3. Register<2> records "Loader CZoneItem" and then
    // registers that name without any functions behind it.
    static const char* const names[4] = { "CWarpItem", "CSpwItem", "CZoneItem", "CViewItem" };
    Calls().push_back(std::string("Loader ") + names[N]);
    return CItem::AddLoader(names[N], nullptr, nullptr, nullptr, 0);
}

// A clock that moves one millisecond at every read while it ticks, so that the
// processor speed measurement of the creation ends; Sleep moves it too. Once the
// core is created it stands still until the test moves it.
class TickingTime : public kit::FakeTime {
public:
    using kit::FakeTime::FakeTime;
    // While ticking, a clock at 1000 returns 1001, then 1002. The performance counter moves the
    // same value, so a loop waiting on either one comes to an end.
    DWORD Milliseconds() override { return m_ticking ? ++m_ms : m_ms.load(); }
    bool PerformanceCounter(ULONGLONG* c) override
    {
        *c = m_ticking ? ++m_ms : m_ms.load();
        return true;
    }
    // With a time-stamp counter (m_hasTsc) and this rate, the counter runs at that many
    // counts a millisecond, so that the clock measures the processor at a thousandth of it in MHz.
    ULONGLONG TimeStampCounter() override { return m_tscPerMs ? ULONGLONG(m_ms.load()) * m_tscPerMs : m_tsc; }
    // Atomic, so the clock may be read on one thread while the test stops it on another.
    std::atomic<bool> m_ticking { true };
    // At 0 the counter returns the fixed m_tsc instead. At 2000000 counts a millisecond, the
    // processor measures as 2000 MHz.
    std::atomic<ULONGLONG> m_tscPerMs { 0 };
};

// Also emptied by SetUp, so lines of an earlier test do not carry over.
inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Sprite items for the cursors: a fixed drawn rectangle around the position
// (hot spot at its centre), frames counted, calls recorded.
class FakeSprites : public CCoreSprites {
public:
    // What the core has set on one sprite, kept outside the item because FakeItem has no room for
    // it.
    struct State {
        bool loop = true;
        uint32_t frame = 0;
        bool animated = false;
        float fx = 0, fy = 0;
        int draws = 0;
    };
    CItem* CreateSprite(const char* name, const char* file, const int32_t values[6]) override
    {
        // Counts failed attempts too, since it comes before the check for the missing file.
        ++m_created;
        if (m_missing == file)
            return nullptr;
        // Holds the six values of the last sprite made; a failed attempt leaves the earlier ones.
        m_values.assign(values, values + 6);
        auto* item = new FakeItem(name);
        // Assigned, not just inserted: entries stay in the map after an item is deleted, and a new
        // item may get the same address. Without this it would inherit the old frame and draw
        // count.
        m_states[item] = State();
        return item;
    }
    void SetLooping(CItem* s, bool loop) override { m_states[s].loop = loop; }
    // Four for any sprite, so valid frames are 0 to 3.
    uint32_t GetFrameCount(CItem*) override { return 4; }
    uint32_t GetFrame(CItem* s) override { return m_states[s].frame; }
    void SetFrame(CItem* s, uint32_t frame) override { m_states[s].frame = frame; }
    void SetAnimated(CItem* s, bool on) override { m_states[s].animated = on; }
    void MoveTo(CItem* s, float fx, float fy) override
    {
        m_states[s].fx = fx;
        m_states[s].fy = fy;
    }
    SCoreSpriteRect GetDrawnRect(CItem* s) override
    {
        const State& st = m_states[s];
        // Positions are fractions of the screen: 0.5, 0.5 on 640 by 480 gives left 304, top 224
        // and a 32 by 32 area around the centre at 320, 240. Change m_width and m_height when a
        // test uses another screen size.
        return { st.fx * m_width - 16, st.fy * m_height - 16, 32, 32 };
    }
    // Does nothing, so a frame changes through SetFrame alone and not with time.
    void Update(CItem*, int32_t) override { }
    void Draw(CItem* s) override { ++m_states[s].draws; }

    std::map<CItem*, State> m_states;
    std::vector<int32_t> m_values;
    std::string m_missing;
    int m_created = 0;
    float m_width = 640, m_height = 480;
};

// Gives each test its own folder, clock and set of fakes, with the process-wide state reset on
// both sides. A test usually writes its settings with Config, then calls NewCore and CreateCore,
// then moves the clock by hand. The fakes are members, so the core must be gone before the fixture
// is.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The earlier source is kept so that TearDown can put it back before m_time is destroyed.
        m_previousTime = OsSetTimeSource(&m_time);
        OsForceHeadless();
        // Also done here, not just in TearDown, so that state left by tests without this fixture
        // does not matter.
        Clean();
        AppSetExitCallback(nullptr);
        // The program's folder becomes Game/Bin in the test folder, where Config and ReadLog
        // expect config.ini and report.log.
        OsSetModuleFileName((m_folder.Path() + "/Game/Bin/morvane").c_str());
        m_folder.Make("Game/Bin/x");
        m_data = m_folder.Path() + "/Datas";
        m_folder.Make("Datas/CMN/CMN/Txt/x");
        WriteStrings();
        WriteScripts();
        // Emptied after the clean-up, so anything recorded while old objects were being dropped is
        // not counted for this test.
        Calls().clear();
        LogLines().clear();
        Fail() = Failures();

        // The core reaches its surroundings through this table. It holds plain pointers to the
        // fixture's members, which is why TearDown replaces it with an empty one.
        SCoreNeighbours n;
        n.fonts = &m_fonts;
        n.sound = &m_sound;
        n.panorama = &m_panorama;
        n.sprites = &m_sprites;
        n.dataBase = &m_dataBase;
        // The cast gives the lambda the base pointer as its return type.
        n.newWorld = [] { return static_cast<CCoreWorld*>(new FakeWorld); };
        n.newPrintManager = [] { return static_cast<CCorePrintManager*>(new FakePrintManager); };
        n.registerLoader[0] = Register<0>;
        n.registerLoader[1] = Register<1>;
        n.registerLoader[2] = Register<2>;
        n.registerLoader[3] = Register<3>;
        CoreSetNeighbours(n);
        SetMessageBoxHandler(nullptr, nullptr);
        SetMessageBoxAnswer(0);
    }
    void TearDown() override
    {
        // The core goes first, while the fakes it points to still exist.
        CCore::SetInstance(nullptr);
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        Clean();
        CoreSetNeighbours(SCoreNeighbours());
        OsSetModuleFileName(nullptr);
        OsSetTimeSource(m_previousTime);
        SetMessageBoxSink(nullptr);
        SetMessageBoxHandler(nullptr, nullptr);
        SetMessageBoxAnswer(0);
        ClearDrives();
    }
    // Static and free of fixture members, as it touches process-wide state alone. Anything new
    // that keeps such state needs its reset here, or one test's result will depend on the tests
    // before it.
    static void Clean()
    {
        DXSetRestoreHook(nullptr);
        DXInputReset();
        OsResetUser();
        OsResetPresent();
        dxstandin::Reset();
        DXRegistryReset();
        distandin::Reset();
        BuildKeyTables();
        CTask::ResetScheduler();
        ResetLog();
        CCore::ResetStatics();
        CItem::ResetLoaders();
        SetReaderFileManager(nullptr);
        FlushPathCache();
    }

    // The two root scripts; a broken root script when `broken`.
    void WriteScripts(bool broken = false)
    {
        m_folder.Make("Datas/CMN/CMN/Scp/x");
        // The doubled equals sign is a syntax error in the root script. The file is rewritten
        // whole, so a test can call this again with true before it creates the core.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Global.scp")
            << (broken ? "gRoot = = 1\n" : "gRoot = 1\n");
        // Initialize copies gRoot into bInterface. A bInterface of 1 thus shows that Global.scp
        // ran first and that Initialize was called.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Interface.scp")
            << "INTERFACE = {}\nfunction INTERFACE.Initialize()\n  bInterface = gRoot\nend\nfunction INTERFACE.UnInitialize()\nend\n";
    }
    // A global of the scripts as a number (-1 when it is not a number).
    float ScriptNumber(const char* name)
    {
        DWORD type = 0;
        ScriptValue value {};
        value.number = -1.0f;
        if (!GetCore()->GetScriptManager()->GetValueWithName(name, &type, &value) || type != SCRIPT_VALUE_NUMBER)
            return -1.0f;
        return value.number;
    }

    void WriteStrings()
    {
        // Three entries with the numbers 7, 20 and 21. The file lands where CreateCore's default
        // "Txt\strings.bin" is looked for under the data folder.
        std::vector<uint8_t> table = KitWriteStringTable({ { 7, "", "Inserez le disque", 0 },
            { 20, "wav\\Line20.wav", "Bonjour", 0 }, { 21, "Fichtest", "Essai", 0 } });
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    }
    // config.ini beside the program: `option` lines of the section OPTION, with
    // development mode and the log on unless they set them.
    void Config(const std::string& option, const std::string& install = "")
    {
        // "DEVMODE=0" in the option text keeps the default line out, so the test's own value
        // stands. With "LOG=0" the file gets that line and then "DEVMODE=1".
        std::string lines = option + "\n";
        if (option.find("DEVMODE=") == std::string::npos)
            lines += "DEVMODE=1\n";
        if (option.find("LOG=") == std::string::npos)
            lines += "LOG=1\n";
        std::ofstream(m_folder.Path() + "/Game/Bin/config.ini") << "[OPTION]\n" << lines << "[INSTALL]\n" << install;
    }
    // Writes the text as it is, without section headers or default lines, replacing what Config
    // wrote.
    void RawConfig(const std::string& text) { std::ofstream(m_folder.Path() + "/Game/Bin/config.ini") << text; }
    std::string ReadKey(const char* key)
    {
        // Room for 63 characters; a longer value is cut, and a missing key gives the default.
        char value[64];
        GetPrivateProfileStringA(
            "OPTION", key, "", value, sizeof value, (m_folder.Path() + "/Game/Bin/config.ini").c_str());
        return value;
    }
    std::string ReadLog()
    {
        // Read in binary, so line ends stay as written. A log that was never made gives an empty
        // text and no error.
        std::ifstream in(m_folder.Path() + "/Game/Bin/report.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // How often a text stands in the log.
    size_t LogCount(const std::string& text)
    {
        std::string log = ReadLog();
        size_t n = 0;
        // Moves on by one character, so overlapping matches count: "aa" stands twice in "aaa".
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    // Makes and installs a core.
    virtual CCore* NewCore()
    {
        CCore* core = new CCore;
        CCore::SetInstance(core);
        return core;
    }
    bool CreateCore(CCore* core, FakeInterface* interface = nullptr, FakeSaveManager* save = nullptr,
        const char* strings = "Txt\\strings.bin")
    {
        // Missing arguments are replaced by new fakes. The fixture keeps no pointer to them, so a
        // test that wants to look at one has to make it and pass it in.
        bool created = core->Create(m_data.c_str(), interface ? interface : new FakeInterface,
            save ? save : new FakeSaveManager, strings);
        // Stopped even when creation fails, and not sooner, because the speed measurement inside
        // Create waits for time to pass. A second creation in the same test starts with a still
        // clock unless m_ticking is set again.
        StopTime();
        return created;
    }
    // From here time stands still until the test moves it (m_time.Advance).
    void StopTime() { m_time.m_ticking = false; }

    // The application comes to the foreground (the frame runs only then).
    static void Activate(CCore* core)
    {
        // Goes straight through the window procedure and returns when it is handled. The core's
        // window must exist, so call it after CreateCore.
        SendMessageA(core->GetDirectDrawWindow()->m_window, WM_ACTIVATEAPP, 1, 0);
    }

    // Declared first and so destroyed last, after the folder and the fakes.
    TickingTime m_time { 1000 };
    COsTimeSource* m_previousTime = nullptr;
    kit::TempFolder m_folder;
    std::string m_data;
    FakeFonts m_fonts;
    FakeSound m_sound;
    FakePanorama m_panorama;
    FakeDataBase m_dataBase;
    FakeSprites m_sprites;
};

} // namespace coretest
