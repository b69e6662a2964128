// The game commands that scripts send with SendCommand: one table, compared in
// its order, every name in any letter case but "GetProfile". An answer is a
// text the core keeps until the next command; none is nil to the script.
#include "core/Core.h"
#include "core/Interface.h"
#include "game/interface/MainInterface.h"
#include "game/puzzles/Labyrinth.h"
#include "game/screens/BaseDocInterface.h"
#include "game/screens/Journal.h"
#include "game/screens/JournalInterface.h"
#include "game/screens/PuzzleLoader.h"
#include "game/shell/GameCore.h"
#include "log/Log.h"
#include "os/fs.h"
#include "script/lua4/Lua4.h"
#include "warp/WarpItem.h"
#include "warp/ZoneItem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <typeinfo>
#include <vector>

namespace {

// SetSpeed indexes this table with the digit it is given, so the number of entries and the '0' to
// '4' test there must change together.
constexpr float kWarpSpeeds[5] = { 0.25f, 0.5f, 1.0f, 1.5f, 2.25f };

// Both answers are literals, so they need no room in m_commandResult and stay valid after later
// commands.
const char* Yes(bool yes)
{
    return yes ? "1" : "0";
}

// Just the first character counts: "1" and "10" are both on for '1', while a null or empty
// argument is off.
bool FirstIs(const char* argument, char c)
{
    return argument && argument[0] == c;
}

// A decimal number with an optional sign, from its leading digits, saturated to 32 bits; false when there is none.
bool ReadNumber(const char* text, int32_t* value)
{
    if (!text)
        return false;
    char* end = nullptr;
    errno = 0;
    // strtoll stops at the first character that is not a digit and itself saturates at the 64-bit
    // limits, so the narrowing below holds for any length: "12abc" gives 12 and "3000000000" gives
    // 2147483647.
    long long v = strtoll(text, &end, 10);
    // Nothing was consumed, so there was no digit; *value is left as the caller set it.
    if (end == text)
        return false;
    *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
    return true;
}

// The blank-separated words of a text.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    // The loop has no end condition because the terminator must pass through the body too: it
    // closes the last word before the break. A null text is read as an empty one and gives no
    // words.
    for (const char* p = text ? text : ""; ; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            // Leading blanks and runs of blanks give no empty words, so callers may read the first
            // character of any word returned.
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    return words;
}

// Arguments are split at blanks, so a name that holds a space is written with '$' instead:
// "Old$Tower" becomes "Old Tower". This has to run after Words, or the name would be split.
void DollarsToSpaces(std::string& text)
{
    for (char& c : text)
        if (c == '$')
            c = ' ';
}

// The current interface when it is of class T; otherwise an error line and null.
template <typename T> T* CurrentAs(CGameCore& core, const char* command)
{
    CInterface* current = core.GetCurInterface();
    // dynamic_cast of a null pointer is null, so having no current interface at all ends in the
    // same error line as having one of another class.
    if (T* wanted = dynamic_cast<T*>(current))
        return wanted;
    Log("Erreur( CGameCore \\ SendCommand ) : %s sans l'interface qu'elle demande !\n", command);
    return nullptr;
}

} // namespace

// The handlers of the command table, all of the one signature that its rows store. Scrolling and
// ColorFilter take an extra parameter and so cannot be rows themselves; small handlers wrap them
// with that parameter filled in.
struct SGameCommands {
    static const char* Include(CGameCore& core, const char* argument)
    {
        if (!argument || !*argument)
            return nullptr;
        // The name is tested ahead of both ways of reading below, so a refused one reaches neither
        // lua_dofile nor ReadScriptFile.
        if (!IsContainedName(argument)) {
            Log("Erreur( CGameCore \\ include ) : script refus\xe9 '%s' !\n", argument);
            return nullptr;
        }
        lua_State* L = core.GetScriptManager()->GetLuaState();
        if (!L)
            return nullptr;
        if (core.IsDevMode()) {
            // The file runner reads through the core's script loader, whose file
            // manager finds the name in the development tree (base\CMN\CMN\).
            lua_dofile(L, argument);
            return nullptr;
        }
        // Outside development mode the script is read whole into memory and run from there with
        // its explicit size; when the read fails nothing is run and the script that asked gets
        // nil, as it does on success.
        std::string chunk;
        if (CCore::ReadScriptFile(argument, chunk))
            lua_dobuffer(L, chunk.data(), chunk.size(), nullptr);
        return nullptr;
    }
    static const char* SetProfile(CGameCore& core, const char* argument)
    {
        core.SetProfile(argument);
        return nullptr;
    }
    // The answer points into m_profile itself, not into m_commandResult, so it holds just as long
    // as the profile name is left unchanged.
    static const char* GetProfile(CGameCore& core, const char*) { return core.m_profile.c_str(); }
    static const char* SetProfileVar(CGameCore& core, const char* argument)
    {
        const char* text = argument ? argument : "";
        // The key ends at the first space and the value is the first word after it: "Volume 80 x"
        // stores "80" under "Volume" and drops the rest. Without a space, blank is null, which
        // Words turns into an empty list, so the test below can cover every bad form at once, a
        // leading space (an empty key) included.
        const char* blank = strchr(text, ' ');
        std::vector<std::string> value = Words(blank);
        if (!blank || blank == text || value.empty()) {
            Log("Erreur( CGameCore \\ SetProfileVar ) : argument sans cl\xe9 et valeur '%s' !\n", text);
            return nullptr;
        }
        core.SetProfileVar(core.m_profile.c_str(), std::string(text, size_t(blank - text)).c_str(), value[0].c_str());
        return nullptr;
    }
    static const char* GetProfileVar(CGameCore& core, const char* argument)
    {
        // Cleared first so that a lookup that writes nothing answers with an empty text and not
        // with the previous command's result.
        core.m_commandResult.clear();
        core.GetProfileVar(core.m_profile.c_str(), argument, core.m_commandResult);
        return core.m_commandResult.c_str();
    }
    static const char* SetSpeed(CGameCore&, const char* argument)
    {
        // The range test keeps the index within the table: "3" selects 1.5. Any other argument
        // leaves the speed as it is, without an error line.
        if (argument && argument[0] >= '0' && argument[0] <= '4')
            CWarpItem::SetSpeed(kWarpSpeeds[argument[0] - '0']);
        return nullptr;
    }
    static const char* ShowSubtitles(CGameCore& core, const char* argument)
    {
        // The in-game interface is asked for directly rather than through CurrentAs, so the switch
        // also works while another screen is current.
        if (CMainInterface* main = core.GetGameInterface())
            main->SetSubtitleSwitch(FirstIs(argument, '1'));
        return nullptr;
    }
    static const char* SetCenterView(CGameCore& core, const char* argument)
    {
        if (auto* main = CurrentAs<CMainInterface>(core, "SetCenterView")) {
            // The interface's option and the core's setting are given the same value together;
            // when another interface is current, neither changes.
            bool on = FirstIs(argument, '1');
            main->SetCenterViewOption(on);
            core.SetCenterView(on);
        }
        return nullptr;
    }
    static const char* DisplayCard(CGameCore& core, const char* argument)
    {
        int32_t card = 0;
        if (!ReadNumber(argument, &card)) {
            Log("Erreur( CGameCore \\ DisplayCard ) : fiche sans num\xe9ro '%s' !\n", argument ? argument : "");
            return nullptr;
        }
        if (auto* docs = CurrentAs<CBaseDocInterface>(core, "DisplayCard"))
            docs->DisplayCard(card, true);
        return nullptr;
    }
    static const char* GetBack(CGameCore& core, const char*)
    {
        if (auto* docs = CurrentAs<CBaseDocInterface>(core, "GetBack"))
            docs->GetBack();
        return nullptr;
    }
    static const char* GoTo(CGameCore& core, const char*)
    {
        if (auto* docs = CurrentAs<CBaseDocInterface>(core, "GoTo"))
            docs->GoTo();
        return nullptr;
    }
    static const char* PuzzleDalles(CGameCore& core, const char* argument)
    {
        const char* text = argument ? argument : "";
        if (strcasecmp(text, "Start") == 0) {
            PuzzleDallesStart();
            core.SetStateLevel("Zezida", "Zezida", "Warp_11", "");
            return nullptr;
        }
        // The order is part of the contract with PuzzleDallesMove, which receives the index plus
        // one: N is 1, S is 2, E is 3 and W is 4.
        static const char* const kMoves[4] = { "N", "S", "E", "W" };
        for (int32_t i = 0; i < 4; ++i)
            if (strcasecmp(text, kMoves[i]) == 0) {
                PuzzleDallesMove(i + 1);
                return nullptr;
            }
        if (strcasecmp(text, "InitClone") == 0) {
            PuzzleDallesInitClone();
        } else if (strncmp(text, "SetClonePosition", 16) == 0) {
            // The name is 16 characters long, so the position starts at 17, after one separator.
            // When the text ends right at the name, the pointer stays on the terminator and an
            // empty text is passed instead of reading past the end. Unlike the words above, this
            // name and the next must match in letter case.
            PuzzleDallesSetClonePosition(text[16] ? text + 17 : text + 16);
        } else if (strncmp(text, "SetMaiaPosition", 15) == 0) {
            int32_t position = 0;
            // The separator is tested first: if the text ends at 15, the test fails and nothing
            // beyond the terminator is read. "SetMaiaPosition 7" passes 7.
            if (text[15] == ' ' && ReadNumber(text + 16, &position))
                PuzzleDallesSetMaiaPosition(position);
            else
                Log("Erreur( CGameCore \\ PuzzleDalles ) : position sans num\xe9ro '%s' !\n", text);
        }
        return nullptr;
    }
    // The command's name is passed along just for the error line of CurrentAs.
    static const char* Scrolling(CGameCore& core, bool on, const char* command)
    {
        if (auto* main = CurrentAs<CMainInterface>(core, command))
            main->SetAnimatedScrolling(on);
        return nullptr;
    }
    static const char* EnableScrolling(CGameCore& core, const char*)
    {
        return Scrolling(core, true, "EnableInterfaceScrolling");
    }
    static const char* DisableScrolling(CGameCore& core, const char*)
    {
        return Scrolling(core, false, "DisableInterfaceScrolling");
    }
    static const char* ColorFilter(CGameCore& core, const char* name, const char* argument)
    {
        // The answer is handed over through m_commandResult so that it outlives this call; an
        // empty one is turned into null, which the script sees as nil.
        core.m_effects.Command(name, argument, &core.m_commandResult);
        return core.m_commandResult.empty() ? nullptr : core.m_commandResult.c_str();
    }
    static const char* IsColorFilterEnabled(CGameCore& core, const char* a)
    {
        return ColorFilter(core, "IsColorFilterEnabled", a);
    }
    static const char* EnableColorFilter(CGameCore& core, const char* a)
    {
        return ColorFilter(core, "EnableColorFilter", a);
    }
    static const char* DisableColorFilter(CGameCore& core, const char* a)
    {
        return ColorFilter(core, "DisableColorFilter", a);
    }
    static const char* SetColorFilter(CGameCore& core, const char* a)
    {
        return ColorFilter(core, "SetColorFilter", a);
    }
    static const char* LoadAndSet(CGameCore& core, const char* argument)
    {
        // The fields are the load file, level, decor, scene and view, in the order CPuzzleLoader
        // takes them; words after the fifth are ignored.
        std::vector<std::string> fields = Words(argument);
        if (fields.size() < 5) {
            Log("Erreur( CGameCore \\ LoadAndSet ) : cinq champs attendus '%s' !\n", argument ? argument : "");
            return nullptr;
        }
        for (std::string& field : fields)
            DollarsToSpaces(field);
        // A blank-separated list cannot hold an empty field, so a last field starting with '#'
        // stands for no view.
        if (fields[4][0] == '#')
            fields[4].clear();
        core.PostStartPuzzle(new CPuzzleLoader(fields[0], fields[1], fields[2], fields[3], fields[4]));
        // The lock outlasts this command: the loader lifts it with the cross-fade it starts when
        // the load finishes or when it gives up, so a new way out of that screen must start one
        // too.
        core.m_effects.SetTransitionLock(true);
        return nullptr;
    }
    static const char* AddNews(CGameCore&, const char* argument)
    {
        int32_t id = 0;
        if (ReadNumber(argument, &id))
            CJournal::AddNews(id);
        else
            Log("Erreur( CGameCore \\ AddNews ) : nouvelle sans num\xe9ro '%s' !\n", argument ? argument : "");
        return nullptr;
    }
    // The page-turning method is a template argument, so each instantiation is a plain function
    // that fits a table row without a handler written out for it.
    template <void (CJournalInterface::*Turn)()> static const char* Journal(CGameCore& core, const char*)
    {
        if (auto* journal = CurrentAs<CJournalInterface>(core, "Journal"))
            (journal->*Turn)();
        return nullptr;
    }
    static const char* FillJournal(CGameCore&, const char*)
    {
        CJournal::FillJournal();
        return nullptr;
    }
    static const char* RestaureCam(CGameCore& core, const char*)
    {
        core.SetOrientationWithSwitch(true);
        return nullptr;
    }
    static const char* SetHandleIsolatedZone(CGameCore&, const char* argument)
    {
        CZoneItem::SetHandleIsolatedZone(FirstIs(argument, '1'));
        return nullptr;
    }
    static const char* IsDVDMode(CGameCore& core, const char*) { return Yes(core.IsDvdMode()); }
};

namespace {

// The second column asks for an exact match of letter case. Whole names are compared, so
// "GetProfile" and "GetProfileVar" do not shadow each other; of two rows with equal names, the
// first would win.
const CGameCore::SCommand kCommands[] = {
    { "include", false, SGameCommands::Include },
    { "SetProfile", false, SGameCommands::SetProfile },
    { "GetProfile", true, SGameCommands::GetProfile },
    { "SetProfileVar", false, SGameCommands::SetProfileVar },
    { "GetProfileVar", false, SGameCommands::GetProfileVar },
    { "SetSpeed", false, SGameCommands::SetSpeed },
    { "ShowSubtitles", false, SGameCommands::ShowSubtitles },
    { "SetCenterView", false, SGameCommands::SetCenterView },
    { "DisplayCard", false, SGameCommands::DisplayCard },
    { "GetBack", false, SGameCommands::GetBack },
    { "GoTo", false, SGameCommands::GoTo },
    { "PuzzleDalles", false, SGameCommands::PuzzleDalles },
    { "EnableInterfaceScrolling", false, SGameCommands::EnableScrolling },
    { "DisableInterfaceScrolling", false, SGameCommands::DisableScrolling },
    { "IsColorFilterEnabled", false, SGameCommands::IsColorFilterEnabled },
    { "EnableColorFilter", false, SGameCommands::EnableColorFilter },
    { "DisableColorFilter", false, SGameCommands::DisableColorFilter },
    { "SetColorFilter", false, SGameCommands::SetColorFilter },
    { "LoadAndSet", false, SGameCommands::LoadAndSet },
    { "AddNews", false, SGameCommands::AddNews },
    { "JournalPrev", false, SGameCommands::Journal<&CJournalInterface::PreviousPage> },
    { "JournalNext", false, SGameCommands::Journal<&CJournalInterface::NextPage> },
    { "JournalEnd", false, SGameCommands::Journal<&CJournalInterface::LastPage> },
    { "JournalStart", false, SGameCommands::Journal<&CJournalInterface::FirstPage> },
    { "FillJournal", false, SGameCommands::FillJournal },
    { "RestaureCam", false, SGameCommands::RestaureCam },
    { "SetHandleIsolatedZone", false, SGameCommands::SetHandleIsolatedZone },
    { "IsDVDMode", false, SGameCommands::IsDVDMode },
};

} // namespace

const CGameCore::SCommand* CGameCore::GetCommands(size_t* count)
{
    if (count)
        *count = std::size(kCommands);
    return kCommands;
}

const char* CGameCore::SendCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    // "loadandset" finds its row, while "getprofile" finds none and ends in null, which a script
    // cannot tell from a command without an answer. Handlers reached from here get an empty text
    // in place of a null argument.
    for (const SCommand& row : kCommands)
        if (row.exactCase ? strcmp(row.name, command) == 0 : strcasecmp(row.name, command) == 0)
            return row.run(*this, argument ? argument : "");
    return nullptr;
}
