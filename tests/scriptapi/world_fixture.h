// A created engine core with the real panorama, sprites, widgets and sound
// managers (on the loopback device), and a level written by the kit: "memphis"
// with the decor "Cour" of three scenes, the panorama scene "Warp_1" holding the
// panorama "Pano" and the animated sprite "Statue", the plan scene "Plan" (type 1)
// and the panorama scene "Vide" without items; and a second level "Ailleurs".
#pragma once

#include "core/core_fixture.h"
#include "script_eval.h"

#include "core/Level.h"
#include "kit/item_body_writer.h"
#include "kit/level_writer.h"
#include "kit/loopback_sound.h"
#include "kit/sprite_writer.h"
#include "kit/wav_writer.h"
#include "kit/zu6_writer.h"
#include "os/dsstandin.h"
#include "script/lua4/Lua4.h"
#include "scriptapi/ScriptFunction.h"
#include "sound/CoreSound.h"
#include "sound/Sound.h"
#include "sound/SoundStart.h"
#include "ui/WidgetTrees.h"
#include "warp/SpwItem.h"
#include "warp/WarpItem.h"

#include <memory>
#include <string>

namespace apitest {

using namespace coretest;

class ApiCore : public CCore {
public:
    // What the first frames do: the queued requests carried out, then the level
    // let go and the pending switch made (one a frame).
    void Step()
    {
        DrainEvents();
        for (int frame = 0; frame < 3 && MainLoop() != 0; ++frame) { }
    }
    // Puts another sound manager in the core's place; gives back the one that was there.
    CCoreSoundManager* SwapSoundManager(CCoreSoundManager* manager)
    {
        std::swap(manager, m_soundManager);
        return manager;
    }
};

// A scene script that keeps its `this` in a global named after it.
inline std::string SceneScript(const std::string& table)
{
    return table + " = {}\nfunction " + table + ".Initialize() g" + table + " = " + table + ".this end\nfunction "
        + table + ".UnInitialize() end\n";
}

class WorldFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        kit::StartLoopbackSound();
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_soundSystem;
        n.panorama = &m_warp;
        n.widgets = &m_widgets;
        n.registerLoader[CORE_LOADER_WARP] = CWarpItem::InitLoader;
        n.registerLoader[CORE_LOADER_SPW] = CSpwItem::InitLoader;
        // The sprite stands at (0, 0, 10) in the decor's frames.
        n.loadDbNodes = [](const char* name, std::vector<SCoreDbNode>& nodes) {
            SCoreDbNode node;
            node.name = "sta";
            node.position = C3DVector(0.0f, 0.0f, 10.0f);
            nodes.push_back(node);
            return std::string(name) == "frames";
        };
        CoreSetNeighbours(n);
        CWarpItem::ResetStatics();
        CSpwItem::ResetStatics();
        WriteData();
        InstallScriptPackage();
        Config("");
        m_core = new ApiCore;
        CCore::SetInstance(m_core);
        ASSERT_TRUE(CreateCore(m_core));
        L = m_core->GetScriptManager()->GetLuaState();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        CoreFixture::TearDown();
        CScriptManager::ResetForTests();
        CSaveManager::SetInventoryAdder(nullptr);
        CScriptFunction::ResetForTests();
        CWarpItem::ResetStatics();
        CSpwItem::ResetStatics();
        kit::StopLoopbackSound();
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        kit::WriteHostFile(m_folder.Make("Datas/CMN/CMN/" + name), bytes);
    }
    void WriteText(const std::string& name, const std::string& text)
    {
        Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    void WriteData()
    {
        std::vector<uint8_t> strings = KitWriteStringTable(
            { { 4531, "", "Memphis la blanche", 0 }, { 4532, "", "La forge", 0 } });
        Write("Txt/strings.bin", strings);
        // The interface's script writes down the widget events it hears.
        WriteText("Scp/Interface.scp",
            "INTERFACE = {}\ngEvents = ''\nfunction INTERFACE.Initialize() end\nfunction INTERFACE.UnInitialize() end\n"
            "function INTERFACE.WidgetNotify(w, e, i, x) gEvents = gEvents .. e .. ' ' .. i .. ';' end\n");
        Write("Wav/tone.wav", kit::WavFile(22050, 16, 1, std::vector<uint8_t>(4000, 0x20)));
        // The scenes' scripts, and "Libre", a script of no scene.
        for (const char* scene : { "Warp_1", "Plan", "Vide", "Coin", "Libre" }) {
            std::string table = scene;
            for (char& c : table)
                c = char(toupper(c));
            WriteText(std::string("Scp/") + scene + ".scp", SceneScript(table));
        }
        Write("Pano/hall.zu6", KitMakeZu6(0x20000, 32, false).file);
        // 30 frames of a small block on the first face.
        std::vector<std::array<kit::Bytes, 6>> steps(30);
        for (auto& step : steps)
            step[0] = kit::RawFrame(kit::SpriteImage(4, 4, 2, kit::Rgb555(31, 0, 0)), {}, -4, -4);
        Write("Spw/stla.spw", kit::SpwFile(0x80, steps));
        Write("Lvl/memphis.lvl", KitWriteLevel(Memphis()));
        KitLevel other;
        other.name = "Ailleurs";
        other.decors.push_back(KitDecor { "Rue", { Scene(1, "Coin", {}) }, {}, "" });
        Write("Lvl/ailleurs.lvl", KitWriteLevel(other));
    }
    static KitScene Scene(uint32_t type, const std::string& name, std::vector<KitItemRecord> items)
    {
        KitScene scene;
        scene.type = type;
        scene.name = name;
        scene.script = "Scp\\" + name + ".scp";
        scene.items = std::move(items);
        return scene;
    }
    // The sprite's animations start at known frames: "Salut" at 20, "Boucle" at 10;
    // "Double" has two segments.
    static KitSpwItem Statue()
    {
        KitSpwItem sprite;
        sprite.name = "Statue";
        sprite.file = "Spw\\stla.spw";
        KitSpwAnim salut;
        salut.name = "Salut";
        salut.hasStart = true;
        salut.startFirst = 20;
        salut.startLast = 25;
        KitSpwAnim boucle;
        boucle.name = "Boucle";
        boucle.hasLoop = true;
        boucle.loopFirst = 10;
        boucle.loopLast = 15;
        boucle.loopCount = -1;
        boucle.cues.names = { "Wav\\tone.wav" };
        KitSpwAnim twice;
        twice.name = "Double";
        twice.hasStart = true;
        twice.startFirst = 0;
        twice.startLast = 3;
        twice.hasLoop = true;
        twice.loopFirst = 4;
        twice.loopLast = 7;
        twice.loopCount = -1;
        sprite.animations = { salut, boucle, twice };
        return sprite;
    }
    static KitLevel Memphis()
    {
        KitLevel level;
        level.name = "memphis";
        KitDecor decor;
        decor.name = "Cour";
        decor.frames = "frames";
        decor.scenes.push_back(Scene(0, "Warp_1",
            { KitItemRecord { "Pano", "CWarpItem", KitWarpItemBody("Pano", "Pano\\hall.zu6"), {}, {} },
                KitItemRecord { "Statue", "CSpwItem", KitSpwItemBody(Statue()), {}, {} } }));
        decor.scenes.push_back(Scene(1, "Plan", {}));
        decor.scenes.push_back(Scene(0, "Vide", {}));
        level.decors.push_back(decor);
        return level;
    }

    // Runs a chunk; true when it ran without error.
    bool Run(const std::string& chunk) { return lua_dostring(L, chunk.c_str()) == 0; }
    std::string Eval(const std::string& expression) { return apitest::EvalIn(L, expression); }
    // The log written since the last call.
    std::string NewLog() { return apitest::LogSince(ReadLog(), m_logSeen); }
    // Loads "memphis" and enters one of its scenes, as a script does.
    void Enter(const char* scene)
    {
        ASSERT_EQ(Eval("LoadLevel('Lvl\\\\memphis.lvl')"), "0");
        Switch(scene);
    }
    void Switch(const char* scene)
    {
        ASSERT_EQ(Eval(std::string("SetStateLevel('memphis', 'Cour', '") + scene + "', '')"), "0");
        m_core->Step();
        ASSERT_STREQ(m_core->GetCurSceneName(), scene);
    }
    CSpwItem* Statue(CCore* core)
    {
        CScene* scene = core->GetCurrentScene();
        return scene ? dynamic_cast<CSpwItem*>(scene->FindItem("Statue")) : nullptr;
    }
    CWarpItem* Panorama()
    {
        CScene* scene = m_core->GetCurrentScene();
        return scene ? dynamic_cast<CWarpItem*>(scene->GetPanorama()) : nullptr;
    }

    CCoreSoundSystem m_soundSystem;
    CCoreWarp m_warp;
    CWidgetTrees m_widgets;
    ApiCore* m_core = nullptr;
    lua_State* L = nullptr;
    size_t m_logSeen = 0;
};

} // namespace apitest
