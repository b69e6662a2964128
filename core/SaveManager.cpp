#include "core/SaveManager.h"

#include "core/Core.h"
#include "core/Interface.h"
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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <sys/stat.h>

namespace {

CSaveManager::InventoryAdder g_inventoryAdder = nullptr;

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

CSaveManager::CSaveManager() = default;

lua_State* CSaveManager::ScriptState()
{
    CCore* core = CCore::Existing();
    return core ? core->GetScriptManager()->GetLuaState() : nullptr;
}

long CSaveManager::RemainingBytes(FILE* file)
{
    struct stat st;
    long at = ftell(file);
    if (at < 0 || fstat(fileno(file), &st) != 0 || st.st_size < at)
        return -1;
    return long(st.st_size - at);
}

CSaveManager::~CSaveManager()
{
    CSaveManager::ReleaseSurfaces();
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
    if ((text.empty() && !empty) || text.size() > kMaxText)
        return false;
    return WriteU32(file, uint32_t(text.size())) && WriteBytes(file, text.data(), text.size());
}

bool CSaveManager::ReadBytes(FILE* file, void* bytes, size_t size)
{
    return size == 0 || fread(bytes, 1, size, file) == size;
}

bool CSaveManager::ReadU8(FILE* file, uint8_t* value)
{
    return ReadBytes(file, value, 1);
}

bool CSaveManager::ReadU32(FILE* file, uint32_t* value)
{
    uint8_t bytes[4];
    if (!ReadBytes(file, bytes, 4))
        return false;
    *value = LoadLe32(bytes);
    return true;
}

bool CSaveManager::ReadF32(FILE* file, float* value)
{
    uint32_t bits;
    if (!ReadU32(file, &bits))
        return false;
    memcpy(value, &bits, 4);
    return true;
}

bool CSaveManager::ReadText(FILE* file, std::string* text, bool empty)
{
    uint32_t length;
    if (!ReadU32(file, &length) || (length == 0 && !empty) || length > kMaxText)
        return false;
    char bytes[kMaxText];
    if (!ReadBytes(file, bytes, length))
        return false;
    text->assign(bytes, length);
    return true;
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

std::string CSaveManager::RebuildPath()
{
    CCore* core = CCore::Existing();
    return (core ? core->GetInstallPath() : std::string()) + "\\Rebuild.sav";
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
    Free(m_thumbnail32);
    if (m_thumbnailWidth && m_thumbnailHeight) {
        m_thumbnail32 = new CMemorySurface;
        if (!m_thumbnail32->Create(m_thumbnailWidth, m_thumbnailHeight, PixelFormatFromId(PFID_A8R8G8B8), 0, 1)) {
            delete m_thumbnail32;
            m_thumbnail32 = nullptr;
        }
    }
    Free(m_captureThumbnail);
    m_captureThumbnail = NewScreenSurface(m_thumbnailWidth, m_thumbnailHeight);
    return true;
}

void CSaveManager::ReleaseSurfaces()
{
    Free(m_displayThumbnail);
    Free(m_thumbnail32);
    Free(m_captureThumbnail);
}

bool CSaveManager::UpdateThumbnail()
{
    CCore* core = CCore::Existing();
    CDirectDrawSurface* screen = core ? core->GetBackBuffer() : nullptr;
    if (!m_captureThumbnail || !screen || !screen->m_surface)
        return false;
    Blit(m_captureThumbnail, screen, DDBLT_WAIT);
    return true;
}

bool CSaveManager::WriteThumbnail(FILE* file)
{
    CMemorySurface* thumbnail = m_thumbnail32;
    uint32_t width = thumbnail ? thumbnail->m_width : 0;
    uint32_t height = thumbnail ? thumbnail->m_height : 0;
    if (!WriteU32(file, width) || !WriteU32(file, height))
        return false;
    if (!thumbnail)
        return true;
    if (m_captureThumbnail)
        SoftBlit(*thumbnail, *m_captureThumbnail);
    CPixelBufferLock lock(thumbnail, PB_LOCK_READ);
    if (!thumbnail->m_data)
        return false;
    for (uint32_t row = 0; row < height; ++row)
        if (!WriteBytes(file, thumbnail->Row(row), size_t(width) * 4))
            return false;
    return true;
}

bool CSaveManager::ReadThumbnail(FILE* file)
{
    uint32_t width;
    uint32_t height;
    if (!ReadU32(file, &width) || !ReadU32(file, &height))
        return false;
    // Saves made at another display size hold a thumbnail of another size; a picture
    // larger than the largest display's is not one. Its pixels must be in the file.
    if (width > Scaled(kLargestDisplayWidth, m_scale) || height > Scaled(kLargestDisplayHeight, m_scale))
        return false;
    size_t rowBytes = size_t(width) * 4;
    long remaining = RemainingBytes(file);
    if (remaining < 0 || uint64_t(remaining) < uint64_t(rowBytes) * height)
        return false;
    m_thumbnailWidth = width;
    m_thumbnailHeight = height;
    CMemorySurface* thumbnail = m_thumbnail32;
    if (!thumbnail)
        return fseek(file, long(rowBytes * height), SEEK_CUR) == 0;

    // A larger picture is cut to the surface, a smaller one fills its top left corner.
    std::vector<uint8_t> row(rowBytes);
    bool ok = true;
    {
        CPixelBufferLock lock(thumbnail, PB_LOCK_WRITE);
        if (!thumbnail->m_data)
            return false;
        uint32_t keep = std::min(width, thumbnail->m_width) * 4;
        for (uint32_t y = 0; y < thumbnail->m_height; ++y)
            memset(thumbnail->Row(y), 0, size_t(thumbnail->m_width) * 4);
        for (uint32_t y = 0; y < height && ok; ++y) {
            ok = ReadBytes(file, row.data(), rowBytes);
            if (ok && y < thumbnail->m_height && keep > 0) // a picture 0 wide has no row to copy
                memcpy(thumbnail->Row(y), row.data(), keep);
        }
    }
    if (ok && m_displayThumbnail)
        SoftBlit(*m_displayThumbnail, *thumbnail);
    return ok;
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
    if (!name)
        return false;
    return m_variables.emplace(name, type).second;
}

void CSaveManager::ReInit()
{
    m_variables.clear();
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

bool CSaveManager::SaveForRebuild()
{
    return WriteFile(RebuildPath(), "temporaire");
}

bool CSaveManager::WriteFile(const std::string& path, const char* description)
{
    OsReplaceFile out;
    bool written = false;
    if (OsBeginReplace(path.c_str(), out)) {
        try {
            written = WriteWhole(out, description);
        } catch (const std::exception& e) {
            // A platform call failed while the thumbnail was taken: the file as it was.
            Log("Erreur( CSaveManager \\ WriteFile ) : %s", e.what());
            OsAbortReplace(out);
        }
    }
    if (!written)
        Log("Erreur( CSaveManager \\ WriteFile ) : sauvegarde %s impossible, le fichier reste tel qu'il etait !",
            path.c_str());
    return written;
}

bool CSaveManager::WriteWhole(OsReplaceFile& out, const char* description)
{
    FILE* file = out.stream;
    bool ok = WriteBytes(file, "SAV", 3) && WriteU8(file, 1);
    long countAt = ok ? ftell(file) : -1;
    ok = ok && countAt >= 0 && WriteU32(file, uint32_t(m_variables.size())) && WriteText(file, description)
        && WriteText(file, DateText(true)) && WriteThumbnail(file);
    if (!ok) {
        OsAbortReplace(out);
        return false;
    }
    if (m_displayThumbnail && m_captureThumbnail)
        Blit(m_displayThumbnail, m_captureThumbnail, DDBLT_WAIT);
    int32_t count = WriteRecords(file);
    if (count < 0 || fseek(file, countAt, SEEK_SET) != 0 || !WriteU32(file, uint32_t(count))) {
        OsAbortReplace(out); // the writer closed the file when it failed
        return false;
    }
    return OsCommitReplace(out);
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
            float value = 0;
            ok = ScriptGetGlobalNumber(L, name.c_str(), &value) && WriteU8(file, SAVE_RECORD_NUMBER)
                && WriteText(file, name) && WriteF32(file, value);
            ++count;
            break;
        }
        case SAVE_RECORD_STRING:
            ok = WriteRecord(file, name.c_str());
            ++count;
            break;
        case SAVE_RECORD_FLAG: {
            uint8_t flag = 0;
            ok = ScriptGetGlobalBool(L, name.c_str(), &flag) && WriteU8(file, SAVE_RECORD_FLAG)
                && WriteText(file, name) && WriteU8(file, flag ? 1 : 0);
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
    if (!ok) {
        fclose(file);
        return -1;
    }
    return count;
}

bool CSaveManager::WriteRecord(FILE* file, const char* name)
{
    std::string value;
    if (!name || !ScriptGetGlobalString(ScriptState(), name, &value))
        return false;
    return WriteU8(file, SAVE_RECORD_STRING) && WriteText(file, name) && WriteText(file, value, true);
}

// ---- loading ----

bool CSaveManager::Load(int32_t slot)
{
    m_inventoryReset = true;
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
    return LoadFile(path);
}

bool CSaveManager::LoadAfterRebuild()
{
    m_inventoryReset = true;
    return LoadFile(RebuildPath());
}

bool CSaveManager::ReadHeader(FILE* file, uint32_t* count, std::string* description)
{
    char signature[3];
    uint8_t version;
    std::string text;
    std::string date;
    return ReadBytes(file, signature, 3) && memcmp(signature, "SAV", 3) == 0 && ReadU8(file, &version)
        && ReadU32(file, count) && ReadText(file, description ? description : &text) && ReadText(file, &date);
}

bool CSaveManager::LoadFile(const std::string& path)
{
    FILE* file = OpenWindowsFile(path.c_str(), "rb");
    if (!file)
        return false;
    uint32_t count = 0;
    bool ok = ReadHeader(file, &count, nullptr) && ReadThumbnail(file);
    if (ok)
        m_thumbnailLoaded = true;
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = ReadRecord(file) >= 1;
    fclose(file);
    return ok;
}

int32_t CSaveManager::ReadRecord(FILE* file)
{
    uint8_t type;
    if (!ReadU8(file, &type))
        return -1;
    if (type == 0 || type > SAVE_RECORD_INVENTORY)
        return type;
    if (type == SAVE_RECORD_INVENTORY && m_inventoryReset) {
        m_inventoryReset = false;
        if (CInterface* main = MainInterface())
            main->ClearItems();
    }
    std::string name;
    if (!ReadText(file, &name))
        return -1;
    lua_State* L = ScriptState();
    bool ok = false;
    switch (type) {
    case SAVE_RECORD_NUMBER: {
        float value;
        ok = ReadF32(file, &value) && ScriptSetGlobalNumber(L, name.c_str(), value);
        break;
    }
    case SAVE_RECORD_STRING: {
        std::string value;
        ok = ReadText(file, &value, true) && ScriptSetGlobalString(L, name.c_str(), value);
        break;
    }
    case SAVE_RECORD_FLAG: {
        uint8_t flag;
        ok = ReadU8(file, &flag) && ScriptSetGlobalBool(L, name.c_str(), flag == 1);
        break;
    }
    default:
        ok = AddInventoryItem(name.c_str()) >= 0;
        break;
    }
    return ok ? type : -1;
}

// ---- slots ----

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
        FILE* file = OpenWindowsFile(path.c_str(), "rb");
        if (!file)
            break;
        // A file that does not read as a save keeps its number with an empty text.
        char signature[3];
        std::string text;
        if (!ReadBytes(file, signature, 3) || memcmp(signature, "SAV", 3) != 0 || fseek(file, 5, SEEK_CUR) != 0
            || !ReadText(file, &text))
            text.clear();
        fclose(file);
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
    FILE* file = OpenWindowsFile(m_slotPaths[slot].c_str(), "rb");
    if (!file)
        return false;
    uint32_t count;
    bool ok = ReadHeader(file, &count, nullptr) && ReadThumbnail(file);
    fclose(file);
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
    FILE* file = OpenWindowsFile(path.c_str(), "rb");
    if (!file)
        return true;
    uint32_t count;
    bool ok = ReadHeader(file, &count, nullptr);
    fclose(file);
    return !ok;
}
