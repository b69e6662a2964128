// The chapter loading screen, which only the game command "LoadAndSet" makes: a
// full-screen picture of the chapter with a progress bar, shown while the module
// asks the core to load a level file and to switch to a level, decor, scene and
// view. The level load blocks the frame loop, so the screen's interface draws
// and presents itself from inside the progress commands that the scene's
// activation sends; "CloseProgressBar" ends it with a long cross-fade. A level
// that does not arrive (its file refused, a name it does not hold) ends it too,
// with an error line, so that the player is never left on the loading screen.
#pragma once

#include "core/Interface.h"
#include "core/ScriptObject.h"

#include <cstdint>
#include <string>

class CPuzzleLoaderInterface;
class CSprItem;
class CWidget;

class CPuzzleLoader : public CScriptObject {
public:
    // The module's name, which the program's key dispatch knows it by.
    static constexpr const char kModuleName[] = "Loader";
    CPuzzleLoader(std::string file, std::string level, std::string decor, std::string scene, std::string view);
    // Close.
    ~CPuzzleLoader() override;

    // The cursor hidden, the module's script, the loader interface current and
    // drawn, the ambient and 3D-effect volumes 0. False when the script fails.
    bool Start() override;
    // The first update draws the screen and asks for the load and the switch.
    void Update(uint32_t time) override;
    void Draw() override { }
    // The loader interface deleted, the previous interface current, the ambient
    // and 3D-effect volumes 100. Safe to run twice.
    void Close() override;

    CInterface* GetPreviousInterface() const { return m_previous; }
    CPuzzleLoaderInterface* GetLoaderInterface() const { return m_interface; }
    // "CloseProgressBar" came: the level is there.
    void SetLoaded() { m_loaded = true; }

    const std::string m_file, m_level, m_decor, m_scene, m_view;

private:
    // Once the requests were carried out without the level arriving: said once,
    // the screen ends and the player is given back the place the load left (a
    // level it had released comes back) or the menu.
    void GiveUpWhenRefused();

    CInterface* m_previous = nullptr;
    CPuzzleLoaderInterface* m_interface = nullptr;
    bool m_done = false;
    bool m_loaded = false;
    bool m_givenUp = false;
};

class CPuzzleLoaderInterface : public CInterface {
public:
    // A screen over the game: the game's dialogue lines go to the game's interface.
    bool ShowsDialogue() const override { return false; }
    // The bar's clip edges on the screen: empty and full.
    static constexpr int32_t kBarLeft = 86;
    static constexpr int32_t kBarWidth = 642;

    explicit CPuzzleLoaderInterface(CPuzzleLoader* owner);

    // The base creation, then the chapter's picture ("FondLoader") over the whole
    // screen and its empty bar ("SPR_ProgBar" in the widget "ProgressBar"), by the
    // script globals "nChapitre", "nQuete" and "nSequence". False (nothing attached)
    // when the base creation fails or the chapter is outside 1 to 9.
    bool Create(const char* scriptFile) override;
    // No mouse handling, no item events.
    void Update(uint32_t time) override { (void)time; }
    void OnItemEvent(CWidget*, uint32_t, uintptr_t) override { }
    // "UpdateProgressBar" n, "SetProgressBarRange" n and "CloseProgressBar" in any
    // letter case; any other command goes on to the in-game interface. Always null.
    const char* SendCommand(const char* command, const char* argument) override;

    // The chapter whose picture shows for the globals read (a chapter, quest and
    // sequence of the scripts, as numbers).
    static int64_t PictureChapter(double chapter, double quest, double sequence);

    // The range (a negative one is refused with an error line); the bar empty, drawn and presented.
    void SetProgressRange(int32_t range);
    // Progress moved by `steps` within 0 and the range, the bar clipped to it, the
    // interface music faded by the part left, drawn and presented.
    void AdvanceProgress(int32_t steps);
    // The music stopped, the bar full, the module's end asked for, "LoadEnd" to
    // the in-game interface's script, the long cross-fade, the cursor shown and the
    // previous interface current.
    void CloseProgress();

    int32_t GetProgress() const { return m_progress; }
    int32_t GetRange() const { return m_range; }
    CSprItem* GetBar() const { return m_bar; }
    CWidget* GetBarWidget() const { return m_barWidget; }

private:
    void DrawAndPresent();

    CPuzzleLoader* m_owner;
    CSprItem* m_bar = nullptr;
    CWidget* m_barWidget = nullptr;
    int32_t m_progress = 0;
    int32_t m_range = 0;
    int32_t m_chapter = 0;
};
