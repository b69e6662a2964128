#include "core/SaveManager.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Level.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "os/fileops.h"
#include "os/fs.h"
#include "os/kernel.h"
#include "os/user.h"
#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"
#include "platform/DirectDrawSurface.h"
#include "script/ScriptGlobals.h"
#include "script/lua4/Lua4.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <set>

namespace {

CSaveManager::InventoryAdder g_inventoryAdder = nullptr;

// Where the header holds the record count: after the signature and the version.
constexpr size_t kCountAt = 4;
// The bytes first read of a file for its header alone: a longer header reads the
// whole file.
constexpr size_t kHeadBytes = 4096;

// The largest display the engine makes; a stored thumbnail larger than this
// display's thumbnail is not a thumbnail.
constexpr uint32_t kLargestDisplayWidth = 1280;
constexpr uint32_t kLargestDisplayHeight = 1024;

uint32_t Scaled(uint32_t size, float scale)
{
    return static_cast<uint32_t>(std::floor(double(size) * double(scale) + 0.5));
}

CInterface* MainInterface()
{
    CCore* core = CCore::Existing();
    return core ? core->GetMainInterface() : nullptr;
}

int AddInventoryItem(const char* name)
{
    if (g_inventoryAdder)
        return g_inventoryAdder(name);
    CInterface* main = MainInterface();
    return main && main->AddItemByName(name) ? 0 : -1;
}

// An item of a load into the inventory; one it refuses is a line.
void PutIntoInventory(const std::string& name)
{
    if (AddInventoryItem(name.c_str()) < 0)
        Log("Erreur( CSaveManager \\ Load ) : l'objet %s n'entre pas dans l'inventaire !\n", name.c_str());
}

// A thumbnail surface in the screen's format, or null when none could be made.
CDirectDrawSurface* NewScreenSurface(uint32_t width, uint32_t height)
{
    CCore* core = CCore::Existing();
    if (!core || !width || !height)
        return nullptr;
    auto* surface = new CDirectDrawSurface(width, height, core->GetScreenFormat(), DDS_LOCALVIDMEM);
    if (!surface->m_surface) {
        delete surface;
        return nullptr;
    }
    return surface;
}

template <typename T> void Free(T*& surface)
{
    if (surface) {
        surface->Release();
        delete surface;
        surface = nullptr;
    }
}

// The record types of a global: a number, a string or a flag.
bool IsGlobalType(uint32_t type)
{
    return type >= SAVE_RECORD_NUMBER && type <= SAVE_RECORD_FLAG;
}

// A loaded global of another type than the game gives the name: its value is not taken.
void TellNotTaken(const char* name)
{
    Log("Erreur( CSaveManager \\ Load ) : %s est d'un autre type dans la sauvegarde que dans le jeu, sa valeur n'est "
        "pas reprise !\n",
        name);
}

// A global a load may set: nil, a number or a string, never a function, a table or
// user data (a save is data, never the game's code).
bool HoldsData(lua_State* L, const std::string& name)
{
    const int type = ScriptGlobalType(L, name.c_str());
    return type == LUA_TNIL || type == LUA_TNUMBER || type == LUA_TSTRING;
}

// A global's value as a log line tells it: a number, a string in quotes (a long one
// cut, with its length), or the name of its type.
std::string GlobalText(lua_State* L, const std::string& name)
{
    const int type = ScriptGlobalType(L, name.c_str());
    std::string text;
    float value = 0.0f;
    if (type == LUA_TNUMBER && ScriptGetGlobalNumber(L, name.c_str(), &value)) {
        char number[32];
        snprintf(number, sizeof number, "%.9g", double(value));
        return number;
    }
    if (type != LUA_TSTRING || !ScriptGetGlobalString(L, name.c_str(), &text))
        return type == LUA_TNIL ? "nil" : type < 0 ? "?" : lua_typename(L, type);
    constexpr size_t kShown = 40;
    if (text.size() <= kShown)
        return "\"" + text + "\"";
    return "\"" + text.substr(0, kShown) + "...\" (" + std::to_string(text.size()) + " octets)";
}

// The one bound of a save's size: what the writer writes and every reader reads.
bool WithinBound(uint64_t size)
{
    return size <= CSaveManager::kMaxFileBytes;
}

// A record of the type and the name, its value to fill.
SSaveRecord NamedRecord(uint32_t type, const std::string& name)
{
    SSaveRecord record;
    record.type = type;
    record.name = name;
    return record;
}

bool IsDayFirst(uint16_t language)
{
    switch (language) {
    case 0x040c:
    case 0x080c:
    case 0x100c:
    case 0x140c:
    case 0x180c:
        return true;
    default:
        return false;
    }
}

} // namespace

// What a listed save's load changed, as it was before: kept until the load settles.
struct CSaveManager::SLoadKept {
    CScriptGlobalsKept globals;
    bool inventoryKept = false;
    std::vector<std::string> inventory;
    // The game's own state, oldest first.
    std::vector<std::function<void()>> own;
    // The view as the load found it: what the load's scripts may ask of the camera
    // (a restore with the next switch, an orientation) before its place fails.
    bool viewKept = false;
    CCore::SViewState view;
    bool place = false;
    // The records waiting for their names, and the names registered, before the load.
    bool namesKept = false;
    std::map<std::string, SSaveRecord> waiting;
    std::map<std::string, uint32_t> variables;
};

CSaveManager::CSaveManager() = default;

lua_State* CSaveManager::ScriptState()
{
    CCore* core = CCore::Existing();
    return core ? core->GetScriptManager()->GetLuaState() : nullptr;
}

CSaveManager::~CSaveManager()
{
    if (m_loadKept)
        m_loadKept->globals.Forget(ScriptState());
    while (!m_startValues.empty())
        ForgetStartValue(m_startValues.begin()->first);
    CSaveManager::ReleaseSurfaces();
    Free(m_thumbnail32);
    Free(m_capture32);
}

void CSaveManager::SetInventoryAdder(InventoryAdder adder)
{
    g_inventoryAdder = adder;
}

// ---- fields ----

bool CSaveManager::WriteBytes(FILE* file, const void* bytes, size_t size)
{
    return size == 0 || fwrite(bytes, 1, size, file) == size;
}

bool CSaveManager::WriteU8(FILE* file, uint8_t value)
{
    return WriteBytes(file, &value, 1);
}

bool CSaveManager::WriteU32(FILE* file, uint32_t value)
{
    uint8_t bytes[4];
    StoreLe32(bytes, value);
    return WriteBytes(file, bytes, 4);
}

bool CSaveManager::WriteF32(FILE* file, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return WriteU32(file, bits);
}

bool CSaveManager::WriteText(FILE* file, std::string_view text, bool empty)
{
    if ((text.empty() && !empty) || text.size() > UINT32_MAX)
        return false;
    return WriteU32(file, uint32_t(text.size())) && WriteBytes(file, text.data(), text.size());
}

bool CSaveManager::ReadText(CByteReader& in, std::string* text, bool empty)
{
    const uint32_t length = in.U32();
    if (in.Failed() || (length == 0 && !empty))
        return false;
    const uint8_t* bytes = in.Take(length);
    if (!bytes && length)
        return false;
    text->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

bool CSaveManager::ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t most, bool* whole)
{
    bytes.clear();
    FILE* file = OpenWindowsRegularFile(path.c_str());
    if (!file)
        return false;
    // One block for the bytes: the file's size, or the most read and one byte more,
    // which tells a longer file.
    const long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    // A file over the bound is no save, for every reader.
    bool ok = fseek(file, 0, SEEK_SET) == 0 && (size < 0 || WithinBound(uint64_t(size)));
    if (ok && size >= 0)
        bytes.reserve(std::min(size_t(size), most + 1));
    uint8_t block[65536];
    while (ok) {
        const size_t want = std::min(most + 1 - bytes.size(), sizeof block);
        const size_t got = fread(block, 1, want, file);
        bytes.insert(bytes.end(), block, block + got);
        if (got < want) {
            ok = !ferror(file);
            break;
        }
        if (bytes.size() > most)
            break;
    }
    fclose(file);
    if (!ok || !WithinBound(bytes.size()))
        return false;
    const bool ended = bytes.size() <= most;
    if (whole)
        *whole = ended;
    if (ended)
        return true;
    // A head cut where it was asked to end.
    bytes.resize(most);
    return true;
}

bool CSaveManager::ReadHead(const std::string& path, size_t head, const std::function<bool(CByteReader&)>& read)
{
    std::vector<uint8_t> bytes;
    bool whole = false;
    if (!ReadFile(path, bytes, head, &whole))
        return false;
    CByteReader in(bytes.data(), bytes.size());
    if (read(in))
        return true;
    // A header longer than the head (a long description): the whole file.
    if (whole || !ReadFile(path, bytes))
        return false;
    CByteReader all(bytes.data(), bytes.size());
    return read(all);
}

// ---- paths ----

std::string CSaveManager::UsersRoot()
{
    CCore* core = CCore::Existing();
    std::string base = core ? core->GetFileManager().GetBasePath() : std::string();
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    return base + "..\\Users\\";
}

std::string CSaveManager::UsersFolder() const
{
    return UsersRoot() + m_profileFolder;
}

std::string CSaveManager::NumberedPath(int32_t slot) const
{
    char name[32];
    snprintf(name, sizeof name, "\\Save.%03d", slot);
    return UsersFolder() + name;
}

std::string CSaveManager::NumberedTemporaryPath(int64_t number) const
{
    char name[40];
    snprintf(name, sizeof name, "\\Save%03lld.tmp", static_cast<long long>(number));
    return UsersFolder() + name;
}

std::string CSaveManager::QuickSavePath()
{
    CCore* core = CCore::Existing();
    return (core ? core->GetInstallPath() : std::string()) + "\\Save.tmp";
}

// ---- thumbnails ----

bool CSaveManager::Init(uint32_t, float scale)
{
    CCore* core = CCore::Existing();
    uint32_t width = core ? core->GetDisplayWidth() : 640;
    uint32_t height = core ? core->GetDisplayHeight() : 480;
    m_scale = scale;
    m_thumbnailWidth = Scaled(width, scale);
    m_thumbnailHeight = Scaled(height, scale);
    Free(m_displayThumbnail);
    m_displayThumbnail = NewScreenSurface(m_thumbnailWidth, m_thumbnailHeight);
    Free(m_captureThumbnail);
    m_captureThumbnail = NewScreenSurface(m_thumbnailWidth, m_thumbnailHeight);
    // The pictures kept in memory outlive a display rebuild: the one shown comes back
    // on the display's surface, the one taken goes into the next save. A display of
    // another size starts them again.
    auto keep = [&](CMemorySurface*& picture) {
        if (picture && picture->m_width == m_thumbnailWidth && picture->m_height == m_thumbnailHeight)
            return true;
        Free(picture);
        if (m_thumbnailWidth && m_thumbnailHeight) {
            picture = new CMemorySurface;
            if (!picture->Create(m_thumbnailWidth, m_thumbnailHeight, PixelFormatFromId(PFID_A8R8G8B8), 0, 1)) {
                delete picture;
                picture = nullptr;
            }
        }
        return false;
    };
    if (!keep(m_thumbnail32))
        m_thumbnailLoaded = false;
    keep(m_capture32);
    if (m_thumbnailLoaded && m_thumbnail32 && m_displayThumbnail)
        SoftBlit(*m_displayThumbnail, *m_thumbnail32);
    return true;
}

void CSaveManager::ReleaseSurfaces()
{
    Free(m_displayThumbnail);
    Free(m_captureThumbnail);
}

bool CSaveManager::UpdateThumbnail()
{
    CCore* core = CCore::Existing();
    CDirectDrawSurface* screen = core ? core->GetBackBuffer() : nullptr;
    if (!m_captureThumbnail || !screen || !screen->m_surface)
        return false;
    Blit(m_captureThumbnail, screen, DDBLT_WAIT);
    if (m_capture32)
        SoftBlit(*m_capture32, *m_captureThumbnail);
    return true;
}

bool CSaveManager::WriteThumbnail(FILE* file)
{
    CMemorySurface* thumbnail = m_capture32;
    uint32_t width = thumbnail ? thumbnail->m_width : 0;
    uint32_t height = thumbnail ? thumbnail->m_height : 0;
    if (!WriteU32(file, width) || !WriteU32(file, height))
        return false;
    if (!thumbnail)
        return true;
    CPixelBufferLock lock(thumbnail, PB_LOCK_READ);
    if (!thumbnail->m_data)
        return false;
    for (uint32_t row = 0; row < height; ++row)
        if (!WriteBytes(file, thumbnail->Row(row), size_t(width) * 4))
            return false;
    return true;
}

bool CSaveManager::ReadThumbnail(CByteReader& in)
{
    const uint32_t width = in.U32();
    const uint32_t height = in.U32();
    if (in.Failed())
        return false;
    // Saves made at another display size hold a thumbnail of another size; a picture
    // larger than the largest display's is not one. Its pixels must be in the file.
    if (width > Scaled(kLargestDisplayWidth, m_scale) || height > Scaled(kLargestDisplayHeight, m_scale))
        return false;
    const size_t rowBytes = size_t(width) * 4;
    const size_t pixelBytes = rowBytes * height;
    const uint8_t* pixels = in.Take(pixelBytes);
    if (!pixels && pixelBytes != 0)
        return false;
    m_thumbnailWidth = width;
    m_thumbnailHeight = height;
    CMemorySurface* thumbnail = m_thumbnail32;
    if (!thumbnail)
        return true;

    // A larger picture is cut to the surface, a smaller one fills its top left corner.
    {
        CPixelBufferLock lock(thumbnail, PB_LOCK_WRITE);
        if (!thumbnail->m_data)
            return false;
        const uint32_t keep = std::min(width, thumbnail->m_width) * 4;
        for (uint32_t y = 0; y < thumbnail->m_height; ++y)
            memset(thumbnail->Row(y), 0, size_t(thumbnail->m_width) * 4);
        for (uint32_t y = 0; y < height && y < thumbnail->m_height && keep > 0; ++y) // a picture 0 wide has no row
            memcpy(thumbnail->Row(y), pixels + rowBytes * y, keep);
    }
    if (m_displayThumbnail)
        SoftBlit(*m_displayThumbnail, *thumbnail);
    return true;
}

void CSaveManager::DrawThumbnail(CDirectDrawSurface* target, int32_t x, int32_t y)
{
    if (!m_thumbnailLoaded || !m_displayThumbnail || !target)
        return;
    if (x == 0) {
        Blit(target, m_displayThumbnail, DDBLT_WAIT);
        return;
    }
    // At its own size, cut to the target (a rectangle reaching outside it would be
    // refused by the blit).
    int64_t width = m_displayThumbnail->m_width;
    int64_t height = m_displayThumbnail->m_height;
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(int64_t(x) + width, target->m_width) - 1;
    int64_t bottom = std::min<int64_t>(int64_t(y) + height, target->m_height) - 1;
    if (right < left || bottom < top)
        return;
    CScreenRect to { int32_t(left), int32_t(top), int32_t(right), int32_t(bottom) };
    CScreenRect from { int32_t(left - x), int32_t(top - y), int32_t(right - x), int32_t(bottom - y) };
    BlitRect(target, to, m_displayThumbnail, from, DDBLT_WAIT);
}

// ---- dates ----

std::string CSaveManager::DateText(bool seconds) const
{
    SYSTEMTIME now {};
    GetLocalTime(&now);
    uint16_t language = uint16_t(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)) & 0xFFFF);
    int first = IsDayFirst(language) ? now.wDay : now.wMonth;
    int second = IsDayFirst(language) ? now.wMonth : now.wDay;
    char text[64];
    if (seconds)
        snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", first, second, int(now.wYear), int(now.wHour),
            int(now.wMinute), int(now.wSecond));
    else
        snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", first, second, int(now.wYear), int(now.wHour),
            int(now.wMinute));
    return text;
}

const char* CSaveManager::GetSaveTime()
{
    static char s_text[64];
    std::string text = DateText(false);
    snprintf(s_text, sizeof s_text, "%s", text.c_str());
    return s_text;
}

// ---- variables ----

bool CSaveManager::AddVariable(const char* name, uint32_t type)
{
    if (!name || m_variables.count(name))
        return false;
    // The type of the name's first registration in the run: a new game's script that
    // keeps the last game's value (of another type) saves it as the first game did.
    // A load never set the global before this registration, so that type is the
    // game's own.
    auto [known, first] = m_types.try_emplace(name, SGameType { type, m_rootRunning });
    if (!first && known->second.type != type)
        TellOnce("type " + known->first,
            "Erreur( CSaveManager \\ AddVariable ) : %s est enregistr\xe9" "e d'un autre type qu'\xe0 sa premi\xe8re fois, "
            "elle est sauv\xe9" "e de son premier type !\n",
            known->first);
    m_variables.emplace(name, known->second.type);
    // The game's own value as its script registers it (its start value): what a load
    // that does not set the name sets, as a new game does. A global that holds none
    // (nil) has none.
    KeepStartValue(known->first, known->second.type, ScriptGlobalType(ScriptState(), name));
    // The last load's record of the name, waiting for it: taken now.
    if (auto waiting = m_waiting.find(name); waiting != m_waiting.end()) {
        const SSaveRecord record = std::move(waiting->second);
        m_waiting.erase(waiting);
        TakeGlobal(record, known->second.type);
    }
    return true;
}

void CSaveManager::KeepStartValue(const std::string& name, uint32_t type, int held)
{
    ForgetStartValue(name);
    if (!IsGlobalType(type) || (held != LUA_TNUMBER && held != LUA_TSTRING))
        return;
    SStartValue& start = m_startValues[name];
    lua_State* L = ScriptState();
    if (type == SAVE_RECORD_STRING && held == LUA_TSTRING) {
        start.record = NamedRecord(type, name);
        start.text = ScriptKeepStringValue(L, name.c_str());
        start.state = L;
    } else {
        start.record = ReadGlobal(name, type);
    }
}

void CSaveManager::ForgetStartValue(const std::string& name)
{
    auto start = m_startValues.find(name);
    if (start == m_startValues.end())
        return;
    // A reference of a state closed since is only dropped.
    if (start->second.state && start->second.state == ScriptState())
        ScriptForgetValue(start->second.state, start->second.text);
    m_startValues.erase(start);
}

bool CSaveManager::TakeStartValue(const std::string& name, uint32_t type) const
{
    auto start = m_startValues.find(name);
    if (start == m_startValues.end())
        return false;
    const SStartValue& value = start->second;
    if (value.text == LUA_NOREF)
        return TakeGlobal(value.record, type);
    lua_State* L = ScriptState();
    return value.state == L && value.record.type == type && ScriptSetGlobalKept(L, name.c_str(), value.text);
}

void CSaveManager::ReInit()
{
    m_lastGame.clear();
    for (const auto& variable : m_variables)
        m_lastGame.insert(variable.first);
    m_variables.clear();
    m_waiting.clear();
    m_groups.clear();
    m_ties.clear();
}

void CSaveManager::ForgetRegistered()
{
    ReInit();
    m_types.clear();
    m_lastGame.clear();
    m_told.clear();
    while (!m_startValues.empty())
        ForgetStartValue(m_startValues.begin()->first);
}

void CSaveManager::AddGroup(const std::vector<std::string>& names)
{
    if (names.size() > 1)
        m_groups.push_back(names);
}

void CSaveManager::TieItem(const std::string& item, const std::string& global, float held)
{
    m_ties.push_back(STiedItem { item, global, held });
}

SSaveRecord CSaveManager::ReadGlobal(const std::string& name, uint32_t type)
{
    lua_State* L = ScriptState();
    SSaveRecord record = NamedRecord(type, name);
    if (type == SAVE_RECORD_NUMBER)
        ScriptGetGlobalNumber(L, name.c_str(), &record.number);
    else if (type == SAVE_RECORD_STRING)
        ScriptGetGlobalString(L, name.c_str(), &record.text);
    else if (type == SAVE_RECORD_FLAG)
        ScriptGetGlobalBool(L, name.c_str(), &record.flag);
    return record;
}

void CSaveManager::TellOnce(const std::string& key, const char* format, const std::string& name)
{
    if (m_told.insert(key).second)
        Log(format, name.c_str());
}

void CSaveManager::TellWhatTheSaveChanges()
{
    lua_State* L = ScriptState();
    for (const auto& [name, type] : m_variables) {
        const EGlobalRead read = type == SAVE_RECORD_NUMBER ? EGlobalRead::Number
            : type == SAVE_RECORD_STRING                   ? EGlobalRead::String
                                                           : EGlobalRead::Flag;
        if (IsGlobalType(type) && !ScriptGlobalReadsExactly(L, name.c_str(), read))
            TellOnce("value " + name,
                "Erreur( CSaveManager \\ Save ) : la valeur de %s ne tient pas telle quelle dans son type de sauvegarde, "
                "elle est sauv\xe9" "e chang\xe9" "e (dit une fois) !\n",
                name);
    }
    for (const std::string& name : m_lastGame)
        if (!m_variables.count(name) && !m_waiting.count(name))
            TellOnce("again " + name,
                "Erreur( CSaveManager \\ Save ) : %s, enregistr\xe9" "e pour la partie d'avant, ne l'est pas pour "
                "celle-ci : la sauvegarde ne la contient pas (dit une fois) !\n",
                name);
}

// ---- saving ----

bool CSaveManager::Save(int32_t slot, const char* name)
{
    std::string path;
    if (slot < -1)
        path = NumberedTemporaryPath(-int64_t(slot));
    else if (!name)
        path = QuickSavePath();
    else if (slot == -1)
        return false; // no numbered file for the quick save's slot
    else if (size_t(slot) < m_slotPaths.size())
        path = m_slotPaths[size_t(slot)];
    else
        path = NumberedPath(slot);
    return WriteFile(path, name ? name : "temporaire");
}

bool CSaveManager::WriteFile(const std::string& path, const char* description)
{
    // The save is made in memory first: one the reader would refuse for its size is
    // never written, and the slot's old save stays whole.
    char* data = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&data, &size);
    bool made = false;
    if (memory) {
        int32_t count = 0;
        try {
            made = WriteWhole(memory, description, count);
        } catch (const std::exception& e) {
            // A platform call failed while the thumbnail was taken: the file as it was.
            Log("Erreur( CSaveManager \\ WriteFile ) : %s", e.what());
        }
        // The records' writer closed the file when it failed.
        if (count >= 0)
            made = fclose(memory) == 0 && made;
        // The record count, once the records are written.
        if (made && size >= kCountAt + 4)
            StoreLe32(reinterpret_cast<uint8_t*>(data) + kCountAt, uint32_t(count));
        else
            made = false;
    }
    bool written = false;
    if (made && !WithinBound(size)) {
        Log("Erreur( CSaveManager \\ WriteFile ) : la sauvegarde %s ferait %zu octets, plus que les %zu qu'un chargement "
            "lit : elle n'est pas \xe9" "crite !",
            path.c_str(), size, kMaxFileBytes);
    } else if (made) {
        OsReplaceFile out;
        written = OsBeginReplace(path.c_str(), out) && WriteBytes(out.stream, data, size);
        if (!written && out.stream)
            OsAbortReplace(out);
        written = written && OsCommitReplace(out);
    }
    free(data);
    // The display thumbnail shows what was saved.
    if (written && m_displayThumbnail && m_captureThumbnail)
        Blit(m_displayThumbnail, m_captureThumbnail, DDBLT_WAIT);
    if (!written)
        Log("Erreur( CSaveManager \\ WriteFile ) : sauvegarde %s impossible, le fichier reste tel qu'il etait !",
            path.c_str());
    return written;
}

bool CSaveManager::WriteWhole(FILE* file, const char* description, int32_t& count)
{
    TellWhatTheSaveChanges();
    count = 0;
    const bool ok = WriteBytes(file, "SAV", 3) && WriteU8(file, 1) && WriteU32(file, uint32_t(m_variables.size()))
        && WriteText(file, description) && WriteText(file, DateText(true)) && WriteThumbnail(file);
    if (!ok)
        return false;
    count = WriteRecords(file);
    return count >= 0;
}

int32_t CSaveManager::WriteRecords(FILE* file)
{
    lua_State* L = ScriptState();
    int32_t count = 0;
    bool ok = true;
    for (auto it = m_variables.begin(); ok && it != m_variables.end(); ++it) {
        const std::string& name = it->first;
        switch (it->second) {
        case SAVE_RECORD_NUMBER: {
            SSaveRecord record = NamedRecord(SAVE_RECORD_NUMBER, name);
            ok = ScriptGetGlobalNumber(L, name.c_str(), &record.number) && WriteGlobal(file, record);
            ++count;
            break;
        }
        case SAVE_RECORD_STRING:
            ok = WriteRecord(file, name.c_str());
            ++count;
            break;
        case SAVE_RECORD_FLAG: {
            SSaveRecord record = NamedRecord(SAVE_RECORD_FLAG, name);
            ok = ScriptGetGlobalBool(L, name.c_str(), &record.flag);
            record.flag = record.flag ? 1 : 0;
            ok = ok && WriteGlobal(file, record);
            ++count;
            break;
        }
        case SAVE_RECORD_INVENTORY:
            if (CInterface* main = MainInterface()) {
                for (const char* item = main->EnumItemNames(true); ok && item; item = main->EnumItemNames(false)) {
                    ok = WriteU8(file, SAVE_RECORD_INVENTORY) && WriteText(file, item);
                    ++count;
                }
            }
            break;
        default:
            ok = false;
            break;
        }
    }
    // The loaded game's records of names it has not registered yet, as they were read:
    // a save made before the scene that registers one keeps the player's value, and
    // its load leaves the record waiting again.
    for (auto it = m_waiting.begin(); ok && it != m_waiting.end(); ++it) {
        ok = WriteGlobal(file, it->second);
        ++count;
    }
    if (!ok) {
        fclose(file);
        return -1;
    }
    return count;
}

bool CSaveManager::WriteRecord(FILE* file, const char* name)
{
    if (!name)
        return false;
    SSaveRecord record = NamedRecord(SAVE_RECORD_STRING, name);
    return ScriptGetGlobalString(ScriptState(), name, &record.text) && WriteGlobal(file, record);
}

bool CSaveManager::WriteGlobal(FILE* file, const SSaveRecord& record)
{
    if (!IsGlobalType(record.type) || !WriteU8(file, uint8_t(record.type)) || !WriteText(file, record.name))
        return false;
    switch (record.type) {
    case SAVE_RECORD_NUMBER:
        return WriteF32(file, record.number);
    case SAVE_RECORD_STRING:
        return WriteText(file, record.text, true);
    default:
        return WriteU8(file, record.flag);
    }
}

// ---- loading ----

bool CSaveManager::Load(int32_t slot)
{
    std::string path;
    if (slot >= 0) {
        if (size_t(slot) >= m_slotPaths.size())
            return false;
        path = m_slotPaths[size_t(slot)];
    } else if (slot == -1) {
        path = QuickSavePath();
    } else {
        path = NumberedTemporaryPath(-int64_t(slot));
    }
    // A listed slot is a player's save: it names the place it was made in. The quick
    // save and the numbered temporary ones are the scripts' own, made anywhere.
    return LoadFile(path, slot >= 0);
}

bool CSaveManager::ReadDescription(CByteReader& in, uint32_t* count, std::string* description)
{
    const uint8_t* signature = in.Take(3);
    if (!signature || memcmp(signature, "SAV", 3) != 0)
        return false;
    in.U8(); // the version
    *count = in.U32();
    return !in.Failed() && ReadText(in, description);
}

bool CSaveManager::ReadHeader(CByteReader& in, uint32_t* count, std::string* description)
{
    std::string text;
    std::string date;
    return ReadDescription(in, count, description ? description : &text) && ReadText(in, &date);
}

bool CSaveManager::LoadFile(const std::string& path, bool placeNeeded)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes))
        return false;
    CByteReader in(bytes.data(), bytes.size());
    uint32_t count = 0;
    if (!ReadHeader(in, &count, nullptr) || !ReadThumbnail(in))
        return false;
    m_thumbnailLoaded = true;
    // Every save the game writes holds records; each record is at least its type byte,
    // so a count the file cannot hold ends the reading at the file's end.
    if (count == 0)
        return false;
    std::vector<SSaveRecord> records;
    for (uint32_t i = 0; i < count; ++i) {
        SSaveRecord record;
        if (in.Left() == 0 || !ReadRecord(in, record) || in.Failed())
            return false;
        records.push_back(std::move(record));
    }
    // The records end where the file does: a count smaller than the records is a damaged save.
    if (in.Left() != 0)
        return false;
    // The records hold what they need of the file: its bytes go before the globals
    // are set, so a long text is not held three times.
    bytes = std::vector<uint8_t>();
    if (!CheckRecords(records, placeNeeded))
        return false;
    if (placeNeeded)
        KeepBeforeLoad(records);
    ApplyRecords(records);
    return true;
}

// ---- a load that stands or falls with its place ----

std::function<void()> CSaveManager::KeepOwnState(const std::vector<SSaveRecord>&, CScriptGlobalsKept&)
{
    return {};
}

void CSaveManager::KeepBeforeLoad(const std::vector<SSaveRecord>& records)
{
    if (!m_loadKept)
        m_loadKept = std::make_unique<SLoadKept>();
    SLoadKept& kept = *m_loadKept;
    if (CCore* core = CCore::Existing(); core && !kept.viewKept) {
        kept.viewKept = true;
        kept.view = core->GetViewState();
    }
    lua_State* L = ScriptState();
    if (!kept.namesKept) {
        kept.namesKept = true;
        kept.waiting = m_waiting;
        kept.variables = m_variables;
    }
    // The names the game registered, which the load may set as a new game does.
    for (const auto& [name, known] : m_types)
        if (IsGlobalType(known.type))
            kept.globals.Keep(L, name);
    // The inventory changes with its records, with a tied item put back, and when the
    // game saves it: the load gives it the saved items, none when the save holds none.
    const bool inventoryChanges = !m_ties.empty() || SavesInventory()
        || std::any_of(records.begin(), records.end(),
            [](const SSaveRecord& record) { return record.type == SAVE_RECORD_INVENTORY; });
    if (inventoryChanges && !kept.inventoryKept) {
        kept.inventoryKept = true;
        if (CInterface* main = MainInterface())
            for (const char* item = main->EnumItemNames(true); item; item = main->EnumItemNames(false))
                kept.inventory.emplace_back(item);
    }
    for (const SSaveRecord& record : records) {
        if (IsGlobalType(record.type))
            kept.globals.Keep(L, record.name);
        // A place record left empty (a save made before any level) names no place.
        for (const char* place : { SavedPlace::kLevelFile, SavedPlace::kLevel, SavedPlace::kDecor, SavedPlace::kScene })
            if (IsGlobalType(record.type) && record.name == place && !(record.type == SAVE_RECORD_STRING && record.text.empty()))
                kept.place = true;
    }
    if (std::function<void()> own = KeepOwnState(records, kept.globals))
        kept.own.push_back(std::move(own));
}

bool CSaveManager::LoadNamesPlace() const
{
    return m_loadKept && m_loadKept->place;
}

void CSaveManager::KeepLoad()
{
    if (m_loadKept)
        m_loadKept->globals.Forget(ScriptState());
    m_loadKept.reset();
}

bool CSaveManager::PutBackLoad()
{
    if (!m_loadKept)
        return false;
    std::unique_ptr<SLoadKept> kept = std::move(m_loadKept);
    Log("Erreur( CSaveManager \\ Load ) : le lieu de la sauvegarde ne peut \xeatre montr\xe9, la partie est remise "
        "comme avant le chargement !\n");
    kept->globals.PutBack(ScriptState());
    if (kept->inventoryKept) {
        if (CInterface* main = MainInterface())
            main->ClearItems();
        for (const std::string& item : kept->inventory)
            PutIntoInventory(item);
    }
    if (CCore* core = CCore::Existing(); core && kept->viewKept)
        core->SetViewState(kept->view);
    if (kept->namesKept) {
        m_waiting = std::move(kept->waiting);
        m_variables = std::move(kept->variables);
    }
    // The oldest state last: it is the state before the first load.
    for (auto own = kept->own.rbegin(); own != kept->own.rend(); ++own)
        (*own)();
    return true;
}

bool CSaveManager::ReadRecord(CByteReader& in, SSaveRecord& record)
{
    record.type = in.U8();
    if (in.Failed() || record.type == 0)
        return false;
    if (record.type > SAVE_RECORD_INVENTORY)
        return true;
    if (!ReadText(in, &record.name))
        return false;
    switch (record.type) {
    case SAVE_RECORD_NUMBER:
        record.number = in.F32();
        break;
    case SAVE_RECORD_STRING:
        return ReadText(in, &record.text, true);
    case SAVE_RECORD_FLAG:
        record.flag = in.U8();
        break;
    default:
        break;
    }
    return !in.Failed();
}

bool CSaveManager::CheckRecords(const std::vector<SSaveRecord>& records, bool placeNeeded) const
{
    CCore* core = CCore::Existing();
    std::set<std::string> items;
    for (const SSaveRecord& record : records) {
        if (IsGlobalType(record.type) && !ScriptState())
            return false;
        // A global of another type than the game's root script registers it with: the
        // game's own saves write each name with its type, whatever it holds now. A name
        // registered later is checked when its record applies (ApplyRecords).
        if (IsGlobalType(record.type)) {
            auto known = m_types.find(record.name);
            if (known != m_types.end() && known->second.root && known->second.type != record.type)
                return false;
        }
        if (record.type != SAVE_RECORD_INVENTORY)
            continue;
        // The inventory takes each item once, and only an item a script made.
        if (!items.insert(record.name).second)
            return false;
        if (!g_inventoryAdder && !MainInterface())
            return false;
        if (core && !core->FindItem(record.name.c_str()))
            return false;
    }
    if (placeNeeded && !HoldsRegisteredPlace(records))
        return false;
    return CheckPlace(records);
}

bool CSaveManager::HoldsRegisteredPlace(const std::vector<SSaveRecord>& records) const
{
    for (const char* place : { SavedPlace::kLevelFile, SavedPlace::kLevel, SavedPlace::kDecor, SavedPlace::kScene }) {
        auto registered = m_types.find(place);
        if (registered == m_types.end() || !IsGlobalType(registered->second.type))
            continue;
        auto held = std::find_if(records.begin(), records.end(), [place](const SSaveRecord& record) {
            return IsGlobalType(record.type) && record.name == place;
        });
        if (held == records.end())
            return false;
    }
    return true;
}

bool CSaveManager::CheckPlace(const std::vector<SSaveRecord>& records)
{
    auto text = [&records](const char* name) -> const std::string* {
        for (const SSaveRecord& record : records)
            if (record.type == SAVE_RECORD_STRING && record.name == name)
                return &record.text;
        return nullptr;
    };
    const std::string* file = text(SavedPlace::kLevelFile);
    const std::string* name = text(SavedPlace::kLevel);
    const std::string* decorName = text(SavedPlace::kDecor);
    const std::string* sceneName = text(SavedPlace::kScene);
    CCore* core = CCore::Existing();
    // An empty level file names no place: the save was made before any level.
    if (!file || file->empty() || !core)
        return true;
    // The file's records alone: the running game's scripts see nothing of this reading.
    std::string levelName;
    CLevel* read = nullptr;
    const bool readable = CLevel::Create(file->c_str(), levelName, &read, LevelRead::Records);
    std::unique_ptr<CLevel> level(read);
    if (!readable)
        return false;
    if (name && *name != levelName)
        return false;
    if (!decorName)
        return true;
    auto decor = level->GetDecors().find(*decorName);
    if (decor == level->GetDecors().end())
        return false;
    return !sceneName || decor->second->GetScenes().count(*sceneName) != 0;
}

bool CSaveManager::MayTake(const std::string& name)
{
    if (HoldsData(ScriptState(), name))
        return true;
    Log("Erreur( CSaveManager \\ Load ) : %s tient du code ou une table, la sauvegarde ne la remplace pas !\n",
        name.c_str());
    return false;
}

bool CSaveManager::TakeGlobal(const SSaveRecord& record, uint32_t type) const
{
    lua_State* L = ScriptState();
    if (record.type != type) {
        TellNotTaken(record.name.c_str());
        return false;
    }
    if (!MayTake(record.name))
        return false;
    switch (record.type) {
    case SAVE_RECORD_NUMBER:
        return ScriptSetGlobalNumber(L, record.name.c_str(), record.number);
    case SAVE_RECORD_STRING:
        return ScriptSetGlobalString(L, record.name.c_str(), record.text);
    case SAVE_RECORD_FLAG:
        return ScriptSetGlobalBool(L, record.name.c_str(), record.flag == 1);
    default:
        return false;
    }
}

bool CSaveManager::SavesInventory() const
{
    return std::any_of(m_variables.begin(), m_variables.end(),
        [](const auto& registered) { return registered.second == SAVE_RECORD_INVENTORY; });
}

void CSaveManager::ApplyRecords(const std::vector<SSaveRecord>& records)
{
    lua_State* L = ScriptState();
    bool inventoryCleared = false;
    // The records of names the game has not registered wait for them, unset: those
    // of the last load are the last game's.
    m_waiting.clear();
    std::set<std::string> taken;
    for (const SSaveRecord& record : records) {
        if (IsGlobalType(record.type)) {
            auto registered = m_variables.find(record.name);
            if (registered == m_variables.end())
                m_waiting[record.name] = record;
            else if (TakeGlobal(record, registered->second))
                taken.insert(record.name);
            continue;
        }
        if (record.type == SAVE_RECORD_INVENTORY) {
            // The inventory is emptied once, just before its first record.
            if (!inventoryCleared) {
                inventoryCleared = true;
                if (CInterface* main = MainInterface())
                    main->ClearItems();
            }
            PutIntoInventory(record.name);
        } else if (record.apply) {
            record.apply();
        }
    }
    // A game that saves its inventory wrote a save without inventory records with
    // nothing held: the running game's items are not the saved game's, so the same
    // file gives the same game at every moment.
    if (!inventoryCleared && SavesInventory())
        if (CInterface* main = MainInterface())
            main->ClearItems();
    // Values that go together are the save's all or none.
    const std::set<std::string> saidWithGroup = KeepGroupsWhole(taken);
    // A name the game registers that the load does not set (the save lacks it, or
    // holds a late name of another type) is the loaded game's as a new game sets it,
    // its start value, so the same file gives the same game at every moment. A name
    // not registered yet is left to its script, which sets its start value.
    // Each is said with the value it keeps: the save lacks it, or its record is damaged
    // (the names of a group given in part were said with their group, once).
    for (const auto& [name, type] : m_variables) {
        if (!IsGlobalType(type) || taken.count(name))
            continue;
        const bool started = HoldsData(L, name) && TakeStartValue(name, type);
        if (!saidWithGroup.count(name))
            Log("Chargement : la sauvegarde ne donne pas %s, %s %s\n", name.c_str(),
                started ? "qui prend sa valeur de d\xe9part" : "qui garde sa valeur", GlobalText(L, name).c_str());
    }
    KeepTiesWhole();
}

std::set<std::string> CSaveManager::KeepGroupsWhole(std::set<std::string>& taken) const
{
    std::set<std::string> said;
    for (const std::vector<std::string>& group : m_groups) {
        std::vector<std::string> given, lacking;
        for (const std::string& name : group) {
            auto registered = m_variables.find(name);
            if (registered != m_variables.end() && IsGlobalType(registered->second))
                (taken.count(name) ? given : lacking).push_back(name);
        }
        if (given.empty() || lacking.empty())
            continue;
        auto names = [](const std::vector<std::string>& list) {
            std::string text;
            for (const std::string& name : list)
                text += (text.empty() ? "" : ", ") + name;
            return text;
        };
        Log("Chargement : la sauvegarde ne donne pas %s, qui va avec %s : aucune n'est reprise, chacune prend sa "
            "valeur de d\xe9part\n",
            names(lacking).c_str(), names(given).c_str());
        for (const std::string& name : given)
            taken.erase(name);
        said.insert(given.begin(), given.end());
        said.insert(lacking.begin(), lacking.end());
    }
    return said;
}

void CSaveManager::KeepTiesWhole() const
{
    lua_State* L = ScriptState();
    CInterface* main = MainInterface();
    for (const STiedItem& tie : m_ties) {
        auto registered = m_variables.find(tie.global);
        float value = 0.0f;
        if (!main || registered == m_variables.end() || registered->second != SAVE_RECORD_NUMBER
            || ScriptGlobalType(L, tie.global.c_str()) != LUA_TNUMBER
            || !ScriptGetGlobalNumber(L, tie.global.c_str(), &value))
            continue;
        const bool held = main->FindItem(tie.item.c_str()) != nullptr;
        const bool saysHeld = value == tie.held;
        if (held && !saysHeld) {
            ScriptSetGlobalNumber(L, tie.global.c_str(), tie.held);
            Log("Chargement : l'objet %s est dans l'inventaire, %s prend %s qui le dit\n", tie.item.c_str(),
                tie.global.c_str(), GlobalText(L, tie.global).c_str());
        } else if (!held && saysHeld) {
            Log("Chargement : la sauvegarde ne donne pas l'objet %s de l'inventaire, que %s %s dit l\xe0 : il y est "
                "remis\n",
                tie.item.c_str(), tie.global.c_str(), GlobalText(L, tie.global).c_str());
            PutIntoInventory(tie.item);
        }
    }
}

// ---- slots ----

bool CSaveManager::FileExists(const std::string& path)
{
    bool other = false;
    FILE* file = OpenWindowsRegularFile(path.c_str(), &other);
    if (file)
        fclose(file);
    return file || other;
}

bool CSaveManager::ListSlots(const char* profileFolder)
{
    if (!profileFolder || !IsContainedName(profileFolder))
        return false;
    m_profileFolder = profileFolder;
    std::string folder = UsersFolder();
    m_slotTexts.clear();
    m_slotPaths.clear();

    std::string first = folder + "\\Save.000";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(first.c_str(), &found);
    m_slotZero = search != INVALID_HANDLE_VALUE;
    if (m_slotZero)
        FindClose(search);
    m_slotTexts.emplace_back();
    m_slotPaths.push_back(first);

    for (int32_t n = 1; n < INT32_MAX; ++n) {
        char name[32];
        snprintf(name, sizeof name, "\\Save.%03d", n);
        std::string path = folder + name;
        if (!FileExists(path))
            break;
        // The description after the signature, the version and the count; the date
        // after it is not read. A file that does not read so far (or not a regular
        // file) keeps its number with an empty text.
        std::string text;
        if (!ReadHead(path, kHeadBytes, [&text](CByteReader& in) {
                uint32_t count;
                return ReadDescription(in, &count, &text);
            }))
            text.clear();
        m_slotTexts.push_back(text);
        m_slotPaths.push_back(path);
    }
    return true;
}

const char* CSaveManager::GetSlotText(uint32_t index)
{
    return index < m_slotTexts.size() ? m_slotTexts[index].c_str() : nullptr;
}

bool CSaveManager::SelectSlot(uint32_t slot)
{
    if (m_slotPaths.empty())
        return false;
    if (slot >= m_slotPaths.size()) {
        m_thumbnailLoaded = false;
        return false;
    }
    // The header and the thumbnail: the largest display's picture and a header.
    const size_t head
        = kHeadBytes + size_t(Scaled(kLargestDisplayWidth, m_scale)) * Scaled(kLargestDisplayHeight, m_scale) * 4;
    const bool ok = ReadHead(m_slotPaths[slot], head, [this](CByteReader& in) {
        uint32_t count;
        return ReadHeader(in, &count, nullptr) && ReadThumbnail(in);
    });
    if (ok)
        m_thumbnailLoaded = true;
    return ok;
}

bool CSaveManager::IsEmptySlot(int32_t slot)
{
    std::string path;
    if (int64_t(slot) >= int64_t(m_slotPaths.size()))
        return true;
    if (slot < -1)
        path = NumberedTemporaryPath(-int64_t(slot));
    else if (slot == -1 || (slot == 0 && !m_slotZero))
        return true;
    else
        path = m_slotPaths[size_t(slot)];
    return !ReadHead(path, kHeadBytes, [](CByteReader& in) {
        uint32_t count;
        return ReadHeader(in, &count, nullptr);
    });
}
