/*
 * Builds the engine core, hands it to its neighbours and takes it apart again. The constructor
 * reads config.ini, then Create brings the parts up in dependency order: log, language, files,
 * strings, window, sprites, fonts, sound, scripts, interface, world and display. Libraries that
 * cannot see the core reach it through small free functions, which go through GetCore() to the
 * installed instance. CoreSetNeighbours therefore has to run before Create, and the core has to be
 * installed before its callbacks are used. Destroy ends the modules first, while all they may
 * touch still stands, and releases the rest afterwards.
 */
#include "core/Core.h"

#include "core/Interface.h"
#include "core/Item.h"
#include "core/Menu.h"
#include "core/SaveManager.h"
#include "core/ScreenInput.h"
#include "core/ScriptObject.h"
#include "files/ReaderFiles.h"
#include "gfx2d/SprLib.h"
#include "gfx2d/Transition.h"
#include "log/Log.h"
#include "os/codepage.h"
#include "os/crtrand.h"
#include "os/fs.h"
#include "os/kernel.h"
#include "os/locale.h"
#include "os/msgbox.h"
#include "os/profile.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "script/lua4/Lua4Core.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <utility>

CCore* CCore::s_instance = nullptr;
double CCore::s_savedGameTimeAtDeactivation = 0.0;
bool CCore::s_recreateDisplay = true;
bool CCore::s_promptRunning = false;

namespace {

// Process-wide rather than per core: SetLanguage chooses it and Create passes it to the fonts, so
// the language has to be set before the fonts are initialised.
uint32_t g_fontCharset = CORE_CHARSET_ANSI;
SCoreNeighbours g_neighbours;

// The language table of the LOC key.
struct SLanguage {
    // Compared with the LOC value without regard to case, so "jp" selects the Japanese row: code
    // page 932 and character set 128.
    const char* code;
    const char* locale;
    UINT codePage;
    uint32_t charset;
};
const SLanguage kLanguages[] = {
    { "FR", "French", 1252, CORE_CHARSET_ANSI },
    { "UK", "english-uk", 1252, CORE_CHARSET_ANSI },
    { "US", "english-us", 1252, CORE_CHARSET_ANSI },
    { "JP", "japanese", 932, CORE_CHARSET_SHIFTJIS },
    { "RU", "russian", 1251, CORE_CHARSET_RUSSIAN },
    { "GE", "german", 1252, CORE_CHARSET_ANSI },
    { "IT", "italian", 1252, CORE_CHARSET_ANSI },
    { "SP", "spanish", 1252, CORE_CHARSET_ANSI },
};

// The eight fonts of the core: Arial, weight 500, upright.
const int32_t kFontHeights[8] = { 16, 20, 30, 12, 14, 25, 37, 15 };

// Configuration values are read into buffers of this size.
constexpr DWORD kValueSize = 260;

// A missing section or key gives the fallback. The buffer keeps at most 259 characters and the
// terminator, so a longer value comes back cut.
std::string ReadProfile(const char* section, const char* key, const char* fallback, const std::string& file)
{
    char value[kValueSize];
    GetPrivateProfileStringA(section, key, fallback, value, kValueSize, file.c_str());
    return value;
}

// Message boxes nobody answers go to the log.
void MessageBoxToLog(const char* line)
{
    Log("%s", line);
}

// The largest script file read, as the script manager's own bound.
constexpr DWORD kMaxScriptFile = DWORD(64) << 20;

} // namespace

// Script files that scripts run by name, through the core's file manager.
bool CCore::ReadScriptFile(const char* name, std::string& contents)
{
    // When the file cannot be opened or is too large, `contents` keeps what it held before the
    // call.
    CFileManager& files = GetCore()->GetFileManager();
    int handle = 0;
    if (!files.Open(&handle, name, "rb"))
        return false;
    DWORD size = files.GetFileSize(handle);
    // Tested before the resize, so that an oversized file is never given memory. The bound is 64
    // << 20, or 67108864 bytes, and a file of exactly that size is still read.
    if (size > kMaxScriptFile) {
        files.Close(handle);
        Log("Erreur( CCore \\ LoadScript ) : Fichier de script trop grand '%s' !\n", name);
        return false;
    }
    contents.resize(size);
    // An empty file is not read at all: size and read are both 0, and the call succeeds with an
    // empty string.
    DWORD read = size ? files.Read(handle, contents.data(), size) : 0;
    files.Close(handle);
    // A short read leaves the bytes that did arrive in `contents`, but the call answers false, so
    // the caller must test the result and not the string.
    contents.resize(read);
    return read == size;
}

namespace {

bool CoreDevelopmentMode(void* context)
{
    // The context is the core that Create put into the seam, so this does not depend on which core
    // is installed.
    return static_cast<CCore*>(context)->IsDevMode();
}

void CoreGameVersion(int major, int minor, int patch, void*)
{
    Log("Init : version du jeu %d.%d.%d\n", major, minor, patch);
}

// The sprite library's host: what the sprites and screen effects read of the core.
CPixelFormat CoreScreenFormat()
{
    return GetCore()->GetScreenFormat();
}

bool CoreHardware()
{
    return GetCore()->IsHardware();
}

void CoreScreenSize(uint32_t* width, uint32_t* height)
{
    *width = GetCore()->GetDisplayWidth();
    *height = GetCore()->GetDisplayHeight();
}

C3DCamera* CoreDisplayCamera()
{
    return GetCore()->GetDisplayCameraPointer();
}

C3DCamera* CoreInterfaceCamera()
{
    return GetCore()->GetInterfaceCameraPointer();
}

CTexture* CoreSpriteTexture(uint32_t size)
{
    // The size is narrowed to 8 bits, so anything above 255 is sent as 0. Without the test a size
    // of 300 would wrap to 44 and ask for an unrelated texture.
    return GetCore()->GetSpriteTexture(uint8_t(size <= 255 ? size : 0));
}

CQuadBatch* CoreQuadBatch()
{
    // The sprite library gets its host before Create makes the world, and Destroy deletes the
    // world before the library is closed; in both spans the answer is null.
    CCoreWorld* world = GetCore()->GetWorld();
    return world ? world->GetQuadBatch() : nullptr;
}

ISpritePolygonRenderer* CoreSpriteRenderer()
{
    CCoreWorld* world = GetCore()->GetWorld();
    return world ? world->GetSpriteRenderer() : nullptr;
}

CDirectDrawSurface* CoreBackBuffer()
{
    return GetCore()->GetDirectDrawWindow()->GetBackBuffer();
}

void CorePostAction(int32_t script, const char* sender, const char* action, uint32_t first, uint32_t second)
{
    // The handle changes from signed to unsigned with its bits kept: -1 arrives as 0xFFFFFFFF.
    GetCore()->GetScriptManager()->PostActionNotify(DWORD(script), sender, action, first, second);
}

} // namespace

void CoreSetNeighbours(const SCoreNeighbours& neighbours)
{
    // Create treats absent neighbours differently: without fonts or sound the start fails, while
    // an absent panorama or world factory is passed over.
    g_neighbours = neighbours;
}

const SCoreNeighbours& CoreGetNeighbours()
{
    return g_neighbours;
}

// ---- the singleton ----------------------------------------------------------------

CCore* CCore::GetInstance()
{
    // s_instance is still null while this constructor runs, so nothing the constructor calls may
    // use GetCore(): it would begin a second core. A failed allocation gives null.
    if (!s_instance)
        s_instance = new (std::nothrow) CCore;
    return s_instance;
}

CCore* GetCore()
{
    return CCore::GetInstance();
}

void CCore::SetInstance(CCore* core)
{
    // The old core stays the instance while it is destroyed.
    if (core == s_instance)
        return;
    // The destructor clears s_instance itself, so the new core is stored only afterwards. Passing
    // null destroys the core and leaves none, until the next GetCore() makes a plain one.
    delete s_instance;
    s_instance = core;
}

CCore* CCore::Existing()
{
    return s_instance;
}

void CCore::StaticMembersInit()
{
    // Forgets the instance without deleting it; a caller that still needs the pointer has to keep
    // it, as the constructor does.
    s_instance = nullptr;
    s_savedGameTimeAtDeactivation = 0.0;
}

uint32_t CCore::GetFontCharset()
{
    return g_fontCharset;
}

void CCore::ResetStatics()
{
    // The instance itself is left alone; only the values that outlive a core go back to their
    // start.
    g_fontCharset = CORE_CHARSET_ANSI;
    s_recreateDisplay = true;
    s_promptRunning = false;
    s_savedGameTimeAtDeactivation = 0.0;
    OsResetLocale();
    OsSetCodePage(1252);
}

const char* CCore::CHost::GetItemName(CItem* item)
{
    return item ? item->GetName().c_str() : nullptr;
}

// ---- construction and configuration ---------------------------------------------------

CCore::CCore()
{
    // The constructor runs before the object is installed: keep the installed one.
    CCore* installed = s_instance;
    // A derived core is built while the old one is still installed. If the pointer were lost here,
    // SetInstance could no longer delete the old core.
    StaticMembersInit();
    s_instance = installed;
    // A core made anew: no screen has held a button over or closed in a gesture yet.
    ResetScreenInput();
    m_scriptManager.SetHost(&m_scriptHost);
    ReadConfiguration();
    int drive = FindCdRomDrive();
    // Only the letter of the "X:\" root changes: drive 0 gives "A:\" and drive 3 gives "D:\".
    m_cdRomRoot[0] = char('A' + drive);
    // The game's one sequence of random numbers (ambiances, sprite variants, the scripts' Random),
    // seeded from the time source's calendar: on the replay clock, its fixed date, so that a
    // replayed session draws the same numbers at any time.
    os::CrtSrand(uint32_t(OsCalendarSeconds()));
}

CCore::~CCore()
{
    // Virtual calls made from here reach CCore's own versions, such as the empty
    // DestroyTransition, so a derived core has to run Destroy while its overrides still exist. The
    // released pointers are nulled, so this second run does not delete them again.
    Destroy();
    if (s_instance == this)
        s_instance = nullptr;
}

std::string CCore::ProgramFilePath(const char* name, const char* ext) const
{
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    // A result as large as the buffer means the path was cut. With an empty module path the drive
    // and folder are empty too, and the result is the bare name, such as "config.ini".
    if (n == 0 || n >= sizeof module)
        module[0] = '\0';
    char drive[_MAX_DRIVE];
    char dir[_MAX_DIR];
    _splitpath(module, drive, dir, nullptr, nullptr);
    char path[MAX_PATH];
    _makepath(path, drive, dir, name, ext);
    return path;
}

void CCore::ReadConfiguration()
{
    m_configFile = ProgramFilePath("config", "ini");
    // Only the exact text "1" turns these two options on. The ones read through atoi below accept
    // any number but zero, so "2" turns the debugger on but not the development mode.
    m_dvdMode = strcasecmp(ReadProfile("OPTION", "DVDMODE", "0", m_configFile).c_str(), "1") == 0;
    m_devMode = strcasecmp(ReadProfile("OPTION", "DEVMODE", "0", m_configFile).c_str(), "1") == 0;
    if (!m_devMode) {
        m_installPath = ReadProfile("INSTALL", "PATH", "", m_configFile);
    } else {
        // In development the install path is the current directory, but Create takes its base path
        // from `dataPath` instead.
        char folder[MAX_PATH];
        DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
        m_installPath = n > 0 && n < sizeof folder ? folder : "";
    }
    m_debugger = atoi(ReadProfile("OPTION", "DEBUGGER", "0", m_configFile).c_str()) != 0;
    m_installLanguage = ReadProfile("INSTALL", "LANGUAGE", "", m_configFile);
    m_fullScreen = atoi(ReadProfile("OPTION", "bFullScreen", "", m_configFile).c_str()) != 0;
}

void CCore::SetLanguage()
{
    std::string code;
    GetMemoVar("LOC", code);
    // An unknown or empty code matches no row: locale, code page and character set stay as they
    // were, and only the file manager is still told.
    for (const SLanguage& language : kLanguages) {
        if (strcasecmp(code.c_str(), language.code) != 0)
            continue;
        OsSetLocale(language.locale);
        OsSetCodePage(language.codePage);
        g_fontCharset = language.charset;
        break;
    }
    m_fileManager.SetLanguage(CFileManager::LanguageIndex(code.c_str()));
}

// ---- creation ---------------------------------------------------------------------------

bool CCore::InitialisalizeLoader()
{
    static const char* const kNames[CORE_LOADERS] = { "CWarpItem", "CSpwItem", "CZoneItem", "CViewItem" };
    for (int i = 0; i < CORE_LOADERS; ++i) {
        // The slots follow the order of kNames, which serves the error line. The first absent or
        // failing registration ends the loop, leaving the later ones unregistered.
        bool (*registration)() = g_neighbours.registerLoader[i];
        if (!registration || !registration()) {
            Log("Erreur( CCore \\ InitialisalizeLoader ) : Erreur initialisation loader %s. !\n", kNames[i]);
            return false;
        }
    }
    return true;
}

// Asks for the existing core only, so that a key released while none is installed does not create
// one.
void CCore::OnKeyUp(void*)
{
    // Alt+F4, or Escape over a menu that offers nothing else.
    CCore* core = Existing();
    if ((LastKeyId() == 62 && IsKeyDown(122)) || (LastKeyId() == 1 && core && core->IsMenuUnusable())) {
        CApplication application;
        application.AppQuit(0);
    }
}

// A step that fails returns at once and leaves what was built in the members, for Destroy to
// release.
bool CCore::Create(
    const char* dataPath, CInterface* interface, CSaveManager* saveManager, const char* stringTableFile)
{
    if (m_created) {
        Log("Erreur( CCore \\ Create ) : Erreur l'objet Core ne peut \xeatre instanci\xe9 qu'une fois !\n");
        return false;
    }
    if (!interface) {
        Log("Erreur( CCore \\ Create ) : le pointeur sur interface est nul !\n");
        return false;
    }
    m_currentInterface = m_mainInterface = interface;
    // Owned from here, so that a start that fails early does not lose it.
    m_saveManager = saveManager;
    InitialisalizeLoader();

    // Log.
    std::string log;
    m_logFlag = GetMemoVar("LOG", log) && log == "1";
    SetLogSwitch(m_logFlag);
    SetMessageBoxSink(MessageBoxToLog);
    std::string logPath = ProgramFilePath("report", "log");
    if (!OpenLog(logPath.c_str(), true, true))
        Log("Erreur( Morvane \\ OnInitialize ) : Cr\xe9" "ation log impossible.\n");

    SetLanguage();

    // Files.
    m_fileManager.SetDiscCallback(WaitForDisc, this);
    FileManagerCoreSeam seam;
    seam.getDevelopmentMode = CoreDevelopmentMode;
    seam.setGameVersion = CoreGameVersion;
    seam.context = this;
    m_fileManager.SetCoreSeam(seam);
    m_fileManager.SetDataFolder("datas");
    bool listed;
    if (m_devMode) {
        m_fileManager.SetBasePath(dataPath ? dataPath : "");
        listed = m_fileManager.LoadInstallList(nullptr);
    } else {
        m_fileManager.SetBasePath(m_installPath.c_str());
        listed = m_fileManager.LoadInstallList("INS\\Install.ins");
    }
    if (!listed) {
        Log("Erreur( CCore \\ Create ) : Erreur cr\xe9" "ation file manager !\n");
        return false;
    }
    SetReaderFileManager(&m_fileManager);
    // ReadScriptFile finds its file manager through GetCore(), so this core has to be the
    // installed one before a script is loaded by name.
    Lua4SetFileLoader(ReadScriptFile);

    if (!stringTableFile || !m_stringManager.Load(&m_fileManager, stringTableFile)) {
        Log("Erreur( CCore \\ Create ) : Erreur creation gestionnaire de string !\n");
        return false;
    }

    std::string center;
    m_centerMouse = GetMemoVar("bCenterMouse", center) && center == "1";
    if (!CreateWindow()) {
        Log("Erreur( CCore \\ Create ) : Erreur creation fenetre !\n");
        return false;
    }

    SSprLibHost host;
    host.screenFormat = CoreScreenFormat;
    host.fileManager = &m_fileManager;
    host.hardware = CoreHardware;
    host.screenSize = CoreScreenSize;
    host.displayFormat = CoreScreenFormat;
    host.displayCamera = CoreDisplayCamera;
    host.interfaceCamera = CoreInterfaceCamera;
    host.spriteTexture = CoreSpriteTexture;
    host.quadBatch = CoreQuadBatch;
    host.spriteRenderer = CoreSpriteRenderer;
    host.backBuffer = CoreBackBuffer;
    host.postActionNotify = CorePostAction;
    SetSprLibHost(host);
    InitializeSprLib();
    m_centerMouseCopy = m_centerMouse;
    AllocTabCursor();

    struct Frame {
        static void Tick(CTask*) { GetCore()->RunFrame(); }
    };
    // The tick calls the virtual RunFrame of the installed core, so a derived core's override
    // runs.
    CFunctionCallback<CTask*> tick(Frame::Tick);
    m_frameTask.SetOnTick(&tick);
    m_frameTask.Start();
    CFunctionCallback<void*> keyUp(OnKeyUp);
    StoreCallback<void*>(g_KeyUpHandler, &keyUp);

    SCoreFontDesc fonts[8];
    for (int i = 0; i < 8; ++i)
        fonts[i] = SCoreFontDesc { "Arial", kFontHeights[i], 500, false };
    if (!g_neighbours.fonts || !g_neighbours.fonts->Initialize(fonts, 8, g_fontCharset)) {
        Log("Erreur( CCore \\ Create ) : Erreur creation gestionnaire de font. !\n");
        return false;
    }

    if (!g_neighbours.sound || !g_neighbours.sound->StaticInitialize(m_windowHandle)) {
        Log("Erreur( CCore \\ Create ) : Erreur initialisation SoundManager( static ) !\n");
        return false;
    }
    m_soundManager = g_neighbours.sound->NewSoundManager();
    if (m_soundManager)
        RegisterSoundManager(m_soundManager);

    if (m_saveManager)
        m_saveManager->Init(20, 0.25f);

    if (!RunRootScript(true)) {
        Log("Erreur( CCore \\ Create ) : Erreur creation script manager. !\n");
        return false;
    }

    if (g_neighbours.panorama) {
        g_neighbours.panorama->SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
        g_neighbours.panorama->SetCameraDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
    }

    const char* interfaceScript = "Scp\\Interface.scp";
    if (!m_currentInterface->PreCreate(interfaceScript)) {
        Log("Erreur( CCore \\ Create ) : Erreur precreate interface !\n");
        return false;
    }
    if (!m_currentInterface->Create(interfaceScript)) {
        Log("Erreur( CCore \\ Create ) : Erreur allocation interface !\n");
        return false;
    }
    if (!m_currentInterface->PostCreate(interfaceScript)) {
        Log("Erreur( CCore \\ Create ) : Erreur postcreate interface !\n");
        return false;
    }
    m_created = true;

    if (m_hardware)
        InitializeWorkTextures();
    m_world = g_neighbours.newWorld ? g_neighbours.newWorld() : nullptr;
    if (m_world)
        m_world->CheckDeviceCaps();
    SetupCameras();
    // The clock's measurement of the processor speed may still run: the start
    // does not wait for it.
    m_cpuSpeedPending = HasTimeStampCounter() && !CWin32Clock::Global().IsMeasured();
    if (!m_cpuSpeedPending)
        m_cpuSpeed = GetCPUSpeedMHz();
    RebuildDisplay();
    CFunctionCallback<CDirectDrawWindow*> restore(OnDisplayRestore);
    DXSetRestoreHook(&restore);
    return true;
}

uint32_t CCore::GetCPUSpeed() const
{
    if (m_cpuSpeedPending) {
        // Fills the mutable cache at the first asking, so later calls return the kept value.
        m_cpuSpeed = GetCPUSpeedMHz();
        m_cpuSpeedPending = false;
    }
    return m_cpuSpeed;
}

namespace {

// The projection of a camera for a screen of the given size.
void SizeCamera(C3DCamera& camera, int width, int height)
{
    camera.SetCenter(float(width) * 0.5f, float(height) * 0.5f);
    // The viewport's edges are inclusive: 640 by 480 gives 0 to 639 and 0 to 479, with the centre
    // at 320, 240. The angle is 0.42222222 of pi, about 76 degrees.
    camera.SetViewport(CScreenRect(0, 0, width - 1, height - 1));
    camera.SetFieldOfView(float(M_PI * 0.42222222), width, height, width, height);
    camera.SetNear(1.5f);
    camera.SetFar(100000.0f);
}

} // namespace

void CCore::SetupCameras()
{
    // The interface's screen is the display until the interfaces size their own.
    SizeCamera(m_interfaceCamera, m_displayWidth, m_displayHeight);
    SizeCamera(m_displayCamera, m_displayWidth, m_displayHeight);
}

void CCore::InitializeWorkTextures()
{
    for (int i = 4; i >= 0; --i) {
        // Slot i holds a square of 16 << i pixels: slot 4 is 256 wide and slot 0 is 16.
        uint32_t size = 16u << i;
        m_textures[i].Initialize(size, size, m_workFormat, 0x11);
    }
}

void CCore::ReleaseWorkTextures()
{
    for (int i = 4; i >= 0; --i)
        m_textures[i].Release();
}

// ---- destruction --------------------------------------------------------------------------

void CCore::Destroy()
{
    EndModules();
    m_events.clear();
    // The drain position indexes the queue just emptied, so both are reset together.
    m_drainPosition = 0;
    if (g_neighbours.panorama)
        g_neighbours.panorama->ReleasePanorama();
    m_levelDestruction.clear();
    DestroyLevels();
    m_levelToUnactivate = nullptr;

    FreeTabCursor();
    for (CItem* item : m_items)
        delete item;
    m_items.clear();
    delete m_menu;
    m_menu = nullptr;
    delete m_saveManager;
    m_saveManager = nullptr;
    DestroyMask();

    if (g_neighbours.dataBase)
        g_neighbours.dataBase->Destroy();
    m_stringManager.Clear();
    m_scriptManager.Destroy();
    if (g_neighbours.fonts)
        g_neighbours.fonts->ReleaseFonts();
    m_fileManager.Reset();
    // Another core may have put its own file manager here since; only this core's is withdrawn.
    if (GetReaderFileManager() == &m_fileManager) {
        SetReaderFileManager(nullptr);
        Lua4SetFileLoader(nullptr);
    }
    DestroyPrintManager();

    // The interfaces leave the core before they go, so that nothing one of them does
    // while it closes reaches the other; the main interface goes whether or not it is
    // the current one.
    CInterface* main = std::exchange(m_mainInterface, nullptr);
    CInterface* current = std::exchange(m_currentInterface, nullptr);
    // When both pointers name one interface, it is deleted only once, below.
    if (main != current)
        delete main;
    delete current;

    if (m_hardware)
        ReleaseWorkTextures();
    if (m_soundManager) {
        // Taken out of the registered managers before the deletion, so that the map keeps no
        // dangling key.
        m_soundManagers.erase(m_soundManager);
        delete m_soundManager;
        m_soundManager = nullptr;
    }
    delete m_world;
    m_world = nullptr;
    if (m_transition) {
        DestroyTransition(m_transition);
        m_transition = nullptr;
    }
    UnInitializeSprLib();
    // The host holds a plain pointer to this core's file manager, so it is emptied before that
    // member dies.
    if (GetSprLibHost().fileManager == &m_fileManager)
        SetSprLibHost(SSprLibHost());
    m_frameTask.Stop();
    m_created = false;
}

// ---- virtual operations -------------------------------------------------------------------

void CCore::RefreshItems()
{
    for (CItem* item : m_items)
        if (item)
            item->Refresh();
}

void CCore::ReleaseItems()
{
    for (CItem* item : m_items)
        if (item)
            item->Release();
}

bool CCore::Flip()
{
    m_window.Flip();
    return true;
}

void CCore::OnAction(uint32_t, const char*, const char* action, uintptr_t, uint32_t second)
{
    // The comparison is case-sensitive, and a null or different action does nothing here.
    if (action && strcmp(action, "SetCursor") == 0)
        SetCursor(int32_t(second));
}
