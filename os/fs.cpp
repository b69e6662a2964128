/*
 * Maps Windows paths and drive letters onto host folders and supplies the Windows file calls built
 * on that mapping. ResolveWindowsPath takes the starting folder from the drive table, then matches
 * each part of the path with MatchName, which caches folder listings by lower-case name. The open
 * functions and _access all go through it. The drive table and the listing cache each have their
 * own lock, and drive records are copied out so that no file work runs under the drive lock.
 * ReadTextMode separately gives binary streams the Windows text-mode translation.
 */
#include "os/fs.h"

#include "os/hostfiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <emmintrin.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Only A to Z change, whatever the locale; names with other letters match only when those bytes
// are equal.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string LowerAscii(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

// Copies at most size - 1 characters and always terminates. `size` must be at least 1, or size - 1
// wraps around. A null `out` is skipped, which lets _splitpath's callers leave out parts they do
// not want.
void CopyCut(char* out, size_t size, const char* from, size_t length)
{
    if (!out)
        return;
    size_t n = std::min(length, size - 1);
    memcpy(out, from, n);
    out[n] = 0;
}

// ---- drive table ----

std::mutex g_driveLock;
// Slot 0 is A and slot 25 is Z; a slot whose letter is 0 holds no drive.
std::array<DriveInfo, 26> g_drives;

int DriveIndex(char letter)
{
    char c = LowerAscii(letter);
    return (c >= 'a' && c <= 'z') ? c - 'a' : -1;
}

// Looks at the first two characters only, so "d:", "D:\" and "D:\data\x" all find drive D. The
// record is copied under the lock and can be used after it is released.
bool DriveOfRoot(LPCSTR root, DriveInfo& info)
{
    if (!root || !root[0] || root[1] != ':')
        return false;
    int index = DriveIndex(root[0]);
    if (index < 0)
        return false;
    std::lock_guard<std::mutex> guard(g_driveLock);
    if (!g_drives[index].letter)
        return false;
    info = g_drives[index];
    return true;
}

// ---- folder listings ----

struct Listing {
    // The folder's time when it was read; a different time later means names may have come or
    // gone.
    struct timespec mtime { };
    // lower-case name -> names as they stand in the folder
    std::unordered_map<std::string, std::vector<std::string>> names;
};

// Guards g_listings, whose keys are host folder paths as ResolveWindowsPath builds them.
std::mutex g_cacheLock;
std::unordered_map<std::string, Listing> g_listings;

bool ScanFolder(const std::string& folder, Listing& listing)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    // This time was taken before the names are read, so a change made during the reading shows up
    // as a newer time and leads to another scan.
    listing.mtime = st.st_mtim;
    listing.names.clear();
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // Names that differ only in case share one key and are all kept.
        listing.names[LowerAscii(name)].push_back(name);
    }
    closedir(dir);
    return true;
}

// A folder that can no longer be examined counts as changed, which makes MatchName scan it again
// and drop it if that fails.
bool FolderChanged(const std::string& folder, const Listing& listing)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return true;
    return st.st_mtim.tv_sec != listing.mtime.tv_sec || st.st_mtim.tv_nsec != listing.mtime.tv_nsec;
}

// An exact spelling wins over the others. With "Data" and "DATA" in the folder, "DATA" finds
// itself, while "data" gets whichever the folder listed first.
bool FindInListing(const Listing& listing, const std::string& name, std::string& found)
{
    auto it = listing.names.find(LowerAscii(name));
    if (it == listing.names.end())
        return false;
    found = it->second.front();
    for (const std::string& candidate : it->second)
        if (candidate == name)
            found = candidate;
    return true;
}

// The name in `folder` that matches `name` without regard to case.
bool MatchName(const std::string& folder, const std::string& name, std::string& found)
{
    // Held through any scan, so one thread's rescan cannot change a listing while another searches
    // it.
    std::lock_guard<std::mutex> guard(g_cacheLock);
    auto it = g_listings.find(folder);
    if (it != g_listings.end()) {
        // A hit is answered from memory; only a miss is checked against the folder's time, so a
        // file made since the scan is still found.
        if (FindInListing(it->second, name, found))
            return true;
        if (!FolderChanged(folder, it->second))
            return false;
        if (!ScanFolder(folder, it->second)) {
            g_listings.erase(it);
            return false;
        }
        return FindInListing(it->second, name, found);
    }
    // A folder not listed yet: an exact spelling needs no listing.
    struct stat st;
    std::string exact = folder == "/" ? "/" + name : folder + "/" + name;
    // lstat finds the entry itself, so a link to nothing counts as present here, as it does in a
    // listing.
    if (lstat(exact.c_str(), &st) == 0) {
        found = name;
        return true;
    }
    Listing listing;
    if (!ScanFolder(folder, listing))
        return false;
    bool ok = FindInListing(listing, name, found);
    // Kept even when the name was not found, so the next miss costs one stat and not a full scan.
    g_listings.emplace(folder, std::move(listing));
    return ok;
}

// Avoids a doubled slash: "/" and "usr" give "/usr", "." and "usr" give "./usr".
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace

// Splits "C:\snd.old\a.wav" into "C:", "\snd.old\", "a" and ".wav". The parts keep their
// separators and dot, so _makepath can put them together again. Missing parts come out as empty
// strings, and a null path counts as empty.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    if (!path)
        path = "";
    const char* p = path;
    if (p[0] && p[1] == ':') {
        CopyCut(drive, _MAX_DRIVE, p, 2);
        p += 2;
    } else {
        CopyCut(drive, _MAX_DRIVE, p, 0);
    }
    const char* lastSep = nullptr;
    const char* lastDot = nullptr;
    for (const char* q = p; *q; ++q) {
        if (IsSeparator(*q))
            lastSep = q;
        else if (*q == '.')
            lastDot = q;
    }
    const char* name = lastSep ? lastSep + 1 : p;
    CopyCut(dir, _MAX_DIR, p, size_t(name - p));
    const char* end = name + strlen(name);
    // The last dot may stand in a folder's name: "a.b\c" has the name "c" and no extension.
    if (lastDot && lastDot >= name) {
        CopyCut(fname, _MAX_FNAME, name, size_t(lastDot - name));
        CopyCut(ext, _MAX_EXT, lastDot, size_t(end - lastDot));
    } else {
        CopyCut(fname, _MAX_FNAME, name, size_t(end - name));
        CopyCut(ext, _MAX_EXT, end, 0);
    }
}

// `path` needs room for MAX_PATH characters; a longer result is cut to MAX_PATH - 1 and its
// terminator. Missing punctuation is added, so the drive "C" and the extension "txt" work like
// "C:" and ".txt".
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext)
{
    if (!path)
        return;
    std::string out;
    if (drive && *drive) {
        out += drive;
        if (out.size() == 1)
            out += ':';
    }
    if (dir && *dir) {
        out += dir;
        if (!IsSeparator(out.back()))
            out += '\\';
    }
    if (fname)
        out += fname;
    if (ext && *ext) {
        if (*ext != '.')
            out += '.';
        out += ext;
    }
    if (out.size() >= MAX_PATH)
        out.resize(MAX_PATH - 1);
    memcpy(path, out.c_str(), out.size() + 1);
}

// On success returns the length without the terminator, otherwise the size needed with it. For
// "/home" a size of 5 writes nothing and returns 6; a size of 6 writes the path and returns 5. The
// path is in host form, with forward slashes.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return 0;
    std::string folder(cwd);
    free(cwd);
    if (!buffer || size <= folder.size())
        return DWORD(folder.size() + 1);
    memcpy(buffer, folder.c_str(), folder.size() + 1);
    return DWORD(folder.size());
}

long _filelength(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return long(st.st_size);
}

// Builds the host path part by part, replacing each name by its spelling on the disc. With
// `create`, the last part alone may be missing and is then kept as the caller spelled it.
// `hostPath` is written only on success.
bool ResolveWindowsPath(const char* path, std::string& hostPath, bool create)
{
    if (!path || !*path)
        return false;
    std::string folder;
    const char* rest = path;
    if (path[0] && path[1] == ':') {
        DriveInfo drive;
        if (!DriveOfRoot(path, drive))
            return false;
        // An empty drive folder stands for the current directory. Separators after the colon are
        // skipped below, so "D:x" and "D:\x" mean the same file.
        folder = drive.folder.empty() ? "." : drive.folder;
        rest = path + 2;
    } else if (IsSeparator(path[0])) {
        folder = "/";
    } else {
        folder = ".";
    }

    std::vector<std::string> parts;
    // Runs of separators and a trailing one yield no empty parts: "\a\\b\" gives "a" and "b".
    for (const char* p = rest; *p;) {
        while (IsSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        if (p > start)
            parts.emplace_back(start, p);
    }

    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == ".")
            continue;
        if (part == "..") {
            // Appended and not folded away, so the host finds the parent, also when the folder so
            // far is a symbolic link.
            folder = Join(folder, "..");
            continue;
        }
        std::string found;
        if (MatchName(folder, part, found)) {
            folder = Join(folder, found);
        } else if (create && i + 1 == parts.size()) {
            folder = Join(folder, part);
        } else {
            return false;
        }
    }
    hostPath = folder;
    return true;
}

FILE* OpenWindowsFile(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    // "r+" needs an existing file, so only 'w' and 'a' let the last part be missing.
    bool create = strchr(mode, 'w') || strchr(mode, 'a');
    std::string host;
    if (!ResolveWindowsPath(path, host, create)) {
        // A failed resolve need not have set errno, and callers may report it.
        errno = ENOENT;
        return nullptr;
    }
    // "t" means nothing to the host's fopen; keep the rest of the mode.
    std::string hostMode;
    for (const char* m = mode; *m; ++m)
        if (*m != 't')
            hostMode += *m;
    return fopen(host.c_str(), hostMode.c_str());
}

FILE* OpenWindowsRegularFile(const char* path, bool* notRegular)
{
    if (notRegular)
        *notRegular = false;
    std::string host;
    if (!path || !ResolveWindowsPath(path, host)) {
        errno = ENOENT;
        return nullptr;
    }
    const int fd = OsOpenRegularFile(host.c_str(), O_RDONLY, notRegular);
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    // fdopen takes over the descriptor only when it succeeds.
    if (!file && fd >= 0)
        close(fd);
    return file;
}

// The mode argument is ignored: this tests only whether the path exists.
int _access(const char* path, int)
{
    std::string host;
    if (!ResolveWindowsPath(path, host))
        return -1;
    struct stat st;
    return stat(host.c_str(), &st) == 0 ? 0 : -1;
}

// Refuses a leading separator, a colon anywhere and any part that is exactly "..". So "a\..\b" is
// refused while "a..b\c" passes, and so does an empty name. It works on the text alone and does
// not look at the disc.
bool IsContainedName(const char* name)
{
    if (!name)
        return false;
    if (IsSeparator(name[0]) || strchr(name, ':'))
        return false;
    for (const char* p = name; *p;) {
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        if (p - start == 2 && start[0] == '.' && start[1] == '.')
            return false;
        while (IsSeparator(*p))
            ++p;
    }
    return true;
}

// The next lookup in each folder starts afresh.
void FlushPathCache()
{
    std::lock_guard<std::mutex> guard(g_cacheLock);
    g_listings.clear();
}

// Opening the descriptor's /proc entry gives the new stream a file position of its own, which dup
// would share with the old one. The caller closes both streams.
FILE* ReopenStream(FILE* stream, const char* mode)
{
    if (!stream || !mode)
        return nullptr;
    int fd = fileno(stream);
    if (fd < 0)
        return nullptr;
    // A 'w' here does not empty the file, since neither open nor fdopen is told to truncate.
    bool write = strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+');
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    int copy = open(link, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (copy < 0)
        return nullptr;
    FILE* result = fdopen(copy, mode);
    if (!result)
        close(copy);
    return result;
}

namespace {

// Raw bytes read at once in text mode: a stream's whole get area in one read,
// which the C library hands straight to the caller's buffer past what its own
// buffer holds (a smaller block costs one more read and a copy per block).
constexpr size_t kTextBlock = 16384;

// Moves the `n` bytes at `src` down to `dst` (at or before `src`: the
// translation works in place) up to the first CR or Ctrl-Z, and returns how
// many bytes that was. Sixteen bytes go at a time (a line of text is a few such
// steps, with no call per line); a whole step is stored over the run's end
// only where that leaves the bytes after it unread, 16 or more bytes on.
size_t MoveToMark(unsigned char* dst, const unsigned char* src, size_t n)
{
    const __m128i cr = _mm_set1_epi8('\r'), eof = _mm_set1_epi8(0x1A);
    // With a gap of 16 or more, a full store at dst + k ends at or before src + k, so it cannot
    // reach unread bytes. With a gap of 1 it would overwrite bytes after the mark that
    // ReadTextMode has yet to translate, so only the run is moved.
    const bool wide = size_t(src - dst) >= 16;
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        // One bit for each byte, lowest first, so counting the trailing zeros gives the position
        // of the first mark.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eof))));
        if (mask) {
            size_t end = k + size_t(__builtin_ctz(mask));
            if (wide)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
            else
                memmove(dst + k, src + k, end - k);
            return end;
        }
        // No mark in these sixteen bytes; they are already loaded, and since dst is not past src,
        // the store touches nothing beyond them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
    }
    for (; k < n && src[k] != '\r' && src[k] != 0x1A; ++k)
        dst[k] = src[k];
    return k;
}

} // namespace

// Turns CR LF into LF and stops at a Ctrl-Z. `rawUsed` counts the bytes consumed from the stream,
// so "a", CR, LF, "b" delivers 3 bytes and uses 4. `rawLimit` caps the consumed bytes, for data
// that ends before its file does.
size_t ReadTextMode(FILE* stream, void* buffer, size_t count, size_t rawLimit, size_t* rawUsed)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t delivered = 0;
    size_t used = 0;
    bool stop = false;
    // Raw bytes come straight into the caller's buffer, where they are
    // translated (never more bytes out than in), by blocks of at most what is
    // still wanted, so that no more than one block's tail (after an
    // end-of-file mark) goes back.
    while (!stop && delivered < count && used < rawLimit) {
        // Asking for no more than the space left is enough, because translation never lengthens
        // the data; when pairs shrink, the outer loop reads again to fill up.
        size_t want = std::min({ count - delivered, rawLimit - used, kTextBlock });
        unsigned char* raw = out + delivered;
        size_t got = fread(raw, 1, want, stream);
        if (got == 0)
            break;
        size_t i = 0;
        while (i < got) {
            size_t run = MoveToMark(out + delivered, raw + i, got - i);
            delivered += run;
            used += run;
            i += run;
            if (i == got)
                break;
            // The mark is neither delivered nor counted and goes back to the stream, so a later
            // read stops at it again.
            if (raw[i] == 0x1A) { // the data ends at a Ctrl-Z
                stop = true;
                break;
            }
            ++i; // the CR
            ++used;
            // When the CR is the last byte the limit allows, what follows is not part of the data
            // and is not looked at.
            if (used < rawLimit) {
                // A pair may straddle two blocks, so a CR at the block's end takes one more byte
                // from the stream.
                int next = i < got ? raw[i] : getc(stream);
                if (next == '\n') {
                    ++used;
                    ++i;
                    out[delivered++] = '\n';
                    continue;
                }
                // Only a byte fetched by getc goes back this way; one from the block is still at
                // raw[i] for the next turn.
                if (i >= got && next != EOF)
                    ungetc(next, stream);
            }
            // A CR without an LF is ordinary data.
            out[delivered++] = '\r';
        }
        // Only a Ctrl-Z leaves bytes of the block unused. Seeking back over them needs a seekable
        // stream.
        if (i < got)
            fseek(stream, -long(got - i), SEEK_CUR);
    }
    if (rawUsed)
        *rawUsed = used;
    return delivered;
}

// Adds a drive or replaces the one under that letter, in either case. The folder is not checked
// here, so a drive may exist with no disc in it. Null strings are stored as empty.
bool SetDrive(char letter, const char* folder, const char* label, UINT type)
{
    int index = DriveIndex(letter);
    if (index < 0)
        return false;
    std::lock_guard<std::mutex> guard(g_driveLock);
    DriveInfo& d = g_drives[index];
    // A letter other than 0 is what marks the slot as taken.
    d.letter = char('A' + index);
    d.folder = folder ? folder : "";
    d.label = label ? label : "";
    d.type = type;
    return true;
}

void RemoveDrive(char letter)
{
    int index = DriveIndex(letter);
    if (index < 0)
        return;
    std::lock_guard<std::mutex> guard(g_driveLock);
    g_drives[index] = DriveInfo {};
}

void ClearDrives()
{
    std::lock_guard<std::mutex> guard(g_driveLock);
    g_drives.fill(DriveInfo {});
}

bool GetDrive(char letter, DriveInfo* info)
{
    int index = DriveIndex(letter);
    if (index < 0)
        return false;
    std::lock_guard<std::mutex> guard(g_driveLock);
    if (!g_drives[index].letter)
        return false;
    // A null `info` only asks whether the drive exists.
    if (info)
        *info = g_drives[index];
    return true;
}

DWORD GetLogicalDrives()
{
    std::lock_guard<std::mutex> guard(g_driveLock);
    DWORD mask = 0;
    // Bit 0 is A, so drives C and D alone give 4 + 8 = 12.
    for (int i = 0; i < 26; ++i)
        if (g_drives[i].letter)
            mask |= DWORD(1) << i;
    return mask;
}

// Answers from the table alone, so the type is known even when the drive's folder is missing.
UINT GetDriveTypeA(LPCSTR root)
{
    DriveInfo info;
    if (!DriveOfRoot(root, info))
        return DRIVE_NO_ROOT_DIR;
    return info.type;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
    DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName, DWORD fileSystemNameSize)
{
    DriveInfo info;
    if (!DriveOfRoot(root, info))
        return FALSE;
    struct stat st;
    if (stat(info.folder.empty() ? "." : info.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FALSE; // no disc in the drive
    if (volumeName) {
        // The label needs room for its terminator: four letters take a size of 5. A buffer too
        // small fails the call before any output is written.
        if (volumeNameSize <= info.label.size())
            return FALSE;
        memcpy(volumeName, info.label.c_str(), info.label.size() + 1);
    }
    if (serialNumber)
        *serialNumber = 0;
    if (maxComponentLength)
        *maxComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0;
    // The size test keeps CopyCut's precondition; any type other than a CD-ROM gets an empty name.
    if (fileSystemName && fileSystemNameSize > 0)
        CopyCut(fileSystemName, fileSystemNameSize, "CDFS", info.type == DRIVE_CDROM ? 4 : 0);
    return TRUE;
}

std::string PathBaseName(const char* path)
{
    std::string name = path ? path : "";
    // The folders go first, so a dot in one of them is not taken for the extension's.
    // "maps\v1.2\a.b.txt" gives "a.b", and ".cfg" gives an empty name.
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}
