#include "os/crtfind.h"

#include "os/fileops.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex g_lock;
std::set<HANDLE>& Searches()
{
    static std::set<HANDLE> searches;
    return searches;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Whether a search pattern can name anything a folder holds.
bool IsValidPattern(const char* pattern)
{
    if (!pattern || !*pattern)
        return false;
    const size_t length = strlen(pattern);
    if (length >= MAX_PATH || IsSeparator(pattern[length - 1]))
        return false;
    size_t last = length;
    while (last > 0 && !IsSeparator(pattern[last - 1]))
        --last;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c < 0x20 || strchr("<>\"|", c))
            return false;
        if (i < last && (c == '*' || c == '?'))
            return false;
    }
    return true;
}

int64_t Seconds(const FILETIME& time)
{
    const uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return int64_t(ticks / 10000000ull) - 11644473600ll;
}

void Fill(const WIN32_FIND_DATAA& entry, _finddata_t* data)
{
    memset(data, 0, sizeof *data);
    data->attrib = ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? _A_SUBDIR : _A_NORMAL)
        | ((entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? _A_RDONLY : 0u);
    data->time_create = Seconds(entry.ftCreationTime);
    data->time_access = Seconds(entry.ftLastAccessTime);
    data->time_write = Seconds(entry.ftLastWriteTime);
    data->size = entry.nFileSizeLow;
    static_assert(sizeof data->name == sizeof entry.cFileName);
    memcpy(data->name, entry.cFileName, sizeof data->name);
    data->name[sizeof data->name - 1] = '\0';
}

int Fail(int error)
{
    errno = error;
    return -1;
}

} // namespace

intptr_t _findfirst(const char* pattern, _finddata_t* data)
{
    if (!data || !IsValidPattern(pattern))
        return Fail(EINVAL);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return Fail(ENOENT);
    Fill(entry, data);
    std::lock_guard<std::mutex> guard(g_lock);
    Searches().insert(search);
    return reinterpret_cast<intptr_t>(search);
}

int _findnext(intptr_t handle, _finddata_t* data)
{
    HANDLE search = reinterpret_cast<HANDLE>(handle);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!data || !Searches().count(search))
            return Fail(EINVAL);
    }
    WIN32_FIND_DATAA entry;
    if (!FindNextFileA(search, &entry))
        return Fail(ENOENT);
    Fill(entry, data);
    return 0;
}

int _findclose(intptr_t handle)
{
    HANDLE search = reinterpret_cast<HANDLE>(handle);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!Searches().erase(search))
            return Fail(EINVAL);
    }
    FindClose(search);
    return 0;
}
