// The in-game interface's command table: what the scripts' SendCommandInterface
// asks of it, and what the screens over it pass on.
#include "game/interface/MainInterface.h"

#include "core/Core.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/puzzles/PuzzleTouyLivreDesRemedes.h"
#include "game/screens/MenuInterface.h"
#include "log/Log.h"
#include "ui/SprItem.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kYes = "1";
constexpr const char* kNo = "0";

const char* Answer(bool yes)
{
    return yes ? kYes : kNo;
}

bool IsTrue(const char* argument)
{
    return strcasecmp(argument, "true") == 0;
}

} // namespace

// One row a command: the handler gets the interface and the argument (never null).
struct SMainInterfaceCommands {
    using Run = const char* (*)(CMainInterface&, const char*);
    struct SRow {
        const char* name;
        Run run;
    };

    static const char* DisplayTakenObject(CMainInterface& m, const char*)
    {
        if (CInfoZoneWidget* zone = m.m_tree.infoZone)
            zone->ShowItem(m.m_lastTaken, false);
        return nullptr;
    }
    static const char* DisplayBaseDocIcon(CMainInterface& m, const char*)
    {
        m.DisplayBaseDocIcon();
        return nullptr;
    }
    static const char* DisplayBaseDocIcon2(CMainInterface& m, const char*)
    {
        m.DisplayBaseDocIcon2();
        return nullptr;
    }
    static const char* ShowToolBar(CMainInterface& m, const char* argument)
    {
        m.ShowToolBar(IsTrue(argument));
        return nullptr;
    }
    static const char* AnimateToolBar(CMainInterface& m, const char* argument)
    {
        if (!m.IsDialogPlaying())
            m.AnimateToolBar(IsTrue(argument));
        return nullptr;
    }
    static const char* IsToolBarVisible(CMainInterface& m, const char*)
    {
        return Answer(m.IsToolBarShown());
    }
    template <bool (CMainInterface::*Set)(const char*, bool), bool State>
    static const char* Spell(CMainInterface& m, const char* argument)
    {
        (m.*Set)(argument, State);
        return nullptr;
    }
    template <bool Smooth> static const char* LookAt(CMainInterface& m, const char* argument)
    {
        m.LookAt(argument, Smooth);
        return nullptr;
    }
    static const char* SetPapyrusOrder(CMainInterface&, const char* argument)
    {
        for (int32_t order = 0; order < 3; ++order)
            if (argument[0] == char('0' + order) && argument[1] == '\0')
                CPuzzleTouyLivreDesRemedes::SetPapyrusOrder(order);
        return nullptr;
    }
    static const char* IsInQCM(CMainInterface& m, const char*)
    {
        return Answer(m.IsMultipleChoiceOpen());
    }
    static const char* ItemToHand(CMainInterface& m, const char* argument)
    {
        CWidget* slot = m.FindInventorySlot(argument);
        return Answer(slot && m.TakeFromSlot(slot));
    }
    template <bool Enemy> static const char* DisplayGauge(CMainInterface& m, const char* argument)
    {
        m.DisplayGauge(Enemy, argument);
        return nullptr;
    }
    template <bool Enemy> static const char* SetGaugeLevel(CMainInterface& m, const char* argument)
    {
        m.SetGaugeLevel(Enemy, argument);
        return nullptr;
    }
    static const char* SetTransferSpellStatus(CMainInterface& m, const char* argument)
    {
        m.SetTransferSpellStatus(MenuNumber(argument));
        return nullptr;
    }
    static const char* GetTransferSpellStatus(CMainInterface& m, const char*)
    {
        return m.GetTransferSpellStatus();
    }
    static const char* ZezidaShowReplies(CMainInterface& m, const char* argument)
    {
        m.ShowZezidaReplies(argument);
        return nullptr;
    }
    static const char* ShowHelp(CMainInterface& m, const char* argument)
    {
        m.ShowHelp(argument);
        return nullptr;
    }
    static const char* NextHelpPage(CMainInterface& m, const char*)
    {
        m.NextHelpPage();
        return nullptr;
    }
    static const char* PreviousHelpPage(CMainInterface& m, const char*)
    {
        m.PreviousHelpPage();
        return nullptr;
    }
    static const char* SpellSuccess(CMainInterface&, const char*)
    {
        Log("SpellSuccess is no more implemented\n");
        return nullptr;
    }
    static const char* Nothing(CMainInterface&, const char*)
    {
        return nullptr;
    }
    static const char* UpdateProgressBar(CMainInterface&, const char*)
    {
        CCore* core = CCore::Existing();
        auto* hourglass = core ? dynamic_cast<CSprItem*>(core->FindItem("SprSablier")) : nullptr;
        if (!hourglass)
            return nullptr;
        if (const int32_t frames = hourglass->GetFrameCount(); frames > 0)
            hourglass->SetFrame(hourglass->GetFrame() + 1 >= frames ? 0 : hourglass->GetFrame() + 1);
        hourglass->Draw();
        return nullptr;
    }
    static const char* CloseProgressBar(CMainInterface&, const char*)
    {
        if (CCore* core = CCore::Existing()) {
            core->ReleaseCursor();
            core->SetCursor(9);
        }
        return nullptr;
    }

    static constexpr SRow kRows[] = {
        { "DisplayTakenObject", DisplayTakenObject },
        { "DisplayBaseDocIcon", DisplayBaseDocIcon },
        { "DisplayBaseDocIcon2", DisplayBaseDocIcon2 },
        { "ShowToolBar", ShowToolBar },
        { "AnimateToolBar", AnimateToolBar },
        { "IsToolBarVisible", IsToolBarVisible },
        { "SetSpellActive", Spell<&CMainInterface::SetSpellActive, true> },
        { "SetSpellInactive", Spell<&CMainInterface::SetSpellActive, false> },
        { "SetSpellActiveNoDisplay", Spell<&CMainInterface::SetSpellState, true> },
        { "SetSpellInactiveNoDisplay", Spell<&CMainInterface::SetSpellState, false> },
        { "LookAt", LookAt<true> },
        { "ImmediateLookAt", LookAt<false> },
        { "SetPapyrusOrder", SetPapyrusOrder },
        { "IsInQCM", IsInQCM },
        { "ItemToHand", ItemToHand },
        { "DisplayPlayerJauge", DisplayGauge<false> },
        { "SetPlayerJaugeLevel", SetGaugeLevel<false> },
        { "DisplayEnemyJauge", DisplayGauge<true> },
        { "SetEnemyJaugeLevel", SetGaugeLevel<true> },
        { "SetTransferSpellStatus", SetTransferSpellStatus },
        { "GetTransferSpellStatus", GetTransferSpellStatus },
        { "ZezidaShowReplies", ZezidaShowReplies },
        { "ShowHelp", ShowHelp },
        { "NextHelpPage", NextHelpPage },
        { "PreviousHelpPage", PreviousHelpPage },
        { "SpellSuccess", SpellSuccess },
        { "SetProgressBarRange", Nothing },
        { "UpdateProgressBar", UpdateProgressBar },
        { "CloseProgressBar", CloseProgressBar },
    };
};

const char* CMainInterface::SendCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    for (const auto& row : SMainInterfaceCommands::kRows)
        if (strcasecmp(row.name, command) == 0)
            return row.run(*this, argument ? argument : "");
    return nullptr;
}

std::vector<const char*> CMainInterface::CommandNames()
{
    std::vector<const char*> names;
    for (const auto& row : SMainInterfaceCommands::kRows)
        names.push_back(row.name);
    return names;
}
