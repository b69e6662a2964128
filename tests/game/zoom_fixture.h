// The zoom puzzles on a created core whose main interface is the in-game one
// (its tool bar flag set by the test), over the kit's data for the eight
// close-ups: a sprite of a colour of its own per item, a picture per puzzle and
// scripts that leave a trace of their calls. The interfaces' sound managers keep
// the script they report to.
#pragma once

#include "game/puzzles/PuzzleTouyLivreDesRemedes.h"
#include "game/puzzles/ZoomPuzzles.h"
#include "game/shell/ModuleFactory.h"
#include "kit/jpeg_writer.h"
#include "kit/string_table_writer.h"
#include "kit/zoom_data.h"
#include "main_interface_fixture.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <cctype>
#include <memory>
#include <string>

namespace zoomtest {

using namespace ifacetest;

// A script for an interface's sounds to report to before a puzzle takes them.
constexpr uint32_t kInterfaceScript = 77;

class NotifySounds : public FakeSoundManager {
public:
    using FakeSoundManager::FakeSoundManager;
    void SetNotifyScript(uint32_t handle) override { m_notify = handle; }
    uint32_t GetNotifyScript() const override { return m_notify; }
    uint32_t m_notify = 0xFFFFFFFFu;
};

class NotifySound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    CCoreSoundManager* NewSoundManager() override { return new NotifySounds("zoom"); }
};

// A data path of the puzzles ("scp\Memphis\Niche.scp") as the kit writes it ("Scp/Memphis/Niche.scp").
inline std::string DataPath(const char* path)
{
    std::string data = path;
    for (char& c : data)
        if (c == '\\')
            c = '/';
    data[0] = char(toupper(static_cast<unsigned char>(data[0])));
    return data;
}

// A script's table: its file's name in capitals.
inline std::string TableOf(const char* script)
{
    std::string name = script;
    name = name.substr(name.find_last_of('\\') + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        c = char(toupper(static_cast<unsigned char>(c)));
    return name;
}

class ZoomTest : public MainInterfaceTest {
protected:
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_sound;
        CoreSetNeighbours(n);
        WriteData("Txt/strings.bin",
            KitWriteStringTable({ { 1328, "", "Le remede du ventre", 0 },
                { 1329, "", "Le remede des yeux", 0 }, { 1330, "", "Le remede de la toux", 0 } }));
        uint32_t seed = 1;
        for (const SZoomPuzzle& puzzle : ZoomPuzzleTable()) {
            WriteData(DataPath(puzzle.script), Bytes(KitZoomScript(TableOf(puzzle.script))));
            const std::vector<uint8_t> picture = KitPicture(32, 24, seed++);
            WriteData(DataPath(puzzle.picture), KitEncodeJpeg(picture.data(), 32, 24, 3));
            for (size_t i = 0; i < puzzle.sprites.size(); ++i)
                WriteData(DataPath(puzzle.sprites[i].file), KitZoomSprite(uint32_t(i)));
        }
        CPuzzleTouyLivreDesRemedes::ResetPapyrusOrder();
    }
    void TearDown() override
    {
        m_module.reset();
        CPuzzleTouyLivreDesRemedes::ResetPapyrusOrder();
        MainInterfaceTest::TearDown();
    }
    static kit::Bytes Bytes(const std::string& text) { return kit::Bytes(text.begin(), text.end()); }

    // The module of the factory row `module`, made and started as the core starts it
    // (null when it does not start); the one before deleted first.
    template <class Puzzle = CPuzzleZoomTable> Puzzle* Open(const char* module)
    {
        m_module.reset();
        const SModuleRow* row = GameFindModule(module);
        EXPECT_TRUE(row && row->maker) << module;
        if (!row || !row->maker)
            return nullptr;
        m_module.reset(row->maker(row->interfaceScript));
        m_started = m_module->Start();
        return m_started ? dynamic_cast<Puzzle*>(m_module.get()) : nullptr;
    }
    // The scripts' calls since the last look.
    std::string Trace()
    {
        DWORD type = 0;
        ScriptValue value {};
        if (!m_core->GetScriptManager()->GetValueWithName("zoomTrace", &type, &value)
            || type != SCRIPT_VALUE_STRING)
            return "";
        std::string trace = value.text;
        ScriptValue empty {};
        empty.text = "";
        m_core->GetScriptManager()->SetValueWithName("zoomTrace", SCRIPT_VALUE_STRING, &empty.text);
        return trace;
    }
    // The puzzle's sprites as its Draw stacks them, uppermost first: each drawn alone
    // gives its colour at its pixel (1, 1); then, the others shown, the uppermost is
    // the one whose colour is there, and it is taken away for the next look. Every
    // sprite's visibility is put back after.
    std::vector<std::string> DrawnFromTop(CPuzzleZoomTable* puzzle)
    {
        std::vector<CSprItem*> sprites;
        for (size_t i = 0; CSprItem* sprite = puzzle->GetSprite(i); ++i)
            sprites.push_back(sprite);
        std::vector<bool> shown;
        for (CSprItem* sprite : sprites)
            shown.push_back(sprite->IsVisible());
        std::vector<uint32_t> colours;
        for (CSprItem* only : sprites) {
            for (CSprItem* sprite : sprites)
                sprite->SetVisible(sprite == only);
            colours.push_back(DrawnColour(puzzle, only));
        }
        std::vector<std::string> order;
        std::vector<bool> left(sprites.size(), true);
        for (size_t round = 0; round < sprites.size(); ++round) {
            for (size_t i = 0; i < sprites.size(); ++i)
                sprites[i]->SetVisible(left[i]);
            const uint32_t colour = DrawnColour(puzzle, sprites[0]);
            size_t top = 0;
            while (top < sprites.size() && !(left[top] && colours[top] == colour))
                ++top;
            if (top == sprites.size())
                break;
            order.push_back(sprites[top]->GetName());
            left[top] = false;
        }
        for (size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->SetVisible(shown[i]);
        return order;
    }
    uint32_t DrawnColour(CPuzzleZoomTable* puzzle, CSprItem* at)
    {
        puzzle->Draw();
        return Pixel(at->PixelX() + 1, at->PixelY() + 1);
    }
    // The sprites the puzzle updates, in its order: all of them shown and telling the
    // script, the mouse on their pixel (1, 1); the names the script hears, then its Update.
    std::string UpdatedNames(CPuzzleZoomTable* puzzle, uint32_t time)
    {
        for (size_t i = 0; CSprItem* sprite = puzzle->GetSprite(i); ++i) {
            sprite->SetVisible(true);
            sprite->SetScriptHandle(puzzle->GetScriptHandle());
            sprite->SetNotify(true, nullptr);
            g_CursorX = sprite->PixelX() + 1;
            g_CursorY = sprite->PixelY() + 1;
        }
        Trace();
        puzzle->Update(time);
        return Trace();
    }
    NotifySounds* InterfaceSounds() { return dynamic_cast<NotifySounds*>(m_main->GetSoundManager()); }
    CContainerWidget* Root() { return dynamic_cast<CContainerWidget*>(m_main->GetRoot()); }

    NotifySound m_sound;
    std::unique_ptr<CScriptObject> m_module;
    bool m_started = false;
};

} // namespace zoomtest
