// CCore: the engine core. One object, reached from everywhere through GetCore(),
// that owns the engine's managers for the whole run (file manager, string table,
// script manager, fonts, the core's sound manager, the save manager, the 3D
// world, the DirectDraw window), holds the world state and runs the frame as a
// scheduler task. The game layer derives its game core from it, overrides the
// hooks and installs it with CCore::SetInstance.
#pragma once

#include "core/CoreEvent.h"
#include "core/Item.h"
#include "core/Neighbours.h"
#include "core/ScriptObject.h"
#include "files/FileManager.h"
#include "files/StringTable.h"
#include "gfx2d/Texture.h"
#include "math3d/Camera.h"
#include "os/user.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Task.h"
#include "script/ScriptManager.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CDecor;
class CInterface;
class CItem;
class CLevel;
class CMenu;
class CSaveManager;
class CScene;
class CScriptObject;
class CTransitionBase;

// The font character sets the language selects.
constexpr uint32_t CORE_CHARSET_ANSI = 0;
constexpr uint32_t CORE_CHARSET_SHIFTJIS = 128;
constexpr uint32_t CORE_CHARSET_RUSSIAN = 204;

// The cursor's visibility, one for the whole core.
class CCursorState {
public:
    virtual ~CCursorState() = default;
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }

private:
    bool m_visible = true;
};

class CCore {
public:
    // What the script manager asks of the core.
    class CHost : public CScriptHost {
    public:
        explicit CHost(CCore* core)
            : m_core(core)
        {
        }
        bool IsDevelopmentMode() override { return m_core->m_devMode; }
        bool IsDebuggerOn() override { return m_core->m_debugger; }
        HWND GetMainWindow() override { return m_core->m_windowHandle; }
        CFileManager* GetFileManager() override { return &m_core->m_fileManager; }
        void OnAction(DWORD handle, const char* sender, const char* action, uintptr_t first, DWORD second) override
        {
            m_core->OnAction(handle, sender, action, first, second);
        }
        const char* GetItemName(CItem* item) override;

    private:
        CCore* m_core;
    };
    using LevelMap = std::map<std::string, CLevel*>;

    CCore();
    virtual ~CCore();
    CCore(const CCore&) = delete;
    CCore& operator=(const CCore&) = delete;

    // ---- the singleton ----
    static CCore* GetInstance();
    static void SetInstance(CCore* core);
    // The instance, without making one.
    static CCore* Existing();
    static void StaticMembersInit();
    CDirectDrawWindow* GetDirectDrawWindow() { return &m_window; }

    // ---- hooks and virtual operations (game core overrides) ----
    virtual void OnFrameEnd(bool completed) { }
    virtual void OnFrameBegin() { }
    virtual void OnStopVideo() { }
    virtual void OnPlayVideo() { }
    virtual void OnPostDrawScene() { }
    virtual void OnPreDrawScene() { }
    virtual void OnPostDrawInterface() { }
    virtual void OnPreDrawInterface() { }
    virtual void RefreshItems();
    virtual void ReleaseItems();
    virtual bool Create(
        const char* dataPath, CInterface* interface, CSaveManager* saveManager, const char* stringTableFile);
    virtual void Destroy();
    // The teardown's first step, run again by it (then doing nothing): the movie stopped,
    // and every module ended, the running one first and then each one it interrupted with
    // the interface that was current under it, so that a screen closing finds everything
    // it reaches still whole; the modules posted and never started go too. A game core
    // runs it first, while its own parts stand.
    void EndModules();
    virtual void OnReInitGame() { }
    // A new game: the main interface made again, the saved globals forgotten, the
    // scripts run again and the view as at start (no orientation pending, the
    // panorama's camera turned back), then OnReInitGame. 0, or -1 at the first step
    // that fails.
    int32_t ReInitGame();
    // The display settings into the configuration (bUseHardware,
    // bUse32BitsSprites, bUse32BitsScreen, bScreenResolution, as decimal text)
    // and a display rebuild asked for.
    void GfxEngineUpdate(int hardware, int sprites32, int screen32, int resolution);
    virtual bool IsVideoSkipRequested(const char* text, bool flag) { return false; }
    virtual const char* GetInsertDiscText(int disc) { return ""; }
    virtual const char* GetWindowTitle() { return ""; }
    virtual CTransitionBase* CreateTransition(int code) { return nullptr; }
    virtual void DestroyTransition(CTransitionBase* transition) { }
    virtual bool Flip();
    virtual void OnAction(uint32_t handle, const char* sender, const char* action, uintptr_t first, uint32_t second);
    virtual const char* SendCommand(const char* command, const char* argument) { return nullptr; }

    // ---- the frame ----
    // The frame-timer record: when the last timer step finished, the seconds
    // gathered since, and a value the core resets but does not read.
    struct SFrameTimer {
        double start = 0.0;
        double elapsed = 0.0;
        double spare = 0.0;
    };
    // One frame: the event queue, then the phases in their fixed order. Each
    // phase answers 1 to end the frame at once (the later phases and the flip
    // skipped) or 0 to go on.
    virtual void RunFrame();
    virtual int32_t UpdateVideo();
    virtual int32_t MainLoop();
    virtual int32_t UpdatePuzzle();
    virtual int32_t UpdateMenu();
    virtual int32_t UpdateLevel();
    virtual int32_t OnFrameTimer(SFrameTimer* timer) { return (void)timer, 0; }
    virtual int32_t UpdateTransition();
    virtual int32_t Present();
    virtual int32_t EndFrame();
    virtual int32_t UpdateLoadAndSet();
    virtual int32_t UpdateScreens();
    // Frames still to be completed without a flip.
    void SkipFlips(int32_t count) { m_flipSkip = count; }
    int32_t GetFlipSkip() const { return m_flipSkip; }
    void SetAmbianceDuringVideo(bool on) { m_ambianceDuringVideo = on; }
    // Showing the menu opens a screen, hiding it closes one: the buttons down are
    // held over (core/ScreenInput.h); see GuardClosedScreenClick.
    void SetMenuShown(bool shown);
    bool IsMenuShown() const { return m_menuShown; }
    // The menu is shown, no module or video over it, and it has no page it
    // could build: nothing there answers the player but Escape, which ends the game.
    bool IsMenuUnusable() const;

    // ---- the event queue ----
    bool PostPlayVideo(const char* file, int x, int y, int width, int height, const char* subtitles);
    bool PostStopVideo();
    virtual bool PostLoadLevel(const char* file);
    virtual bool PostSetStateLevel(const char* level, const char* decor, const char* scene, const char* view);
    // A switch of level, decor, scene and view (script function SetStateLevel): the current
    // interface first hears "SetHandleIsolatedZone" "1", then the switch is posted.
    bool SetStateLevel(const char* level, const char* decor, const char* scene, const char* view);
    bool PostDestroyLevel(const char* level);
    bool PostDestroyAllLevels();
    const std::vector<CCoreEvent>& GetEvents() const { return m_events; }
    bool IsVideoPlaying() const { return m_videoPlaying; }
    CCoreVideoItem* GetVideoItem() { return m_videoItem; }

    // ---- levels and view switching ----
    bool SetCurLevel(const char* name);
    bool SetCurDecor(const char* name);
    bool SetCurScene(const char* name);
    bool SetCameraView(const char* view, bool smooth);
    virtual void SetStateDecor(const char* decor, const char* scene, const char* view);
    // An orientation that is no rotation (its length far from 1: a zero quaternion, a
    // part of a saved view lost) is replaced by none, the view along the level's axes,
    // with a line.
    void SetCameraOrientation(const CQuaternion& orientation, const C3DVector& position, float fieldOfView);
    // At the next pending switch, the orientation saved in the scripts' globals
    // is restored instead of the pending view.
    void SetOrientationWithSwitch(bool on) { m_orientationWithSwitch = on; }
    bool IsOrientationWithSwitch() const { return m_orientationWithSwitch; }
    bool IsOrientationPending() const { return m_pendingOrientation; }
    // What a game or a load's scripts leave in the view: the pending camera orientation
    // and its values, the orientation-with-switch flag, and the panorama's camera.
    struct SViewState {
        bool pendingOrientation = false;
        bool orientationWithSwitch = false;
        CQuaternion quaternion { 0.0f, 0.0f, 0.0f, 1.0f };
        C3DVector position { 0.0f, 0.0f, 0.0f };
        float fieldOfView = 0.0f;
        SCorePanoramaCamera panorama;
    };
    SViewState GetViewState() const;
    // Puts the view back as it was kept; a new game's is SViewState() (nothing pending,
    // the camera at the world's origin looking along its axes, as at start).
    void SetViewState(const SViewState& state);
    void DestroyLevels();
    const char* GetCurLevelName();
    const char* GetCurLevelFileName();
    const char* GetCurDecorName();
    const char* GetCurSceneName();
    CScene* GetCurScenePtr();
    CDecor* GetCurDecorPtr();
    CLevel* GetCurLevel();
    CLevel* FindLevel(const char* name);
    // Keeps a read level under its name (owned from then on); a level of the
    // same name is destroyed first.
    void AddLevel(const char* name, CLevel* level);
    size_t GetLevelCount() const { return m_levels.size(); }
    void RequestLoadAndSet(
        const char* decor, const char* scene, const char* view, const char* video, const char* firstView);
    bool IsLoadAndSetActive() const { return m_loadAndSetActive; }
    int32_t GetLoadAndSetStep() const { return m_loadAndSetStep; }
    bool IsSwitchPending() const { return m_pendingSwitch; }
    bool IsLevelReleased() const { return m_levelReleased; }
    // The level restore found no place to show after a load: the load is put back and
    // the menu comes once no screen is over the frame (nothing when no load is unsettled).
    void LoadShowsNoPlace();
    const std::string& GetLevelDestructionName() const { return m_levelDestruction; }

    // The scripts' side of the world state: saving the view into the scripts'
    // globals, reloading the level they name, restoring the orientation they
    // hold. The script interface fills them at start-up; an empty one does nothing.
    struct SWorldScripts {
        int (*saveWarpState)() = nullptr;
        int (*restaureWarpState)() = nullptr;
        int (*restaureOrientation)() = nullptr;
    };
    static void SetWorldScripts(const SWorldScripts& scripts);
    static const SWorldScripts& GetWorldScripts();

    // ---- the module stack ----
    // The module factory (the game core's): makes the named module and posts it.
    virtual void StartPuzzle(const char* name) { (void)name; }
    // A module interrupted by a newer one, waiting with the interface that was current
    // over it (the one the newer module's screen replaced): both come back when the
    // newer module ends. The core owns the module; the interface is the module's or the
    // main one.
    struct SModuleEntry {
        CScriptObject* module = nullptr;
        CInterface* interface = nullptr;
        // Asked for while the menu was shown, or over a module that was.
        bool overMenu = false;
        bool operator==(const SModuleEntry&) const = default;
    };
    // Takes the module (owned from here) and posts its start under a new id.
    virtual bool PostStartPuzzle(CScriptObject* module);
    // Starts the running module, just put over the stack.
    virtual void RunTopPuzzle();
    virtual void StopPuzzle();
    virtual void EndPuzzle();
    virtual void PausePuzzle() { m_modulePaused = true; }
    virtual void ResumePuzzle() { m_modulePaused = false; }
    CScriptObject* GetRunningModule() { return m_runningModule; }
    bool IsModuleStarted() const { return m_moduleStarted; }
    bool IsModulePaused() const { return m_modulePaused; }
    // Whether a module asked for under `name` (case-insensitive) runs or waits on the
    // stack, closing or not; an empty name matches none.
    bool IsModuleAlive(const std::string& name) const;

    // ---- creation ----
    bool InitialisalizeLoader();
    static void OnKeyUp(void*);
    bool IsCreated() const { return m_created; }

    // ---- configuration (config.ini beside the program) ----
    bool GetSectionMemoVar(const char* section, const char* key, std::string& value);
    bool SetSectionMemoVar(const char* section, const char* key, const char* value);
    bool GetMemoVar(const char* key, std::string& value);
    bool SetMemoVar(const char* key, const char* value);
    // A script file read whole through the file manager (source or precompiled);
    // false when it cannot be opened or read, or is larger than the scripts' 64 MiB bound (an error line).
    static bool ReadScriptFile(const char* name, std::string& contents);
    bool IsDvdMode() const { return m_dvdMode; }
    bool IsDevMode() const { return m_devMode; }
    bool IsDebugger() const { return m_debugger; }
    bool IsFullScreen() const { return m_fullScreen; }
    bool GetLogFlag() const { return m_logFlag; }
    const std::string& GetInstallPath() const { return m_installPath; }
    const std::string& GetInstallLanguage() const { return m_installLanguage; }
    static uint32_t GetFontCharset();

    // ---- display ----
    // Virtual, so that a test core can fail to open the window again.
    virtual bool CreateWindow();
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void OnDisplayRestore(CDirectDrawWindow* window);
    bool RebuildDisplay();
    bool PostRebuildDisplay();
    // Game time in milliseconds from the game clock, stored in the game time.
    int32_t UpdateGameTime();
    int32_t GetGameTime() const { return m_gameTime; }
    uint16_t GetDisplayWidth() const { return m_displayWidth; }
    uint16_t GetDisplayHeight() const { return m_displayHeight; }
    bool IsHighResolution() const { return m_highResolution; }
    bool IsHardware() const { return m_hardware; }
    bool IsWindowReady() const { return m_windowReady; }
    const CPixelFormat& GetScreenFormat() const { return m_screenFormat; }
    const CPixelFormat& GetWorkFormat() const { return m_workFormat; }
    const C3DCamera& GetInterfaceCamera() const { return m_interfaceCamera; }
    C3DCamera* GetDisplayCameraPointer() { return &m_displayCamera; }
    C3DCamera* GetInterfaceCameraPointer() { return &m_interfaceCamera; }
    // The game clock now, in seconds: the process clock (the time source's).
    static double ClockNow();

    // ---- disc locator ----
    static int FindCdRomDrive();
    int FindDiscDrive(int disc);
    static bool WaitForDisc(BYTE discIndex, void* core);
    const char* GetCdRomRoot() const { return m_cdRomRoot; }
    bool IsDiscWaitPaused() const { return m_discWaitPause; }

    // ---- core services ----
    bool RegisterSoundManager(CCoreSoundManager* manager);
    bool UnRegisterSoundManager(CCoreSoundManager* manager);
    bool IsSoundManagerRegistered(CCoreSoundManager* manager) const;
    bool StopAllSounds();
    void SetSfxVolume(int volume);
    void SetVoiceVolume(int volume);
    void SetAmbientVolume(int volume);
    void SetSfx3dVolume(int volume);
    // The script-created items: the core owns them (an item owned elsewhere is refused);
    // every other holder keeps a reference, which DestroyItem's deletion clears.
    bool AddItem(CItem* item);
    bool DestroyItem(CItem* item);
    bool DestroyItemByName(const char* name);
    CItem* FindItem(const char* name);
    // The script-created item of that name, else the current scene's.
    CItem* FindItemOrSceneItem(const char* name);
    bool CreateMask(const char* tgaFile);
    void DestroyMask();
    CItem* GetMask() { return m_mask; }
    void StartTransition(int code);
    void EndTransition();
    bool SetTransitionState(int value);
    bool IsTransitionRunning() const { return m_transition != nullptr; }
    bool BuildMenu();
    CMenu* GetMenu() { return m_menu; }
    void ExitGame();
    bool ShowMessageHBox(const char* background, uint32_t textId, bool buttons, bool secondButton,
        uint32_t notifyHandle);
    bool ShowMessageTBox(
        const char* background, const char* text, bool buttons, bool secondButton, uint32_t notifyHandle);
    void CloseMessageBox();
    void SetMessageBoxBackground(const char* spriteFile);
    const std::string& GetMessageBoxBackground() const { return m_messageBoxBackground; }
    bool BuildPrintManager();
    void DestroyPrintManager();
    CCorePrintManager* GetPrintManager() { return m_printManager; }
    void SetCenterView(bool on);
    bool GetCenterView() const { return m_centerMouseCopy; }
    CTexture* GetSpriteTexture(uint8_t size);
    void SetCurInterface(CInterface* interface);
    CInterface* GetCurInterface() { return m_currentInterface; }
    // A dialogue line (script function PlayDialog) in the interface whose talk it is
    // (TalkOwner). A negative line only tells the scripts that it ended. `colour` is
    // 0xAARRGGBB. True when the interface accepted it.
    bool PlayDialog(const char* speaker, int32_t mode, int32_t line, uint32_t colour);
    // A question's replies (script function PlayMultipleChoiceDialog), in the interface
    // whose talk it is. True when the interface accepted them.
    bool PlayMultipleChoiceDialog(const char* speaker, int32_t count, const int32_t (&replies)[4],
        uint32_t colour1, uint32_t colour2);
    // Whose talk is asked for now, and the sounds it is heard through. The screen on top's
    // (IsScreensTalk) in its interface, heard through the current scene's sounds while the
    // level shows (an active scene, no module running), else through the interface's own;
    // else the game's: the game's interface whatever screen is on top, heard through the
    // current scene's sounds while it is active, else the game's interface's. Null without
    // a current interface.
    CInterface* TalkOwner(CCoreSoundManager** sounds);
    // Whether the talk asked for now is the screen on top's: its interface shows dialogue,
    // its module is not closing, and the screen asked (its interface's or its module's
    // script, or the engine's own code while no script runs). A module over the game's
    // interface (a close-up) asks through its module's script or its code.
    bool IsScreensTalk();
    // Whether `asker` speaks for the screen on top: its interface's or its module's
    // script, or the engine's own code while no script runs.
    bool IsScreenScript(uint32_t asker) const;
    // Ends the dialogue (script function StopDialog): the current interface's, and
    // the game's when its line plays under a screen (the options, the journal, a
    // puzzle), which ends there as it would without the screen.
    void StopDialog();
    // Ends the game's own dialogue only, the pointer left where the player has it.
    void StopGameDialog();
    CInterface* GetMainInterface() { return m_mainInterface; }
    void RequestStopVideo() { m_videoStopRequested = true; }

    // ---- cursors ----
    bool AllocTabCursor();
    void FreeTabCursor();
    // Loads slot `slot` (0 to 15) from a sprite file; a file loaded once serves every slot naming it.
    bool Cursor(int32_t slot, const char* spriteFile);
    // Selects a loaded slot; refused while the dragged object's cursor is held.
    bool SetCursor(int32_t slot);
    // Asks the main interface's script for cursor `cursor` ("SetCursor" as a queued action
    // notification, script function ChangeCursor); false without a current interface.
    bool ChangeCursor(int32_t cursor);
    void SetObjectCursor(CItem* sprite);
    void ReleaseCursor() { m_objectCursorReleased = true; }
    CItem* GetCurCursor();
    CItem* GetCursorSprite(int32_t slot) const;
    const std::string& GetCursorFile(int32_t slot) const;
    void ShowCursor(bool shown);
    bool IsCursorVisible() const { return m_cursorState.IsVisible(); }
    CCursorState& GetCursorState() { return m_cursorState; }
    uint32_t GetCursor() const { return m_cursor; }
    void SetMenuCursorInUse(bool inUse) { m_menuCursorInUse = inUse; }
    void SetMenuCursor(uint32_t slot) { m_menuCursor = slot; }
    bool IsMenuCursorInUse() const { return m_menuCursorInUse; }
    uint32_t GetMenuCursor() const { return m_menuCursor; }
    void SetCursorChosen() { m_cursorChosen = true; }
    bool IsCursorChosen() const { return m_cursorChosen; }
    // The frame's cursor: kept inside the screen, animated and drawn; 0.
    virtual int32_t UpdateCursor();

    // ---- mouse buttons latched at the start of each frame ----
    struct SMouseLatch {
        uint8_t left = 0, right = 0, middle = 0;
    };
    // This frame's buttons from the input state; the previous frame's are what
    // the screens saw at the last latch (a press consumed by clearing the current
    // latch stays down for the next frame). A button held over a screen's opening
    // or closing, and a press of the gesture that closed a screen, read as up
    // until let go, their release unseen (core/ScreenInput.h).
    void LatchMouseButtons();
    // Forgets this frame's buttons; a button still held is not a fresh press at the next latch.
    void ClearMouseButtons() { m_buttons = m_previousButtons = SMouseLatch(); }
    SMouseLatch& GetButtons() { return m_buttons; }
    const SMouseLatch& GetPreviousButtons() const { return m_previousButtons; }
    // Down in this frame and up in the previous one.
    bool IsFreshLeftPress() const { return m_buttons.left && !m_previousButtons.left; }
    void ClearLeftButton() { m_buttons.left = 0; }
    // A screen (a module, the menu) has closed: the buttons down are held over,
    // and the presses that go on the gesture pressed last (core/Gesture.h: a
    // double or triple click, a long press and a quick click) are forgotten by the
    // latch, said in the log, so that they do not act on what lies beneath.
    void GuardClosedScreenClick(const std::string& screen);

    // ---- world state reached by the rebuild (levels and modules fill it) ----
    // The current level's current scene, without a log line; null when there is none.
    CScene* GetCurrentScene();
    void SetRunningModule(CScriptObject* module) { m_runningModule = module; }
    // The waiting modules, the oldest first.
    const std::vector<SModuleEntry>& GetModuleStack() const { return m_moduleStack; }
    CTransitionBase* GetTransition() { return m_transition; }
    CCoreWorld* GetWorld() { return m_world; }
    CDirectDrawSurface* GetBackBuffer() { return m_window.GetBackBuffer(); }
    // The game time from the clock, in milliseconds, cut to 32 bits; the game
    // time itself is left alone.
    uint32_t ClockMilliseconds() const;

    // ---- owned managers ----
    CFileManager& GetFileManager() { return m_fileManager; }
    CStringManager& GetStringManager() { return m_stringManager; }
    CScriptManager* GetScriptManager() { return &m_scriptManager; }
    CCoreSoundManager* GetSoundManager() { return m_soundManager; }
    CSaveManager* GetSaveManager() { return m_saveManager; }
    // The processor speed in MHz kept by Create (0 before it). The process clock
    // measures it aside at start-up; when that is not over at Create, the value is
    // kept at the first asking (which waits for the measurement).
    uint32_t GetCPUSpeed() const;

    // Tests: the process-wide values back to their start (locale, code page,
    // font character set, the display re-creation flag, the prompt flag).
    static void ResetStatics();

protected:
    void ReadConfiguration();
    void SetupCameras();
    void InitializeWorkTextures();
    void ReleaseWorkTextures();
    void SetLanguage();
    std::string ProgramFilePath(const char* name, const char* ext) const;
    const char* DiscLabel(int disc, bool secondSearch) const;
    int SearchDrives(const char* label) const;
    void RunDiscPrompt(int disc);
    // The frame's pieces.
    void DrainEvents();
    void HandleEvent(const CCoreEvent& event, bool& stop);
    bool StartVideo(const CCoreEvent& event);
    void StopVideo();
    void StartModule(const CCoreEvent& event);
    void LoadLevel(const std::string& file);
    void SetLevelEvent(const CCoreEvent& event);
    void DestroyLevelEvent(const std::string& name);
    bool HasCurLevel() const;
    void ApplyPendingCamera(const char* method);
    void DeleteVideoItem();
    void DrawInterface();
    // The scripts' root script run by the script manager (made, or run again for a
    // new game), its registrations for saving told to the save manager as the root's.
    bool RunRootScript(bool create);
    // After a switch that showed no place and left none to stay in: the menu, with a line,
    // and the game left (LeaveGameWithoutPlace) unless a released level comes back.
    void ReturnToMenuIfNowhere();
    // No scene shown and none coming: the levels destroyed, the game reset as for a new
    // game (ReInitGame) and the menu's current page built again, so that it offers what
    // it offers before the first game.
    void LeaveGameWithoutPlace();
    // A listed save's load, once the screens, the video and the requests it led to are
    // over: it stands when a place is shown (or its save names none), else it is put
    // back and the menu comes as for a place lost.
    void SettleLoad();

    CCoreSoundManager* m_soundManager = nullptr;
    bool m_centerMouse = true;
    bool m_hardware = false;
    // The renderer the last window was opened with (-1 before the first), said when it changes.
    int m_renderer = -1;
    bool m_sprites32 = false;
    bool m_softBilinear = false;
    C3DCamera m_displayCamera;
    C3DCamera m_interfaceCamera;
    CPixelFormat m_screenFormat;
    CPixelFormat m_workFormat;
    CPixelFormat m_textureFormat;
    CTexture m_textures[5]; // square work textures of 16, 32, 64, 128 and 256 pixels
    double m_clockBase = 0.0;
    double m_savedGameTime = 0.0;
    CDirectDrawWindow m_window;
    bool m_logFlag = false;
    bool m_ambianceDuringVideo = true;
    uint16_t m_displayWidth = 640;
    uint16_t m_displayHeight = 480;
    std::map<CCoreSoundManager*, uint32_t> m_soundManagers;
    bool m_discWaitPause = false;
    bool m_fullScreen = false;
    bool m_windowReady = false;
    bool m_debugger = false;
    bool m_dvdMode = false;
    bool m_devMode = false;
    int32_t m_gameTime = 0;
    bool m_created = false;
    bool m_spritesAndZonesReenable = false;
    bool m_discPrompt = false;
    int32_t m_wantedDisc = 0;
    int32_t m_foundDisc = -1;
    char m_cdRomRoot[260] = "X:\\";
    bool m_videoStopRequested = false;
    CTask m_frameTask;
    bool m_highResolution = false;
    WNDPROC m_previousWindowProc = nullptr;
    HWND m_windowHandle = nullptr;
    HINSTANCE m_instance = nullptr;
    HICON m_icon = nullptr;
    struct SCursorSlot {
        CItemRef sprite;
        std::string file;
    };
    static constexpr uint32_t kCursorSlots = 16;
    std::vector<SCursorSlot> m_cursors { kCursorSlots };
    uint32_t m_cursorCount = kCursorSlots;
    CCursorState m_cursorState;
    uint32_t m_cursor = 8;
    bool m_objectCursorReleased = false;
    bool m_menuCursorInUse = false;
    uint32_t m_menuCursor = 14;
    bool m_cursorChosen = false;
    CItemRef m_lastDrawnCursor;
    SMouseLatch m_buttons;
    SMouseLatch m_previousButtons;
    SMouseLatch m_rawButtons;
    // The last left press (where, and when on the clock in ms), and the guard a
    // closed screen set from it; see GuardClosedScreenClick.
    struct SPress {
        int32_t x = 0, y = 0;
        double time = 0.0;
        bool made = false;
    };
    SPress m_lastLeftPress;
    SPress m_closedScreenPress;
    std::string m_closedScreen;
    bool m_centerMouseCopy = false;
    CTransitionBase* m_transition = nullptr;
    CItem* m_mask = nullptr;
    CInterface* m_currentInterface = nullptr;
    CInterface* m_mainInterface = nullptr;
    CScriptObject* m_runningModule = nullptr;
    std::vector<SModuleEntry> m_moduleStack;
    CMenu* m_menu = nullptr;
    CSaveManager* m_saveManager = nullptr;
    CCorePrintManager* m_printManager = nullptr;
    std::string m_messageBoxBackground;
    mutable uint32_t m_cpuSpeed = 0;
    mutable bool m_cpuSpeedPending = false;
    std::string m_installPath;
    std::string m_installLanguage;
    std::string m_configFile;
    CHost m_scriptHost { this };
    CScriptManager m_scriptManager;
    CStringManager m_stringManager;
    CFileManager m_fileManager;
    std::vector<CItem*> m_items;
    CCoreWorld* m_world = nullptr;

    // The frame.
    SFrameTimer m_frameTimer;
    bool m_levelPhaseMark = false;
    // The frames run, and the scene the level phase updated last with the frame
    // it did: a panorama not updated in the frame before counts no time for the
    // frames it was not shown (a screen over it, another scene, a transition).
    uint32_t m_frameSerial = 0;
    uint32_t m_sceneUpdateFrame = 0;
    CScriptObjectHandle m_updatedScene;
    size_t m_drainPosition = 0;
    int32_t m_flipSkip = 0;
    bool m_decorSound = false;
    bool m_menuShown = false;
    // The unusable menu was said (once while it stays so).
    bool m_menuUnusableSaid = false;
    bool m_menuMusicPaused = false;
    // Events and the video.
    std::vector<CCoreEvent> m_events;
    CCoreVideoItem* m_videoItem = nullptr;
    bool m_videoPlaying = false;
    // Levels.
    LevelMap m_levels;
    LevelMap::iterator m_curLevel = m_levels.end();
    bool m_curLevelValid = false;
    CLevel* m_levelToUnactivate = nullptr;
    bool m_pendingSwitch = false;
    std::string m_pendingDecor, m_pendingScene, m_pendingView;
    bool m_pendingOrientation = false;
    bool m_orientationWithSwitch = false;
    CQuaternion m_pendingQuaternion { 0.0f, 0.0f, 0.0f, 1.0f };
    C3DVector m_pendingPosition { 0.0f, 0.0f, 0.0f };
    float m_pendingFieldOfView = 0.0f;
    bool m_levelReleased = false;
    bool m_loadAndSetActive = false;
    std::string m_lsVideo, m_lsFirstView, m_lsDecor, m_lsScene, m_lsView;
    int32_t m_loadAndSetStep = 0;
    std::string m_levelDestruction;
    // A switch asked for a place that could not be shown.
    bool m_placeLost = false;
    // Modules.
    bool m_moduleStarted = false;
    bool m_modulePaused = false;
    int32_t m_moduleEnding = 0;
    uint32_t m_nextModuleId = 0;
    std::map<uint32_t, CScriptObject*> m_postedModules;
    // The posted modules asked for while the menu was shown, and whether the running
    // module was: the menu holds the level, and what it opens keeps it held.
    std::set<uint32_t> m_postedOverMenu;
    bool m_moduleOverMenu = false;

    static CCore* s_instance;
    static double s_savedGameTimeAtDeactivation;
    static bool s_recreateDisplay;
    static bool s_promptRunning;
};

// The core of the program (made on first use).
CCore* GetCore();
