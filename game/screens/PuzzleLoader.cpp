#include "game/screens/PuzzleLoader.h"

#include "core/Core.h"
#include "core/CoreEvent.h"
#include "game/LevelRequests.h"
#include "game/screens/MenuInterface.h"
#include "game/screens/ScreenSwap.h"
#include "gfx2d/Sprite.h"
#include "log/Log.h"
#include "script/ScriptManager.h"
#include "sound/SoundManagerEx.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kMusic = "MusiqueInterface";

// The core's sound manager when it holds the interface music; a game without it loads in silence.
CSoundManagerEx* MusicSounds(CCore* core)
{
    auto* sounds = core ? dynamic_cast<CSoundManagerEx*>(core->GetSoundManager()) : nullptr;
    return sounds && sounds->HasSound(kMusic) ? sounds : nullptr;
}

// A script global read as a number; a missing one, or one of another type, is 0.
double NumberGlobal(CScriptManager* scripts, const char* name)
{
    DWORD type = 0;
    ScriptValue value {};
    if (!scripts || !scripts->GetValueWithName(name, &type, &value) || type != SCRIPT_VALUE_NUMBER)
        return 0.0;
    return double(value.number);
}

// Both ambient sounds and 3D effects at `volume`.
void SetLoadVolumes(CCore* core, int volume)
{
    if (!core)
        return;
    core->SetAmbientVolume(volume);
    core->SetSfx3dVolume(volume);
}

} // namespace

// ---- the module ----------------------------------------------------------------------------------

CPuzzleLoader::CPuzzleLoader(std::string file, std::string level, std::string decor, std::string scene, std::string view)
    : m_file(std::move(file))
    , m_level(std::move(level))
    , m_decor(std::move(decor))
    , m_scene(std::move(scene))
    , m_view(std::move(view))
{
}

CPuzzleLoader::~CPuzzleLoader()
{
    CPuzzleLoader::Close();
}

bool CPuzzleLoader::Start()
{
    CCore* core = CCore::Existing();
    if (core) {
        core->ReleaseCursor();
        core->ShowCursor(false);
    }
    if (!Create(kModuleName, "scp\\PuzzleLoader.scp", 100.0f))
        return false;
    m_previous = core ? core->GetCurInterface() : nullptr;
    m_interface = new CPuzzleLoaderInterface(this);
    m_interface->Create("scp\\PuzzleLoaderInterface.scp");
    if (core)
        core->SetCurInterface(m_interface);
    m_interface->Draw();
    SetLoadVolumes(core, 0);
    return true;
}

void CPuzzleLoader::Update(uint32_t)
{
    if (m_done) {
        GiveUpWhenRefused();
        return;
    }
    if (m_interface)
        m_interface->Draw();
    RequestLevelLoad(m_file.c_str());
    RequestLevelState(m_level.c_str(), m_decor.c_str(), m_scene.c_str(), m_view.c_str());
    m_done = true;
}

void CPuzzleLoader::GiveUpWhenRefused()
{
    CCore* core = CCore::Existing();
    if (m_loaded || m_givenUp || !core)
        return;
    // The load and the switch are carried out by the frame before the modules
    // are updated; while one of them is still queued or pending, wait.
    for (const CCoreEvent& event : core->GetEvents())
        if (event.GetType() == CORE_EVENT_LOAD_LEVEL || event.GetType() == CORE_EVENT_SET_LEVEL)
            return;
    if (core->IsSwitchPending())
        return;
    m_givenUp = true;
    // A level the start of this screen released comes back by itself once the
    // screen has ended; without one, and without a scene to stand in, the menu.
    const bool menu = !core->IsLevelReleased() && !core->GetCurScenePtr();
    Log("Erreur( CPuzzleLoader \\ Update ) : Erreur le niveau %s (%s, %s %s) n'est pas arriv\xe9, retour %s !\n",
        m_level.c_str(), m_file.c_str(), m_decor.c_str(), m_scene.c_str(), menu ? "au menu" : "\xe0 la sc\xe8ne quitt\xe9" "e");
    core->StopPuzzle();
    // The cross-fade that a finished load starts also lifts the transition lock of "LoadAndSet".
    core->StartTransition(10);
    core->ShowCursor(true);
    core->SetCurInterface(m_previous);
    if (menu) {
        core->SetMenuShown(true);
        core->SetMenuCursorInUse(true);
    }
}

void CPuzzleLoader::Close()
{
    // Only a module that started has volumes to give back.
    const bool started = m_interface != nullptr || m_previous != nullptr;
    GiveScreenBack(m_previous, m_interface);
    if (started)
        SetLoadVolumes(CCore::Existing(), 100);
}

// ---- the interface -------------------------------------------------------------------------------

CPuzzleLoaderInterface::CPuzzleLoaderInterface(CPuzzleLoader* owner)
    : CInterface(800, 600)
    , m_owner(owner)
{
}

int64_t CPuzzleLoaderInterface::PictureChapter(double chapter, double quest, double sequence)
{
    // Truncated and held within 64 bits: a chapter beyond them is outside 1 to 9 all the same.
    const double whole = std::isnan(chapter) ? 0.0 : std::trunc(std::clamp(chapter, -9.0e18, 9.0e18));
    const int64_t c = int64_t(whole);
    if (c == 4 && quest == 3.0 && sequence == 2.0)
        return 3;
    if (c == 6 && quest == 1.0)
        return 3;
    if (c == 7 && quest == 5.0)
        return 3;
    if (c == 8 && quest != 2.0)
        return 9;
    return c;
}

bool CPuzzleLoaderInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    auto* picture = new CJpegItem;
    auto* bar = new CSprItem;
    const int64_t chapter = PictureChapter(NumberGlobal(m_scriptManager, "nChapitre"),
        NumberGlobal(m_scriptManager, "nQuete"), NumberGlobal(m_scriptManager, "nSequence"));
    auto* root = dynamic_cast<CContainerWidget*>(m_root);
    if (chapter < 1 || chapter > 9 || !root) {
        Log("Erreur ( CPuzzleLoaderInterface \\ Create ) : chapitre %lld sans image !\n", (long long)chapter);
        delete picture;
        delete bar;
        return false;
    }
    m_chapter = int32_t(chapter);
    const std::string pictureFile = "Jpg\\I_Fond_Chapitre" + std::to_string(chapter) + ".jpg";
    const std::string barFile = "Spr\\I_Fond_Chapitre" + std::to_string(chapter) + "_barre.spr";
    // The items join the tree before their files are read: a display failure there
    // (an exception) leaves nothing outside it.
    root->SetItem(picture);
    m_barWidget = new CWidget("ProgressBar", 0.1075f, 0.918f, -1.0f, -1.0f, 0, -1, true, false);
    m_barWidget->SetItem(bar);
    m_bar = bar;
    CCore* core = CCore::Existing();
    picture->Create("FondLoader", pictureFile.c_str(), core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f);
    bar->Create("SPR_ProgBar", barFile.c_str(), -1, 0.0f, 0.0f, 800, 600);
    // Its size is the bar's, taken as it joins the root.
    root->AddChild(m_barWidget);
    if (CSprite* sprite = bar->GetSprite())
        sprite->SetClip(-1, -1, kBarLeft, -1);
    return true;
}

void CPuzzleLoaderInterface::DrawAndPresent()
{
    Draw();
    if (CCore* core = CCore::Existing())
        core->Flip();
}

void CPuzzleLoaderInterface::SetProgressRange(int32_t range)
{
    if (range < 0) {
        Log("Erreur ( CPuzzleLoaderInterface \\ SetProgressRange ) : Etendue negative %d !\n", range);
        return;
    }
    m_range = range;
    if (CSprite* sprite = m_bar ? m_bar->GetSprite() : nullptr)
        sprite->SetClip(-1, -1, kBarLeft, -1);
    DrawAndPresent();
}

void CPuzzleLoaderInterface::AdvanceProgress(int32_t steps)
{
    m_progress = int32_t(std::clamp<int64_t>(int64_t(m_progress) + steps, 0, m_range));
    const int64_t edge = m_range > 0 ? kBarLeft + int64_t(kBarWidth) * m_progress / m_range : kBarLeft;
    if (CSprite* sprite = m_bar ? m_bar->GetSprite() : nullptr)
        sprite->SetClip(-1, -1, int32_t(edge), -1);
    // The music fades by the part still to load, from the volume the last step left.
    CCore* core = CCore::Existing();
    if (CSoundManagerEx* sounds = MusicSounds(core); sounds && m_range > 0) {
        const int volume = sounds->GetSoundVolume(kMusic);
        if (volume >= 0)
            sounds->SetSoundVolume(kMusic, int(int64_t(m_range - m_progress) * volume / m_range));
    }
    DrawAndPresent();
}

void CPuzzleLoaderInterface::CloseProgress()
{
    CCore* core = CCore::Existing();
    if (CSoundManagerEx* sounds = MusicSounds(core))
        sounds->StopSound(kMusic);
    AdvanceProgress(m_range);
    if (!core)
        return;
    core->StopPuzzle();
    if (m_owner)
        m_owner->SetLoaded();
    if (CInterface* main = core->GetMainInterface())
        core->GetScriptManager()->ActionNotifyScript(main->GetScriptHandle(), "", "LoadEnd", 0, 0);
    core->Flip();
    core->StartTransition(10);
    core->ShowCursor(true);
    core->SetCurInterface(m_owner ? m_owner->GetPreviousInterface() : nullptr);
}

const char* CPuzzleLoaderInterface::SendCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    const std::string number = argument ? argument : "";
    if (strcasecmp(command, "UpdateProgressBar") == 0) {
        AdvanceProgress(MenuNumber(number));
    } else if (strcasecmp(command, "SetProgressBarRange") == 0) {
        SetProgressRange(MenuNumber(number));
    } else if (strcasecmp(command, "CloseProgressBar") == 0) {
        CloseProgress();
    } else if (CCore* core = CCore::Existing()) {
        // The in-game interface takes the rest; its answer is not passed back.
        if (CInterface* main = core->GetMainInterface(); main && main != this)
            main->SendCommand(command, argument);
    }
    return nullptr;
}
