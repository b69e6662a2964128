// The in-game interface on a game core with the real sound managers (on the
// loopback device): dialogue lines whose texts and voices come from the string
// table and the text index, the tool bar moved frame by frame on the test's
// times, the mouse and the space bar as the window task leaves them.
#pragma once

#include "main_interface_fixture.h"

#include "game/shell/GameCore.h"
#include "kit/ogg_writer.h"
#include "kit/string_table_writer.h"
#include "kit/wav_writer.h"
#include "kit/loopback_sound.h"
#include "platform/Keys.h"
#include "sound/CoreSound.h"
#include "sound/Sound.h"
#include "sound/SoundStart.h"
#include "ui/LinkTextItem.h"

#include <string>
#include <vector>

namespace ifacetest {

// A game core whose right button has been held as long as the test says.
class FrameGameCore : public CGameCore {
public:
    void SetRightHold(int32_t ms) { m_rightHoldTime = ms; }
};

// Line numbers and their texts (text id = line + 1000) and voices; line 8 has no
// index entry, line 9's text id is not in the string table.
struct SLine {
    int32_t line;
    const char* text;
    const char* sound;
};
inline const std::vector<SLine>& Lines()
{
    static const std::vector<SLine> lines = { { 1, "Bonjour Maia", "zez_01" }, { 2, "Essai", "Fichtest" },
        { 3, "Essai minuscule", "fichtest" }, { 4, "Sans voix", "absent" }, { 5, "Oui", "zez_01" },
        { 6, "Non", "zez_01" }, { 7, "Plus tard", "zez_01" }, { 1175, "Le temple", "zez_01" },
        { 1176, "La reine", "zez_01" }, { 1177, "Le fleuve", "zez_01" }, { 1178, "Les dieux", "zez_01" },
        { 1179, "Au revoir", "zez_01" }, { 1188, "Qui es-tu ?", "zez_01" }, { 1189, "Et toi ?", "zez_01" },
        { 1190, "D'ou viens-tu ?", "zez_01" } };
    return lines;
}

class InterfaceFrameTest : public MainInterfaceTest {
protected:
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        kit::StartLoopbackSound();
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_soundSystem;
        CoreSetNeighbours(n);
        std::vector<KitStringRecord> strings;
        std::vector<KitTextIndexRecord> index;
        for (const SLine& l : Lines()) {
            strings.push_back({ uint32_t(l.line + 1000), l.sound, l.text, 0 });
            index.push_back({ l.line + 1000, l.line });
        }
        index.push_back({ 1009, 9 });
        WriteData("Txt/strings.bin", KitWriteStringTable(strings));
        WriteData("Txt/miraseIII.idx", KitWriteTextIndex(1200, index));
        const std::vector<uint8_t> voice = kit::OggFile(22050, 1, kit::OggTone(22050, 1));
        WriteData("OGG/zez_01.ogg", voice);
        WriteData("OGG/fichtest.ogg", voice);
        WriteData("wav/Fichtest.wav", kit::WavFile(22050, 16, 1, std::vector<uint8_t>(4410, 0x10)));
    }
    void TearDown() override
    {
        MainInterfaceTest::TearDown();
        kit::StopLoopbackSound();
    }
    CCore* NewCore() override
    {
        CCore* core = new FrameGameCore;
        CCore::SetInstance(core);
        return core;
    }
    FrameGameCore* Game() { return static_cast<FrameGameCore*>(m_core); }
    // The interface's own sound manager, the one its lines play in here.
    CSoundManagerEx* Voices() { return dynamic_cast<CSoundManagerEx*>(m_main->GetSoundManager()); }
    // One frame at `time` (ms): the buttons (1 left, 2 right) latched, the space bar, the interface updated.
    void Frame(uint32_t time, uint32_t buttons = 0, bool space = false)
    {
        g_MouseButtons = buttons;
        m_core->LatchMouseButtons();
        g_KeyStates[g_KeyTable[57] & 0xFF] = space ? 1 : 0;
        m_main->Update(time);
    }
    // Frames every `step` ms from `from` to `to`, both included.
    void Frames(uint32_t from, uint32_t to, uint32_t step = 50)
    {
        for (uint32_t t = from; t <= to; t += step)
            Frame(t);
    }
    bool Playing(const std::string& name)
    {
        CSoundManagerEx* voices = Voices();
        if (!voices || !voices->HasSound(name.c_str()))
            return false;
        CSound* sound = voices->GetNameSnd(name.c_str());
        return sound->IsStream() ? g_SoundLibrary.IsStreamPlaying(sound->GetStreamHandle()) != 0
                                 : g_SoundLibrary.IsSoundPlaying(sound->GetSoundRecord()) != 0;
    }
    std::string VoiceFile(const std::string& name)
    {
        CSoundManagerEx* voices = Voices();
        return voices && voices->HasSound(name.c_str()) ? voices->GetNameSnd(name.c_str())->GetFileName() : "";
    }
    CLinkTextItem* DialogArea() { return static_cast<CLinkTextItem*>(m_main->GetDialogueWidget()->GetItem()); }
    CTxtItem* CommentArea() { return static_cast<CTxtItem*>(m_main->GetCommentWidget()->GetItem()); }
    // The interface back at rest: no dialogue, the tool bar away, no sounds.
    void Rest()
    {
        m_main->StopDialog();
        m_main->ShowToolBar(false);
        if (CSoundManagerEx* voices = Voices())
            voices->StopAllSounds();
    }

    CCoreSoundSystem m_soundSystem;
};

} // namespace ifacetest
