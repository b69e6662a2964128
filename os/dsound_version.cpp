#include "os/dsound.h"
#include "os/dsound_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace dsound_detail;

// ---- file versions -------------------------------------------------------------

namespace {

std::string Lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string BaseName(const char* path)
{
    std::string s = Lower(path);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Block layout: "MVER", u16 language, u16 code page, the version text and its terminator.
constexpr WORD kLanguage = 0x0409;
constexpr WORD kCodePage = 0x04B0;

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle)
{
    Hold hold(StandInLock());
    if (handle)
        *handle = 0;
    auto& table = MachineRef().fileVersions;
    auto it = table.find(BaseName(file));
    if (it == table.end() || it->second.empty())
        return 0;
    return static_cast<DWORD>(8 + it->second.size() + 1);
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data)
{
    Hold hold(StandInLock());
    auto& table = MachineRef().fileVersions;
    auto it = table.find(BaseName(file));
    if (it == table.end() || it->second.empty() || !data)
        return FALSE;
    std::vector<BYTE> block(8 + it->second.size() + 1, 0);
    std::memcpy(block.data(), "MVER", 4);
    block[4] = kLanguage & 0xFF;
    block[5] = kLanguage >> 8;
    block[6] = kCodePage & 0xFF;
    block[7] = kCodePage >> 8;
    std::memcpy(block.data() + 8, it->second.data(), it->second.size());
    std::memcpy(data, block.data(), std::min<size_t>(size, block.size()));
    return size >= block.size();
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR path, LPVOID* value, UINT* length)
{
    if (!block || !path || !value || !length)
        return FALSE;
    auto* bytes = static_cast<BYTE*>(const_cast<void*>(block));
    if (std::memcmp(bytes, "MVER", 4) != 0)
        return FALSE;
    std::string p = Lower(path);
    if (p == "\\varfileinfo\\translation") {
        *value = bytes + 4;
        *length = 4;
        return TRUE;
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "\\stringfileinfo\\%04x%04x\\fileversion", kLanguage, kCodePage);
    if (p != expected)
        return FALSE;
    char* text = reinterpret_cast<char*>(bytes + 8);
    *value = text;
    *length = static_cast<UINT>(std::strlen(text) + 1);
    return TRUE;
}

