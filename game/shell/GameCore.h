// CGameCore: the game's engine core. It is the core singleton of the program
// (installed by GameInit before the core's creation) and adds what is the
// game's own to the engine's frame: the mouse buttons latched as each frame
// begins and the right button's hold time, the screen colour filter drawn at
// its end, the video skip (space or a fresh right click), the cross-fades
// chosen by transition code, the window title and the disc prompt, the drag of
// a spell object put back when the view changes, the journal cleared for a new
// game, the module factory, the game commands and the player profiles.
#pragma once

#include "core/Core.h"
#include "game/ScreenEffects.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CMainInterface;

class CGameCore : public CCore {
public:
    CGameCore();
    ~CGameCore() override;

    // ---- the engine core's hooks ----
    void OnFrameEnd(bool completed) override;
    void OnFrameBegin() override;
    void OnPlayVideo() override { }
    void RefreshItems() override;
    void ReleaseItems() override;
    void Destroy() override;
    void OnReInitGame() override;
    bool IsVideoSkipRequested(const char* text, bool flag) override;
    const char* GetInsertDiscText(int disc) override;
    const char* GetWindowTitle() override;
    void SetStateDecor(const char* decor, const char* scene, const char* view) override;
    void StartPuzzle(const char* name) override;
    CTransitionBase* CreateTransition(int code) override;
    void DestroyTransition(CTransitionBase* transition) override;
    const char* SendCommand(const char* command, const char* argument) override;
    int32_t OnFrameTimer(SFrameTimer*) override { return 0; }

    // ---- what the screens read ----
    // How long the right button has been held, as of the previous frame's begin
    // (milliseconds); -1 while it is not held.
    int32_t GetRightHoldTime() const { return m_rightHoldTime; }
    CGameScreenEffects& GetScreenEffects() { return m_effects; }
    // The in-game interface (the core's main interface), null when it is of another class.
    CMainInterface* GetGameInterface();
    // Sets the loop flag of cursors 0 to 14: only the one over a way on (9) loops.
    void SetCursorLoops();

    // ---- player profiles (folders "Profile1" to "Profile5" of the Users folder beside the data) ----
    // Makes the profile's folder and its settings file with the first values;
    // false when the folder is there already (nothing changes then).
    bool CreateProfile(const char* name);
    // Makes the profile current and applies its settings: display (one rebuild
    // asked for), camera speed, wave-out volume, subtitles. False for a name
    // that would leave the Users folder (an error line).
    bool SetProfile(const char* name);
    // A key of the profile's settings: true with its whole value when it is not empty.
    bool GetProfileVar(const char* profile, const char* key, std::string& value);
    // Writes a key of the profile's settings; false, with an error line, when it cannot be written.
    bool SetProfileVar(const char* profile, const char* key, const char* value);
    // The configuration's nProfiles (0 when missing).
    int32_t GetProfileCount();
    // The entries of the Users folder, one by one (names without extension); false at the end.
    bool FindFirstProfile(std::string& name);
    bool FindNextProfile(std::string& name);
    // Closes the search of the Users folder (also done at its end and by Destroy).
    void EndProfileSearch();
    const std::string& GetCurrentProfile() const { return m_profile; }
    // The profile's settings file ("" for a name that would leave the Users folder).
    static std::string ProfileSettingsFile(const char* profile);

    // The game commands' table, in the order names are compared (tests read it).
    struct SCommand {
        const char* name;
        bool exactCase;
        const char* (*run)(CGameCore& core, const char* argument);
    };
    static const SCommand* GetCommands(size_t* count);

protected:
    friend struct SGameCommands;
    int32_t m_rightHoldTime = -1;
    std::string m_profile;
    SMouseLatch m_lastButtons;
    CGameScreenEffects m_effects;
    int32_t m_rightPressTime = 0;
    bool m_videoSkipLatch = false;
    std::string m_commandResult;
    void* m_profileSearch = nullptr;
};

// The game core, null when the core singleton is another class or there is none.
CGameCore* GetGameCore();
