/*
 * Implements Windows-style folder searches, folder creation and renames on POSIX calls, plus files
 * that replace their target only once complete. A search reads all its matches up front into a
 * Search object, which is the handle that FindNextFileA steps through and FindClose frees. A
 * replacement goes from OsBeginReplace through an ordinary FILE stream, whose callbacks write to
 * the temporary file, to OsCommitReplace or OsAbortReplace. The callbacks and those two functions
 * share a ReplaceState, and the injected write limit is global to all replaced files, under one
 * lock.
 */
#include "os/fileops.h"

#include "os/dxstandin.h"
#include "os/fs.h"
#include "os/hostfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// ---- searches ----

struct Search {
    std::vector<WIN32_FIND_DATAA> entries;
    // Starts at 1 because FindFirstFileA hands out entry 0 itself.
    size_t next = 1;
};

// The constant is the number of seconds from 1601 to 1970, so tv_sec 0 with tv_nsec 250 gives
// 116444736000000002 ticks, split into two 32-bit halves.
FILETIME ToFileTime(const timespec& t)
{
    // 100-nanosecond steps since 1 January 1601.
    uint64_t ticks = (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
    return { DWORD(ticks), DWORD(ticks >> 32) };
}

// Fills `data` for one entry of a host folder. False when stat fails, as for a link to nothing, or
// when the name with its terminator does not fit cFileName; callers then leave the entry out.
bool Describe(const std::string& folder, const char* name, WIN32_FIND_DATAA& data)
{
    struct stat st;
    std::string path = folder;
    // The root already ends in a slash.
    if (path != "/")
        path += '/';
    path += name;
    if (stat(path.c_str(), &st) != 0 || strlen(name) >= sizeof data.cFileName)
        return false;
    memset(&data, 0, sizeof data);
    data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // Judged by the owner's write bit alone, not by what this process may do.
    if (!(st.st_mode & S_IWUSR))
        data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    data.ftCreationTime = ToFileTime(st.st_ctim);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    // A file of 5368709120 bytes gives high 1 and low 1073741824.
    data.nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    data.nFileSizeLow = DWORD(uint64_t(st.st_size));
    memcpy(data.cFileName, name, strlen(name) + 1);
    return true;
}

// ---- replaced files ----

std::mutex g_faultLock;
// This and the byte count below are read and changed under g_faultLock.
OsWriteFaults g_faults;
int64_t g_written = 0; // bytes written to replaced files since the faults were set

// Shared by the stream's callbacks and the commit and abort functions. `closed` tells them that
// the stream is gone, even when its writer closed it, and `failed` stays set once any write fell
// short.
struct ReplaceState {
    int fd = -1;
    bool closed = false;
    bool failed = false;
};

// A failed write answers the bytes it wrote, 0 at the least, never -1: the C library
// takes the answer as a count, and a -1 makes it copy past the end of the caller's
// buffer.
ssize_t CookieWrite(void* cookie, const char* data, size_t size)
{
    auto* state = static_cast<ReplaceState*>(cookie);
    if (dxstandin::Enter("fileops::Write") != 0) {
        state->failed = true;
        errno = ENOSPC;
        return 0;
    }
    {
        // The test and the addition share one lock, so two streams cannot both claim the last
        // bytes under the limit.
        std::lock_guard<std::mutex> guard(g_faultLock);
        // With a limit of 100 and 90 bytes counted, a write of 20 is refused whole and the count
        // stays 90; a write of 10 still passes.
        if (g_faults.failAfterBytes >= 0 && g_written + int64_t(size) > g_faults.failAfterBytes) {
            state->failed = true;
            errno = ENOSPC;
            return 0;
        }
        g_written += int64_t(size);
    }
    size_t done = 0;
    // write may take only part of the data or be interrupted by a signal, so the rest is offered
    // again until all of it is out.
    while (done < size) {
        ssize_t n = write(state->fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // An answer of 0 counts as a failure too, or the loop could spin without progress.
        if (n <= 0) {
            state->failed = true;
            return ssize_t(done);
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

// The stream expects the new absolute position back through `offset`.
int CookieSeek(void* cookie, off64_t* offset, int whence)
{
    auto* state = static_cast<ReplaceState*>(cookie);
    off64_t at = lseek64(state->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

// Leaves the state allocated, because commit and abort still read it after fclose; they delete it.
int CookieClose(void* cookie)
{
    auto* state = static_cast<ReplaceState*>(cookie);
    state->closed = true;
    int result = close(state->fd);
    state->fd = -1;
    return result;
}

// Syncs the folder that holds `file`, since a rename changes the folder's entry and not the file's
// data. "/a" syncs "/", "a" syncs ".". Errors are not reported: the rename has already happened.
void SyncFolder(const std::string& file)
{
    size_t slash = file.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !*pattern || !data)
        return INVALID_HANDLE_VALUE;
    // Finds the start of the last part: "save\*.dat" splits into the folder "save\" and the name
    // "*.dat".
    const char* last = pattern + strlen(pattern);
    while (last > pattern && !IsSeparator(last[-1]))
        --last;
    std::string name = last;
    if (name.empty())
        return INVALID_HANDLE_VALUE;
    // As on Windows, "*.*" names every entry, whether its name has a dot or not.
    if (name == "*.*")
        name = "*";
    std::string folder = ".";
    if (last > pattern) {
        std::string folderName(pattern, size_t(last - pattern));
        if (!ResolveWindowsPath(folderName.c_str(), folder))
            return INVALID_HANDLE_VALUE;
    }
    auto* search = new Search;
    // Without wildcards the whole pattern is resolved, which yields the name as spelled on the
    // disc; its last part is then described like a listed entry.
    if (name.find_first_of("*?") == std::string::npos) {
        std::string host;
        WIN32_FIND_DATAA entry;
        if (ResolveWindowsPath(pattern, host)) {
            const char* found = host.c_str() + host.size();
            while (found > host.c_str() && found[-1] != '/')
                --found;
            if (Describe(folder, found, entry))
                search->entries.push_back(entry);
        }
    } else if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(dir)) {
            WIN32_FIND_DATAA entry;
            // FNM_NOESCAPE makes a backslash an ordinary character, and FNM_CASEFOLD ignores
            // letter case.
            if (fnmatch(name.c_str(), e->d_name, FNM_CASEFOLD | FNM_NOESCAPE) == 0 && Describe(folder, e->d_name, entry))
                search->entries.push_back(entry);
        }
        closedir(dir);
        // In the order a Windows volume lists a folder: "." and ".." first, then the names alphabetically.
        auto rank = [](const WIN32_FIND_DATAA& e) { return strcmp(e.cFileName, ".") == 0 ? 0 : strcmp(e.cFileName, "..") == 0 ? 1 : 2; };
        std::sort(search->entries.begin(), search->entries.end(), [&](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
            int ra = rank(a), rb = rank(b);
            return ra != rb ? ra < rb : strcasecmp(a.cFileName, b.cFileName) < 0;
        });
    }
    // No handle exists for an empty search, so a valid one has at least the entry copied out
    // below.
    if (search->entries.empty()) {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    *data = search->entries.front();
    // The caller owns the search until FindClose.
    return search;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data)
{
    if (!handle || handle == INVALID_HANDLE_VALUE || !data)
        return FALSE;
    auto* search = static_cast<Search*>(handle);
    // `next` is not advanced at the end, so further calls keep answering FALSE.
    if (search->next >= search->entries.size())
        return FALSE;
    *data = search->entries[search->next++];
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*)
{
    if (!path)
        return FALSE;
    std::string name = path;
    // "save\" becomes "save", while a lone separator stays and names the root.
    while (name.size() > 1 && IsSeparator(name.back()))
        name.pop_back();
    std::string host;
    // With `create` set, the last part may be missing but its parents may not.
    if (name.empty() || !ResolveWindowsPath(name.c_str(), host, true))
        return FALSE;
    return mkdir(host.c_str(), 0777) == 0 ? TRUE : FALSE;
}

BOOL FindClose(HANDLE search)
{
    if (!search || search == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<Search*>(search);
    return TRUE;
}

// An existing target resolves to its spelling on the disc, so a move to "SAVE.DAT" replaces
// "Save.dat" and does not leave both.
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags)
{
    std::string from;
    std::string to;
    if (!ResolveWindowsPath(existing, from) || !ResolveWindowsPath(target, to, true))
        return FALSE;
    struct stat st;
    // lstat also counts a link to nothing as an existing target.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(to.c_str(), &st) == 0)
        return FALSE;
    if (rename(from.c_str(), to.c_str()) != 0)
        return FALSE;
    if (flags & MOVEFILE_WRITE_THROUGH)
        SyncFolder(to);
    return TRUE;
}

bool OsBeginReplace(const char* windowsPath, OsReplaceFile& file)
{
    // Cleared first, so after any failure the record is empty and OsAbortReplace can still be
    // called on it.
    file = OsReplaceFile();
    std::string target;
    if (!windowsPath || !ResolveWindowsPath(windowsPath, target, true))
        return false;
    // Comes before the temporary file is made, so an injected failure leaves nothing on the disc.
    if (dxstandin::Enter("fileops::BeginReplace") != 0)
        return false;
    std::string temporary = target + ".part";
    // Only a regular file: a pipe left under the temporary name would hold a plain
    // open until something read it.
    int fd = OsOpenRegularFile(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    auto* state = new ReplaceState;
    state->fd = fd;
    cookie_io_functions_t io {};
    io.write = CookieWrite;
    io.seek = CookieSeek;
    io.close = CookieClose;
    FILE* stream = fopencookie(state, "wb", io);
    if (!stream) {
        // Without a stream CookieClose will not run, so the descriptor is closed by hand.
        close(fd);
        unlink(temporary.c_str());
        delete state;
        return false;
    }
    file.stream = stream;
    file.target = target;
    file.temporary = temporary;
    file.state = state;
    return true;
}

// The order matters: the data must be on the disc before the rename makes it visible under the
// target's name, and the folder is synced after that.
bool OsCommitReplace(OsReplaceFile& file)
{
    auto* state = static_cast<ReplaceState*>(file.state);
    // If the writer closed the stream, there is no descriptor left to sync, so the replacement is
    // given up.
    if (!state || state->closed) {
        OsAbortReplace(file);
        return false;
    }
    // fflush sends the buffered rest through CookieWrite, so `failed` is read only afterwards.
    bool ok = fflush(file.stream) == 0 && !ferror(file.stream) && !state->failed;
    ok = ok && dxstandin::Enter("fileops::Sync") == 0 && fsync(state->fd) == 0;
    if (!ok) {
        OsAbortReplace(file);
        return false;
    }
    ok = fclose(file.stream) == 0 && !state->failed;
    // fclose ends the stream even when it fails; the null pointer keeps OsAbortReplace from
    // closing it again.
    file.stream = nullptr;
    ok = ok && dxstandin::Enter("fileops::Rename") == 0
        && rename(file.temporary.c_str(), file.target.c_str()) == 0;
    if (!ok) {
        OsAbortReplace(file);
        return false;
    }
    SyncFolder(file.target);
    delete state;
    file = OsReplaceFile();
    return true;
}

// Does nothing on an empty record, so it may follow a commit or another abort without touching the
// target.
void OsAbortReplace(OsReplaceFile& file)
{
    auto* state = static_cast<ReplaceState*>(file.state);
    if (state && !state->closed && file.stream)
        fclose(file.stream);
    if (!file.temporary.empty())
        unlink(file.temporary.c_str());
    delete state;
    file = OsReplaceFile();
}

void OsSetWriteFaults(const OsWriteFaults& faults)
{
    std::lock_guard<std::mutex> guard(g_faultLock);
    g_faults = faults;
    // The limit counts from this call on.
    g_written = 0;
}

bool OsIsReadableFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, R_OK) == 0;
}

std::string OsUnwritableFolder(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    // Making a file in a folder takes both write and search permission.
    if (access(path, W_OK | X_OK) != 0)
        return strerror(errno);
    return std::string();
}
