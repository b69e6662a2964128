// The in-game interface's dialogue: a line's voice with its subtitle in the
// dialogue area along the bottom, a comment in the comment area along the top, a
// multiple choice's replies as links, the skip of a line by the right button or
// the space bar, and the reply list of the Zezida scenes.
#include "core/Core.h"
#include "core/Item.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/MainInterface.h"
#include "game/interface/TextWidget.h"
#include "game/screens/MenuInterface.h"
#include "log/Log.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "sound/SoundManagerEx.h"
#include "sound/SoundStart.h"
#include "ui/LinkTextItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <string>

namespace {

// The space bar's key id.
constexpr uint32_t kSpaceKey = 57;
constexpr uint32_t kCommentColour = 0xFFC0C0C0;
// The lines the reply list always offers after the scene's own.
constexpr int32_t kStandardReplies[] = { 1175, 1176, 1177, 1178, 1179 };

// The root's hit-test flag reaches every widget of the tree when a dialogue ends;
// a widget that is not drawn (the help, the replies, the zoom, the tool bar put
// away) takes it back, so that nothing unseen stands under the mouse.
void HideUndrawn(CWidget* widget)
{
    if (!widget->IsActive()) {
        widget->SetVisible(false);
        return;
    }
    if (auto* container = dynamic_cast<CContainerWidget*>(widget))
        for (CWidget* child : container->GetChildren())
            HideUndrawn(child);
}

// The pointer at the screen's centre, where the panorama's view rests.
void CentrePointer(CCore* core)
{
    g_CursorX = core->GetDisplayWidth() / 2;
    g_CursorY = core->GetDisplayHeight() / 2;
}

} // namespace

std::string CMainInterface::GetLineText(int32_t line) const
{
    return GetText(GetTextId(line));
}

// ---- a line -----------------------------------------------------------------------------------------

bool CMainInterface::FailLine(int32_t line, const std::string& what)
{
    Log("Erreur ( CMainInterface \\ PlayDialog ) : r\xE9plique %d : %s !\n", int(line), what.c_str());
    StopDialog();
    return false;
}

bool CMainInterface::PlayDialogSound(int32_t line, CCoreSoundManager* sounds)
{
    m_dialogPlaying = true;
    CCore* core = CCore::Existing();
    const int32_t textId = GetTextId(line);
    std::string text, sound;
    if (!core || textId < 0 || !core->GetStringManager().GetStringAndSound(uint32_t(textId), text, sound))
        return FailLine(line, std::string("pas de texte (") + kTextIndexFile + ")");
    m_dialogSoundName = std::to_string(line);
    const std::string file = sound == "Fichtest" ? "wav\\Fichtest.wav" : "OGG\\" + sound + ".ogg";
    if (!sounds)
        return FailLine(line, "pas de sound manager pour " + file);
    if (!sounds->CreateSound(m_dialogSoundName.c_str(), file.c_str(), 1, 1, 1))
        return FailLine(line, "cr\xE9" "ation du son " + file + " impossible");
    if (!sounds->PlaySound(m_dialogSoundName.c_str(), 1))
        return FailLine(line, "lecture du son " + file + " impossible");
    m_lineSkipping = false;
    return true;
}

bool CMainInterface::StartDialogLine(const char* speaker, int32_t mode, int32_t line, CCoreSoundManager* sounds)
{
    SetRootActive(false);
    m_multipleChoiceOpen = false;
    if (!PlayDialogSound(line, sounds))
        return false;
    if (mode > -1 && m_tree.dialogue) {
        m_tree.dialogue->SetSpeaker(speaker);
        if (auto* text = dynamic_cast<CLinkTextItem*>(m_tree.dialogue->GetItem()))
            text->SetText(m_subtitles ? GetLineText(line).c_str() : "");
        m_tree.dialogue->SetActive(true);
    }
    if (mode > -1)
        m_pending.line = -1;
    return true;
}

void CMainInterface::ShowComment(int32_t line)
{
    CWidget* comment = m_tree.comment;
    if (!comment)
        return;
    const float width = m_tree.infoZone && m_tree.infoZone->IsActive() ? 0.88f : 1.0f;
    comment->SetSize(width, 0.1f);
    auto* text = dynamic_cast<CTxtItem*>(comment->GetItem());
    if (text) {
        text->SetSize(width, 0.1f);
        text->Destroy();
        text->Create("CommentArea", GetLineText(line).c_str(), 1, kCommentColour, 0.0f, 0.0f, 2, 0,
            comment->GetWidth(), 0.1f);
        text->FitHeight(false);
    }
    comment->SetActive(true);
}

bool CMainInterface::PlayDialog(
    const char* speaker, int32_t mode, uint32_t lineId, uint32_t* colour, CCoreSoundManager* sounds)
{
    const int32_t line = int32_t(lineId);
    m_lineSounds = sounds;
    NoteTalkAsker();
    TakePointer(TalkPointer::Line);
    SuspendScene();
    if (mode < -1) {
        const bool started = StartDialogLine(speaker, mode, line, sounds);
        if (started)
            m_dialogPlaying = true;
        return started;
    }
    if (mode == -1) {
        // A comment starts at once, while the tool bar goes away.
        if (m_toolBarShown)
            AnimateToolBar(false);
        if (!StartDialogLine(speaker, -1, line, sounds))
            return false;
        if (m_subtitles) {
            ShowComment(line);
            m_dialogPlaying = true;
        }
        return true;
    }
    if (m_toolBarShown) {
        // The line waits for the tool bar to be away; the colour is kept, not its address.
        m_pending.line = line;
        m_pending.colours[0] = colour ? *colour : 0xFF000000;
        m_pending.sounds = sounds;
        m_pending.speaker = speaker ? speaker : "";
        m_dialogPlaying = true;
        m_multipleChoiceOpen = false;
        AnimateToolBar(false);
        return true;
    }
    return StartDialogLine(speaker, mode, line, sounds);
}

// ---- a multiple choice ----------------------------------------------------------------------------

std::string CMainInterface::ComposeReplies(const std::array<int32_t, 4>& replies) const
{
    std::string text;
    for (int32_t reply : replies) {
        if (reply == -1)
            break;
        text += '@';
        text += std::to_string(reply);
        text += '[';
        text += GetLineText(reply);
        text += "]\r\n";
    }
    return text;
}

bool CMainInterface::StartMultipleChoice(const char* speaker, int32_t n, const std::array<int32_t, 4>& replies,
    uint32_t colour1, uint32_t colour2)
{
    SetRootActive(false);
    m_lineSounds.Reset();
    m_multipleChoiceShown = true;
    m_multipleChoiceOpen = true;
    SuspendScene();
    if (!CInterface::PlayMultipleChoiceDialog(
            speaker, n, replies[0], replies[1], replies[2], replies[3], &colour1, &colour2))
        return false;
    if (CDialogueWidget* dialogue = m_tree.dialogue) {
        if (replies[0] != -1) {
            dialogue->SetSpeaker(speaker);
            if (auto* text = dynamic_cast<CLinkTextItem*>(dialogue->GetItem()))
                text->SetText(ComposeReplies(replies).c_str());
        }
        dialogue->SetActive(true);
        // The replies answer the mouse while the rest of the interface does not.
        dialogue->SetVisible(true);
    }
    m_pending.line = -1;
    return true;
}

bool CMainInterface::PlayMultipleChoiceDialog(const char* speaker, int32_t n, int32_t reply1, int32_t reply2,
    int32_t reply3, int32_t reply4, uint32_t* colour1, uint32_t* colour2)
{
    NoteTalkAsker();
    TakePointer(TalkPointer::Replies);
    const uint32_t first = colour1 ? *colour1 : 0xFF000000;
    const uint32_t second = colour2 ? *colour2 : 0xFF000000;
    if (m_toolBarShown) {
        m_pending.line = reply1;
        m_pending.replies = { reply2, reply3, reply4 };
        m_pending.colours[0] = first;
        m_pending.colours[1] = second;
        m_pending.speaker = speaker ? speaker : "";
        m_dialogPlaying = true;
        m_multipleChoiceOpen = true;
        AnimateToolBar(false);
        return true;
    }
    return StartMultipleChoice(speaker, n, { reply1, reply2, reply3, reply4 }, first, second);
}

void CMainInterface::StepDeferredLine()
{
    if (!m_dialogPlaying || m_pending.line == -1 || m_animationLeft != 0)
        return;
    const int32_t line = m_pending.line;
    const std::string speaker = m_pending.speaker;
    if (!m_multipleChoiceOpen) {
        CCore* core = CCore::Existing();
        CCoreSoundManager* sounds = m_pending.sounds.Get();
        // The manager may have gone with its decor while the tool bar slid away.
        if (m_pending.sounds.IsSet() && !sounds) {
            m_pending.line = -1;
            FailLine(line, "son perdu");
            return;
        }
        m_lineSounds = sounds;
        if (core && core->GetCurInterface() == this)
            core->ShowCursor(false);
        else
            m_heldPointer = TalkPointer::Line;
        SuspendScene();
        StartDialogLine(speaker.c_str(), 0, line, sounds);
    } else {
        StartMultipleChoice(speaker.c_str(), 0,
            { line, m_pending.replies[0], m_pending.replies[1], m_pending.replies[2] }, m_pending.colours[0],
            m_pending.colours[1]);
    }
    m_pending.line = -1;
}

void CMainInterface::StepLostLine()
{
    // The line's manager went with its place (a load, another decor): its sound with it,
    // and no end will be heard; the dialogue is over.
    if (m_dialogPlaying && !m_multipleChoiceOpen && m_pending.line == -1 && m_lineSounds.IsSet()
        && !m_lineSounds.Get())
        StopDialog();
}

void CMainInterface::TakePointer(TalkPointer what)
{
    CCore* core = CCore::Existing();
    // A screen that passes its own talk here (the crypt, the serpent) shares the pointer.
    if (!core || (core->GetCurInterface() != this && !core->IsScreensTalk())) {
        m_heldPointer = what;
        return;
    }
    m_heldPointer = TalkPointer::None;
    if (what == TalkPointer::Line) {
        m_savedCursorX = g_CursorX;
        m_savedCursorY = g_CursorY;
        core->ShowCursor(false);
    } else if (what == TalkPointer::Replies) {
        core->ShowCursor(true);
        core->SetObjectCursor(core->FindItem(kMenuCursor));
        g_CursorX = m_savedCursorX;
        g_CursorY = m_savedCursorY;
    } else if (what == TalkPointer::Centre) {
        CentrePointer(core);
    }
}

void CMainInterface::GivePointerToScreen()
{
    if (!m_dialogPlaying || m_multipleChoiceOpen || m_heldPointer != TalkPointer::None)
        return;
    m_heldPointer = TalkPointer::Line;
    if (CCore* core = CCore::Existing())
        core->ShowCursor(true);
}

void CMainInterface::NoteTalkAsker()
{
    CCore* core = CCore::Existing();
    m_screensTalk = core && core->GetCurInterface() != this && core->IsScreensTalk();
}

bool CMainInterface::IsTalkHeld() const
{
    CCore* core = CCore::Existing();
    return core && core->GetCurInterface() != this && !m_screensTalk;
}

void CMainInterface::WithTalkHeld(const std::function<void()>& step)
{
    CWidget* areas[2] = { m_tree.dialogue, m_tree.comment };
    bool active[2] = { false, false };
    const bool held = IsTalkHeld();
    for (size_t i = 0; i < 2; ++i)
        if (held && areas[i] && (active[i] = areas[i]->IsActive()))
            areas[i]->SetActive(false);
    step();
    for (size_t i = 0; i < 2; ++i)
        if (active[i])
            areas[i]->SetActive(true);
}

void CMainInterface::StepHeldPointer()
{
    // A talk that went on under a screen: the pointer as it would be without the screen,
    // once this interface is current again.
    CCore* core = CCore::Existing();
    if (!core || core->GetCurInterface() != this)
        return;
    if (m_heldPointer == TalkPointer::Line && !(m_dialogPlaying && !m_multipleChoiceOpen))
        m_heldPointer = TalkPointer::None;
    if (m_heldPointer != TalkPointer::None) {
        if (m_heldPointer == TalkPointer::Replies) {
            m_savedCursorX = g_CursorX;
            m_savedCursorY = g_CursorY;
        }
        TakePointer(m_heldPointer);
    }
}

// ---- the end and the skip ---------------------------------------------------------------------------

void CMainInterface::StopDialog()
{
    // The game's talk ended under a screen leaves the pointer where the screen has it;
    // the centre its replies ask for waits for this interface.
    const bool held = IsTalkHeld();
    const TalkPointer end = m_multipleChoiceShown ? TalkPointer::Centre : TalkPointer::None;
    CInterface::StopDialog();
    if (m_tree.dialogue)
        m_tree.dialogue->SetActive(false);
    if (m_tree.comment)
        m_tree.comment->SetActive(false);
    RestoreScene();
    CCore* core = CCore::Existing();
    if (core)
        core->ShowCursor(true);
    m_heldPointer = held ? end : TalkPointer::None;
    if (!held) {
        g_CursorX = m_savedCursorX;
        g_CursorY = m_savedCursorY;
        if (core && end == TalkPointer::Centre)
            CentrePointer(core);
        if (core)
            core->ReleaseCursor();
    }
    m_multipleChoiceOpen = false;
    m_multipleChoiceShown = false;
    m_dialogPlaying = false;
    m_screensTalk = false;
    m_lineSounds.Reset();
    // A request still waiting for the tool bar is forgotten with the dialogue.
    m_pending.line = -1;
    SetRootActive(true);
    if (m_root)
        HideUndrawn(m_root);
}

void CMainInterface::ShowDragged(bool shown)
{
    CInterface::ShowDragged(shown);
    m_cursorShown = shown;
}

void CMainInterface::SkipDialogLine()
{
    if (m_lineSkipping || m_cursorShown)
        return;
    m_lineSkipping = true;
    // A manager that went with its decor plays nothing of this line any more.
    auto* sounds = dynamic_cast<CSoundManagerEx*>(m_lineSounds.Get());
    if (!sounds)
        return;
    if (CSound* sound = sounds->GetNameSnd(m_dialogSoundName.c_str())) {
        bool stopped = false;
        if (sound->IsStream()) {
            // Only stopped: the manager's update finds it ended, lets the stream go
            // through the sound and tells the scripts.
            stopped = sound->GetStreamHandle() && g_SoundLibrary.StopStream(sound->GetStreamHandle());
        } else {
            stopped = g_SoundLibrary.StopSound(sound->GetSoundRecord());
        }
        if (!stopped) {
            m_lineSkipping = false;
            return;
        }
    }
    if (m_subtitles && m_tree.dialogue)
        if (auto* text = dynamic_cast<CLinkTextItem*>(m_tree.dialogue->GetItem()))
            text->SetText("");
}

void CMainInterface::StepSkip(CCore* core)
{
    const bool pressed = (core && core->GetButtons().right) || IsKeyDown(kSpaceKey);
    if (!m_skipLatch && pressed && m_dialogPlaying && !m_multipleChoiceOpen && !IsTalkHeld())
        SkipDialogLine();
    m_skipLatch = pressed;
}

// ---- the reply list -----------------------------------------------------------------------------------

void CMainInterface::ShowZezidaReplies(const char* argument)
{
    const bool shown = argument && argument[0] == '1';
    CTextWidget* replies = m_tree.replies;
    if (replies)
        replies->SetActive(shown);
    m_repliesShown = shown;
    if (!shown || !replies)
        return;
    const int32_t n = MenuNumber(argument + 1);
    replies->Clear();
    replies->AddText(GetTextId(n), false);
    if (n == 1188)
        replies->AddText(GetTextId(1189), false);
    for (int32_t line : kStandardReplies)
        replies->AddText(GetTextId(line), false);
}
