/*
 * Mounts one archive for reading, keeps its directory in memory as a tree of sorted folders and
 * serves files through small integer handles. Init must come first, because it makes the lock and
 * the handle table the other calls rely on. Mount checks the header and reads the tree; OpenFile
 * looks a path up in it and fills a slot, on which ReadFile, Seek, Tell and CloseFile then work.
 * Stored entries share one archive stream, so each keeps its own position, and
 * m_rememberedPosition says where the stream was left, 0 meaning unknown. Failures return 0 and
 * often leave a code and a detail.
 */
#include "files/Davido.h"

#include "files/LzssFileStream.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "os/fs.h"
#include "os/kernel.h"
#include "os/msgbox.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

const char LIBRARY_MAGIC[17] = "DaviDO - 2.02.0\x1A";
const char BANNER[] = "Tarn RerAdiv Library Version 2.07.0";

// The folder levels an archive may nest: no path of 259 characters can reach deeper.
constexpr int MAX_DEPTH = CBigFile::FOLDER_STACK;

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Ignores case for the letters A to Z only, so the order does not depend on the locale. Bytes are
// compared unsigned, and a name that begins another sorts before it. The directory sort and the
// search in Find must both use this order.
int CompareNames(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(Lower(*a));
        unsigned char cb = static_cast<unsigned char>(Lower(*b));
        if (ca != cb || !ca)
            return int(ca) - int(cb);
    }
}

// Compares exactly n bytes and does not stop at a zero, so both sides must hold that many.
bool SameText(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::string LowerName(const std::string& name)
{
    std::string s(name);
    for (char& c : s)
        c = Lower(c);
    return s;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

// ================================================================ CBigFile

CBigFile::CBigFile() = default;

CBigFile::~CBigFile()
{
    CBigFile::Release();
}

void CBigFile::Release()
{
    // The flag makes a second Release harmless and covers an object whose Init never made the
    // lock.
    if (m_lockMade) {
        DeleteCriticalSection(&m_lock);
        m_lockMade = false;
    }
}

void CBigFile::FreeTree()
{
    // Clearing the root's entries destroys the folders below them as well. m_current may point
    // into one of those, so it goes back to the root, which is a member and stays.
    m_root.entries.clear();
    m_root.parent = nullptr;
    m_current = &m_root;
    m_depth = 0;
}

void CBigFile::Reset()
{
    m_archiveName.clear();
    m_folderCount = m_fileCount = 0;
    m_dataBase = m_directoryOffset = 0;
    m_rememberedPosition = 0;
    m_mounted = 0;
    m_errorCode = 0;
    m_errorDetail = 0;
    FreeTree();
}

int CBigFile::Fail(int code, DWORD detail)
{
    // The 0 returned is the callers' own failure value, so they can fail and return in one
    // statement.
    m_errorCode = code;
    m_errorDetail = detail;
    return 0;
}

int CBigFile::Init(int version)
{
    // A differing version only brings up a message; initialisation goes on.
    if (version != DAVIDO_VERSION) {
        char text[256];
        snprintf(text, sizeof text,
            "DAVIDO.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for "
            "updated library\nat technical direction offices.",
            DAVIDO_VERSION, version);
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_banner = BANNER;
    // Init may be called again: the lock is made once and kept until Release.
    if (!m_lockMade) {
        if (!InitializeCriticalSectionAndSpinCount(&m_lock, 0))
            return Fail(DAVIDO_ERR_CRITICAL_SECTION, 0);
        m_lockMade = true;
    }
    return 1;
}

int CBigFile::SetArchiveName(const char* path)
{
    if (!path)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    // Reset clears the name and the mounted mark, so both are set after it. The mark is already up
    // before the archive is opened; FailMount takes it down again if the mount fails.
    Reset();
    m_archiveName = path;
    m_mounted = 1;
    return 1;
}

void CBigFile::CloseArchive()
{
    // Unlike Reset, this leaves the error code and detail in place for the caller to read.
    FreeTree();
    m_archiveName.clear();
    m_mounted = 0;
}

bool CBigFile::CheckMagic(const char* magic)
{
    // Bytes 0 to 5 must match with case ignored, and byte 15 must be 0x1A. A difference in bytes 9
    // to 14, the version, only brings up a message and the archive is still accepted.
    if (!SameText(magic, LIBRARY_MAGIC, 6) || magic[15] != 0x1A)
        return false;
    if (!SameText(magic + 9, LIBRARY_MAGIC + 9, 6)) {
        // The header bytes need not end in a zero, so a closed copy is made for printing.
        char read[17];
        memcpy(read, magic, 16);
        read[16] = 0;
        char text[128];
        snprintf(
            text, sizeof text, "Current version : \n%15s\nBigfile version : \n%15s", LIBRARY_MAGIC, read);
        MessageBoxA(nullptr, text, "BIGFILE FILE VERSION WARNING...", MB_OK);
    }
    return true;
}

BigFileEntry* CBigFile::Find(BigFileFolder* folder, const char* name, DWORD flag) const
{
    if (!folder || !name)
        return nullptr;
    auto& entries = folder->entries;
    // The binary search needs the folder already sorted by ReadDirectory. A file and a folder may
    // share a name, so the entries with an equal name are walked until one has the wanted flag.
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
        [](const BigFileEntry& e, const char* n) { return CompareNames(e.name.c_str(), n) < 0; });
    for (; it != entries.end() && CompareNames(it->name.c_str(), name) == 0; ++it)
        if (it->flags & flag)
            return &*it;
    return nullptr;
}

int CBigFile::PushDir()
{
    if (m_depth >= FOLDER_STACK)
        return Fail(DAVIDO_ERR_STACK_FULL, 0);
    m_folderStack[m_depth++] = m_current;
    return 1;
}

int CBigFile::PopDir()
{
    if (m_depth <= 0)
        return Fail(DAVIDO_ERR_STACK_EMPTY, 0);
    m_current = m_folderStack[--m_depth];
    return 1;
}

// Forgets the saved folder and stays in the current one, which is how ChangeDir keeps a successful
// move.
int CBigFile::DropDir()
{
    if (m_depth <= 0)
        return Fail(DAVIDO_ERR_STACK_EMPTY, 0);
    --m_depth;
    return 1;
}

int CBigFile::EnterFolder(const char* name)
{
    if (!name)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    BigFileEntry* e = Find(m_current, name, BIGFILE_FLAG_FOLDER);
    // A missing folder returns 0 without setting an error code.
    if (!e || !e->folder)
        return 0;
    m_current = e->folder.get();
    return 1;
}

int CBigFile::ChangeDir(const char* path)
{
    if (!path)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    // The starting folder is saved so that a path failing halfway leaves the current folder as it
    // was.
    if (!PushDir())
        return 0;
    bool first = true;
    for (const char* p = path; *p;) {
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        std::string part(start, p);
        if (*p)
            ++p; // the separator; a trailing one adds no component
        // A leading separator gives an empty first component, which stands for the root: "\a\b"
        // goes to the root, then a, then b. Later components, dots included, are looked up as
        // ordinary names. An empty path stays where it is and succeeds.
        if (first && part.empty()) {
            m_current = &m_root;
        } else if (!EnterFolder(part.c_str())) {
            PopDir();
            return 0;
        }
        first = false;
    }
    DropDir();
    return 1;
}

int CBigFile::FindFirst(BigFileFindRecord* record)
{
    if (!record)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    // The record keeps its folder and the index of the next entry, so a search can go on after the
    // current folder has changed. It points into the tree and must not be used after the archive
    // is unmounted.
    record->folder = m_current;
    record->next = 0;
    record->entry = nullptr;
    record->info = nullptr;
    if (m_current->entries.empty())
        return Fail(DAVIDO_ERR_NO_MORE_ENTRIES, 0);
    BigFileEntry& e = m_current->entries[0];
    record->entry = &e;
    record->info = (e.flags & BIGFILE_FLAG_FILE) ? e.file.get() : nullptr;
    record->next = 1;
    return 1;
}

int CBigFile::FindNext(BigFileFindRecord* record)
{
    if (!record)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    if (!PushDir())
        return 0;
    // The record's folder is current only for the length of the call; PopDir restores the caller's
    // folder on both ways out.
    m_current = record->folder;
    if (!m_current || record->next >= m_current->Count()) {
        PopDir();
        return Fail(DAVIDO_ERR_NO_MORE_ENTRIES, 0);
    }
    BigFileEntry& e = m_current->entries[record->next];
    record->entry = &e;
    record->info = (e.flags & BIGFILE_FLAG_FILE) ? e.file.get() : nullptr;
    ++record->next;
    PopDir();
    return 1;
}

const char* CBigFile::GetErrorText(int code) const
{
    // Each thread has its own text, valid until that thread calls this again. The detail printed
    // belongs to the last failure, whatever code is passed in.
    thread_local char text[256];
    char prefix[64];
    snprintf(prefix, sizeof prefix, "RerAdiv Error %4d\t", code);
    unsigned detail = m_errorDetail;
    switch (code) {
    case DAVIDO_ERR_OPEN:
        snprintf(text, sizeof text, "%sFile cannot be opened.(%x).", prefix, detail);
        break;
    case DAVIDO_ERR_IO:
        snprintf(text, sizeof text, "%sFile i/o error (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_MEMORY:
        snprintf(text, sizeof text, "%sMemory allocation error (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_FATAL:
        snprintf(text, sizeof text, "%sFatal error (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_UNDEFINED:
        snprintf(text, sizeof text, "%sUndefined error (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_PARAMETER:
        snprintf(text, sizeof text, "%sBad parameter (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_STACK_FULL:
        snprintf(text, sizeof text, "%sDirectory stack is full (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_STACK_EMPTY:
        snprintf(text, sizeof text, "%sDirectory stack is empty (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_NO_MORE_ENTRIES:
        snprintf(text, sizeof text, "%sNo more entries in directory (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_BAD_ARCHIVE:
        snprintf(text, sizeof text, "%sSpecified big file error is invalid (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_SEEK:
        snprintf(text, sizeof text, "%sSeek file error (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_HANDLE:
        snprintf(text, sizeof text, "%sbad big file handle (%x).", prefix, detail);
        break;
    case DAVIDO_ERR_CRITICAL_SECTION:
        snprintf(text, sizeof text, "%scannot initialize critical section handle (%x).", prefix, detail);
        break;
    default:
        snprintf(text, sizeof text, "%sUndefined error.", prefix);
        break;
    }
    return text;
}

// ================================================================ CBigFileManager

CBigFileManager::CBigFileManager(int handleCount)
    : m_handleCount(std::max(handleCount, 1))
    , m_constructionTime(timeGetTime())
{
}

CBigFileManager::~CBigFileManager()
{
    // Entries are closed here because CloseFile takes the lock, which the base destructor deletes
    // afterwards.
    if (m_mounted)
        Unmount();
    FreeHandles();
    SetLogFile(nullptr);
}

void CBigFileManager::FreeHandles()
{
    // CloseFile reads both arrays, so the handles are closed before the arrays are freed. Handle 0
    // means "none", hence the start at 1.
    if (m_slots) {
        for (int h = 1; h < m_handleCount; ++h)
            if (m_slots[h].Used())
                CloseFile(h);
    }
    delete[] m_slots;
    delete[] m_kinds;
    m_slots = nullptr;
    m_kinds = nullptr;
}

void CBigFileManager::Reset()
{
    CBigFile::Reset();
}

int CBigFileManager::Init(int version)
{
    if (!CBigFile::Init(version))
        return 0;
    // A repeated Init closes the handles still open before it makes a new table.
    FreeHandles();
    m_slots = new (std::nothrow) Slot[size_t(m_handleCount)];
    if (!m_slots)
        return Fail(DAVIDO_ERR_MEMORY, 0);
    m_kinds = new (std::nothrow) BYTE[size_t(m_handleCount)];
    // The slots are given back too, since a null m_slots is what tells the other methods that
    // there is no table.
    if (!m_kinds) {
        delete[] m_slots;
        m_slots = nullptr;
        return Fail(DAVIDO_ERR_MEMORY, 1);
    }
    // Kind 1 marks an archive entry and kind 0 a plain disk file; it decides which member of the
    // slot is in use.
    std::fill_n(m_kinds, m_handleCount, BYTE(1));
    return 1;
}

int CBigFileManager::SetArchiveName(const char* path)
{
    return CBigFile::SetArchiveName(path);
}

void CBigFileManager::SetProgressCallback(BigFileProgressCallback callback, int step)
{
    m_progress = callback;
    m_progressStep = step;
}

int CBigFileManager::SetLogFile(const char* path)
{
    // The old log is closed in either case, so passing null simply ends logging.
    if (m_logFile) {
        fclose(m_logFile);
        m_logFile = nullptr;
    }
    if (!path)
        return 1;
    m_logFile = OpenWindowsFile(path, "wb");
    return m_logFile ? 1 : Fail(DAVIDO_ERR_OPEN, 0);
}

void CBigFileManager::Trace(const char* format, ...)
{
    if (!m_logFile)
        return;
    char line[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fprintf(m_logFile, "%8d : %s\n", int(timeGetTime() - m_constructionTime), line);
}

void CBigFileManager::SetStreamMode(DWORD mode)
{
    CCriticalSectionLock lock(&m_lock);
    if (!m_archive || m_streamMode == mode)
        return;
    // Only the recorded mode changes: the archive stays open as binary, and ReadStored translates
    // text itself. Forgetting the position makes the next stored read seek.
    fflush(m_archive);
    m_streamMode = mode;
    m_rememberedPosition = 0;
}

// ---------------------------------------------------------------- mounting

bool CBigFileManager::ReadBytes(void* buffer, DWORD size)
{
    // A size of 0 is let through, because fread then returns 0, which would look like a failure.
    // The running position is what the directory's bounds are checked against.
    if (size && fread(buffer, size, 1, m_archive) != 1)
        return false;
    m_readPosition += size;
    return true;
}

bool CBigFileManager::ReadU32(DWORD& value)
{
    BYTE b[4];
    if (!ReadBytes(b, 4))
        return false;
    value = LoadLe32(b);
    return true;
}

// A mount that fails leaves nothing mounted: the same path may be tried again.
int CBigFileManager::FailMount(int code, DWORD detail, const char* what)
{
    // The name is logged before it is cleared below. Code 0 leaves the stored error untouched.
    Log("Erreur ( CBigFileManager \\ Mount ) : %s [%s]", what, m_archiveName.c_str());
    if (code)
        Fail(code, detail);
    if (m_archive) {
        fclose(m_archive);
        m_archive = nullptr;
    }
    FreeTree();
    m_archiveName.clear();
    m_mounted = 0;
    return 0;
}

int CBigFileManager::AddEntry(BigFileFolder* folder, BigFileEntry&& entry)
{
    folder->entries.push_back(std::move(entry));
    // The flags are read from the stored entry because the argument has been moved from.
    if (folder->entries.back().flags & BIGFILE_FLAG_FOLDER)
        ++m_folderCount;
    else
        ++m_fileCount;
    return 1;
}

int CBigFileManager::ReadDirectory(BigFileFolder* folder, int depth)
{
    // Reads one folder and, through recursion, the folders inside it, in the order they stand in
    // the archive. A failure deeper down has already cleaned up through FailMount, so the levels
    // above only return 0.
    SetStreamMode(DAVIDO_MODE_BINARY);
    DWORD count;
    if (!ReadU32(count))
        return FailMount(DAVIDO_ERR_IO, 1, "cannot read a folder's entry count");
    // every entry takes at least its name length and its flags
    if (uint64_t(count) * 8 > m_fileSize - std::min(m_fileSize, m_readPosition))
        return FailMount(DAVIDO_ERR_IO, 1, "a folder holds more entries than the archive");

    // names seen in this folder (case ignored) -> the kinds they stood as (bit n: flags & 3 == n)
    std::unordered_map<std::string, unsigned> seen;
    for (DWORD i = 0; i < count; ++i) {
        DWORD length;
        if (!ReadU32(length))
            return FailMount(DAVIDO_ERR_IO, 2, "cannot read an entry's name length");
        // Checked before the string is allocated. The 4 is for the flags after the name; in 64
        // bits a length of 0xFFFFFFFF gives 4294967299 instead of wrapping to 3. The min keeps the
        // subtraction from going below zero.
        if (uint64_t(length) + 4 > m_fileSize - std::min(m_fileSize, m_readPosition))
            return FailMount(DAVIDO_ERR_IO, 2, "an entry's name runs past the end of the archive");
        std::string name(length, '\0');
        if (!ReadBytes(name.data(), length))
            return FailMount(DAVIDO_ERR_IO, 3, "cannot read an entry's name");
        // The name ends at its first zero byte, so padding stored with it does not take part in
        // comparisons.
        name.resize(strlen(name.c_str()));
        DWORD flags;
        if (!ReadU32(flags))
            return FailMount(DAVIDO_ERR_IO, 4, "cannot read an entry's flags");

        // A name stands at most once as each kind: an entry whose kind is
        // already there is refused. Only the two kind bits are examined.
        unsigned kind = flags & (BIGFILE_FLAG_FOLDER | BIGFILE_FLAG_FILE);
        unsigned& kinds = seen[LowerName(name)];
        // An earlier kind blocks a new one when it contains all the new one's bits. After kind 3,
        // kind 1 is refused; after kind 1, kind 2 is accepted. Kind 0 is refused if the name was
        // seen at all.
        for (unsigned s = 0; s < 4; ++s) {
            if ((kinds & (1u << s)) && (s & kind) == kind) {
                if (flags & BIGFILE_FLAG_FOLDER)
                    return FailMount(DAVIDO_ERR_PARAMETER, 1, "a folder stands twice in one folder");
                return FailMount(0, 0, "a file stands twice in one folder");
            }
        }
        kinds |= 1u << kind;

        BigFileEntry entry;
        entry.name = std::move(name);
        entry.flags = flags;
        // An entry with both kind bits is read as a folder and has no file info, which is why
        // OpenFile also tests found->file.
        if (flags & BIGFILE_FLAG_FOLDER) {
            if (depth + 1 >= MAX_DEPTH)
                return FailMount(DAVIDO_ERR_IO, 1, "folders nested too deep");
            entry.folder = std::make_unique<BigFileFolder>();
            entry.folder->parent = folder;
            // The folder object stays at its address when the entry is moved or the vector grows,
            // so this pointer remains good through the recursion.
            BigFileFolder* child = entry.folder.get();
            AddEntry(folder, std::move(entry));
            m_current = child;
            if (!ReadDirectory(child, depth + 1))
                return 0;
        } else {
            BYTE info[12];
            if (!ReadBytes(info, 12))
                return FailMount(DAVIDO_ERR_IO, 5, "cannot read a file's place");
            auto file = std::make_unique<BigFileFileInfo>();
            CByteReader place(info, sizeof info);
            file->size = place.U32();
            file->compressed = place.U32();
            file->offset = place.U32();
            // a compressed entry holds at least its length word
            uint64_t need = file->compressed ? 4 : file->size;
            // Adding in 64 bits keeps a large offset from wrapping back into range. With base
            // 1000, offset 500 and size 200, a stored file needs an archive of at least 1700
            // bytes.
            if (uint64_t(m_dataBase) + file->offset + need > m_fileSize)
                return FailMount(DAVIDO_ERR_IO, 5, "a file's data lies outside the archive");
            entry.file = std::move(file);
            AddEntry(folder, std::move(entry));
            if (m_progress) {
                ++m_progressCounter;
                // A step of 10 reports every tenth file; 0 or less reports each one, and testing
                // that first avoids a division by zero.
                if (m_progressStep <= 0 || m_progressCounter % DWORD(m_progressStep) == 0)
                    m_progress(m_fileCount ? int(m_progressCounter * 100u / m_fileCount) : 0);
            }
        }
    }
    // Sorting waits until the children are read. Their parent pointers name folder objects and not
    // entries, so moving the entries does not disturb them. Equal names keep the archive's order.
    std::stable_sort(
        folder->entries.begin(), folder->entries.end(), [](const BigFileEntry& a, const BigFileEntry& b) {
            return CompareNames(a.name.c_str(), b.name.c_str()) < 0;
        });
    // Hands the current folder back to the level above; the root has no parent.
    if (folder->parent)
        m_current = folder->parent;
    return 1;
}

int CBigFileManager::Mount(const char* path, int flags)
{
    if (!path)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    if (m_mounted) {
        // Mounting the same path again, case ignored, succeeds without rereading. Another path
        // first unmounts the old archive, which closes its handles.
        if (CompareNames(path, m_archiveName.c_str()) == 0)
            return 1;
        Unmount();
    }
    if (!SetArchiveName(path))
        return 0;
    m_archiveMode = 1;
    m_diskFirst = 0;
    // Set directly, because SetStreamMode does nothing while no archive is open.
    m_streamMode = DAVIDO_MODE_BINARY;

    m_archive = OpenWindowsFile(path, "rb");
    if (!m_archive) {
        FailMount(DAVIDO_ERR_OPEN, 0, "the archive cannot be opened");
        return 0;
    }
    // Buffering can only be changed before the first operation on the stream, so this precedes the
    // header reads.
    if (flags & 1)
        setvbuf(m_archive, nullptr, _IONBF, 0);
    long length = _filelength(fileno(m_archive));
    // An unknown length counts as 0, and the directory check below then refuses the archive.
    m_fileSize = length < 0 ? 0 : uint64_t(length);

    SetStreamMode(DAVIDO_MODE_BINARY);
    if (fseek(m_archive, 0, SEEK_SET) != 0)
        return FailMount(DAVIDO_ERR_IO, 1, "cannot read the header");
    m_readPosition = 0;
    char magic[17];
    if (!ReadBytes(magic, 16))
        return FailMount(DAVIDO_ERR_IO, 1, "cannot read the header");
    magic[16] = 0;
    if (!CheckMagic(magic))
        return FailMount(DAVIDO_ERR_BAD_ARCHIVE, 0, "not an archive");
    DWORD folders, files, directory, base;
    if (!ReadU32(folders) || !ReadU32(files) || !ReadU32(directory) || !ReadU32(base))
        return FailMount(DAVIDO_ERR_IO, 1, "cannot read the header");
    m_folderCount = folders;
    m_fileCount = files;
    m_directoryOffset = directory;
    m_dataBase = base;
    if (directory >= m_fileSize || fseek(m_archive, long(directory), SEEK_SET) != 0)
        return FailMount(DAVIDO_ERR_IO, 1, "the directory lies outside the archive");
    // The reading position follows the seek, since the bounds in ReadDirectory are measured from
    // it.
    m_readPosition = directory;

    m_progressCounter = 0;
    // The values -1 and -2 mark the start and the successful end of the directory reading; a
    // failed one sends no -2.
    if (m_progress)
        m_progress(-1);
    m_current = &m_root;
    if (!ReadDirectory(&m_root, 0))
        return 0;
    m_current = &m_root;
    m_rememberedPosition = 0;
    if (m_progress)
        m_progress(-2);
    return 1;
}

int CBigFileManager::Unmount()
{
    if (!m_mounted)
        return 1;
    // Open handles go first, while the archive stream their decompressors were opened on still
    // exists. Plain disk files in the table are closed as well.
    if (m_slots) {
        for (int h = 1; h < m_handleCount; ++h)
            if (m_slots[h].Used())
                CloseFile(h);
    }
    if (m_archive) {
        fclose(m_archive);
        m_archive = nullptr;
    }
    CloseArchive();
    m_rememberedPosition = 0;
    return 1;
}

int CBigFileManager::CheckFile(const char* path)
{
    if (!path)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    FILE* f = OpenWindowsFile(path, "rb");
    if (!f)
        return Fail(DAVIDO_ERR_OPEN, 0);
    // Reads the 16 identifying bytes and the four header words, so a file under 32 bytes fails.
    // The mounted archive is not touched.
    char header[32];
    bool read = fread(header, sizeof header, 1, f) == 1;
    fclose(f);
    if (!read)
        return Fail(DAVIDO_ERR_IO, 1);
    if (!CheckMagic(header))
        return Fail(DAVIDO_ERR_BAD_ARCHIVE, 0);
    return 1;
}

// ---------------------------------------------------------------- handles

int CBigFileManager::FreeSlot() const
{
    // Returns 0 when the table is missing or full. The caller must hold the lock until it has
    // filled the slot, or two threads could take the same one.
    if (!m_slots)
        return 0;
    for (int h = 1; h < m_handleCount; ++h)
        if (!m_slots[h].Used())
            return h;
    return 0;
}

CBigFileManager::Slot* CBigFileManager::GetSlot(int handle)
{
    if (!m_slots || handle < 1 || handle >= m_handleCount || !m_slots[handle].Used())
        return nullptr;
    return &m_slots[handle];
}

int CBigFileManager::OpenPlain(const char* path, int mode, int* handle)
{
    FILE* f = OpenWindowsFile(path, mode == DAVIDO_MODE_BINARY ? "rb" : "rt");
    if (!f)
        return Fail(DAVIDO_ERR_OPEN, 0);
    // The disk file is opened before the lock is taken, so a slow open does not hold up other
    // readers. If no slot is free, the file is closed again.
    CCriticalSectionLock lock(&m_lock);
    int slot = FreeSlot();
    if (!slot) {
        fclose(f);
        return 0;
    }
    m_slots[slot].file = f;
    m_kinds[slot] = 0;
    *handle = slot;
    return 1;
}

int CBigFileManager::OpenFile(const char* path, int* handle, int mode)
{
    // The detail tells which argument was null: 1 for the path, 2 for the handle.
    if (!path)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    if (!handle)
        return Fail(DAVIDO_ERR_PARAMETER, 2);
    if (!m_archiveMode)
        return OpenPlain(path, mode, handle);
    if (m_diskFirst) {
        // A miss on disk is not a failure yet, so the earlier error is put back before the archive
        // is tried.
        int errorCode = m_errorCode;
        DWORD errorDetail = m_errorDetail;
        if (OpenPlain(path, mode, handle))
            return 1;
        m_errorCode = errorCode;
        m_errorDetail = errorDetail;
    }

    CCriticalSectionLock lock(&m_lock);
    *handle = 0;
    if (!m_mounted || !m_archive || strlen(path) >= MAX_PATH)
        return 0;
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    // The drive is split off and not used. "c:\a\b.txt" is looked up as file "b.txt" in "\a\"; a
    // path without a leading separator starts from the current folder.
    _splitpath(path, drive, dir, fname, ext);
    std::string name = std::string(fname) + ext;

    // Saves the current folder, which ChangeDir moves; each way out below must pop it.
    if (!PushDir())
        return 0;
    BigFileEntry* found = ChangeDir(dir) ? Find(m_current, name.c_str(), BIGFILE_FLAG_FILE) : nullptr;
    int slot = found && found->file ? FreeSlot() : 0;
    if (!slot) {
        PopDir();
        return 0;
    }
    auto* open = new (std::nothrow) BigFileOpenEntry;
    if (!open) {
        PopDir();
        return Fail(DAVIDO_ERR_MEMORY, 0);
    }
    // The info is copied, so an open entry does not depend on the directory tree.
    open->info = *found->file;
    // position counts from the start of the archive file but end from the data base. With base
    // 1000, offset 500 and size 200, position is 1500 and end is 700.
    open->position = m_dataBase + open->info.offset;
    open->end = open->info.offset + open->info.size;
    open->mode = DWORD(mode);
    // Opening a compressed entry moves the shared stream, so its last known place no longer
    // counts.
    m_rememberedPosition = 0;

    if (open->info.compressed) {
        int code = 0;
        // Compressed entries are binary only, as ReadCompressed does not translate line ends.
        if (mode != DAVIDO_MODE_BINARY) {
            code = DAVIDO_ERR_COMPRESSED_TEXT;
        } else if (fseek(m_archive, long(open->position), SEEK_SET) != 0) {
            code = DAVIDO_ERR_SEEK;
        } else {
            open->start = open->position;
            open->stream = new (std::nothrow) CLzssFileStream;
            if (!open->stream)
                code = DAVIDO_ERR_MEMORY;
            else if (!open->stream->OpenRead(m_archive))
                code = DAVIDO_ERR_COMPRESSED;
            else
                open->savedPosition = DWORD(ftell(open->stream->GetFile()));
        }
        // One place undoes any failed step. The slot has not been filled yet, so it stays free,
        // and the caller's handle remains 0.
        if (code) {
            delete open->stream;
            delete open;
            PopDir();
            return Fail(code, 0);
        }
    }
    m_slots[slot].entry = open;
    m_kinds[slot] = 1;
    PopDir();
    Trace("Opening file [%s] in mode %d handle %d\n", path, mode, slot);
    *handle = slot;
    return 1;
}

int CBigFileManager::ReadStored(BigFileOpenEntry* e, void* buffer, DWORD count, DWORD* bytesRead)
{
    // The caller holds the lock: the mode is read without taking it again.
    if (m_streamMode != e->mode)
        SetStreamMode(e->mode);
    // Reading on in the same entry needs no seek. If another entry was read in between, say up to
    // 3000 while this one stands at 1500, the values differ and the stream is moved back.
    if (m_rememberedPosition == 0 || m_rememberedPosition != e->position) {
        if (fseek(m_archive, long(e->position), SEEK_SET) != 0) {
            m_rememberedPosition = 0;
            return Fail(DAVIDO_ERR_SEEK, 0);
        }
    }
    size_t delivered, consumed;
    if (e->mode == DAVIDO_MODE_BINARY) {
        delivered = consumed = fread(buffer, 1, count, m_archive);
    } else {
        // rest is the number of bytes left in the entry, so translation cannot run into the next
        // one. The position then advances by the bytes consumed, which a CR LF pair makes larger
        // than the characters delivered.
        uint64_t rest = uint64_t(m_dataBase) + e->end - e->position;
        delivered = ReadTextMode(m_archive, buffer, count, size_t(rest), &consumed);
    }
    *bytesRead = DWORD(delivered);
    e->position += DWORD(consumed);
    m_rememberedPosition = e->position;
    // The stream is shared, so the error mark is cleared to keep it from failing later reads of
    // other entries.
    if (ferror(m_archive)) {
        clearerr(m_archive);
        m_rememberedPosition = 0;
        return Fail(DAVIDO_ERR_IO, 0);
    }
    return 1;
}

int CBigFileManager::ReadCompressed(BigFileOpenEntry* e, void* buffer, DWORD count, DWORD* bytesRead)
{
    FILE* own = e->stream->GetFile();
    // savedPosition is a place in the packed data, where this entry's last read left the file. If
    // the file stands elsewhere now, it is put back before decompressing.
    long now = ftell(own);
    if (now < 0 || DWORD(now) != e->savedPosition)
        fseek(own, long(e->savedPosition), SEEK_SET);
    int before = e->stream->Tell();
    int delivered = 0;
    if (!e->stream->Read(buffer, int(std::min<DWORD>(count, 0x7FFFFFFF)), &delivered))
        return Fail(DAVIDO_ERR_COMPRESSED, 0);
    *bytesRead = DWORD(delivered);
    int after = e->stream->Tell();
    if (before < 0 || after < 0)
        return Fail(DAVIDO_ERR_IO, 1);
    // The position advances by unpacked bytes, so limits, Tell and Seek work on compressed entries
    // in the same terms as on stored ones.
    e->position += DWORD(after - before);
    now = ftell(own);
    e->savedPosition = now < 0 ? 0 : DWORD(now);
    if (ferror(own)) {
        clearerr(own);
        return Fail(DAVIDO_ERR_IO, 0);
    }
    return 1;
}

int CBigFileManager::ReadFile(int handle, void* buffer, DWORD count, DWORD* bytesRead)
{
    if (!buffer)
        return Fail(DAVIDO_ERR_PARAMETER, 1);
    if (!bytesRead)
        return Fail(DAVIDO_ERR_PARAMETER, 2);
    *bytesRead = 0;
    CCriticalSectionLock lock(&m_lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return 0;
    if (m_kinds[handle] == 0) {
        *bytesRead = DWORD(fread(buffer, 1, count, slot->file));
        if (ferror(slot->file)) {
            clearerr(slot->file);
            return Fail(DAVIDO_ERR_IO, 1);
        }
        return 1;
    }
    BigFileOpenEntry* e = slot->entry;
    Trace("Reading %d bytes of file %d", int(count), handle);
    uint64_t limit = uint64_t(m_dataBase) + e->end;
    // With limit 1700 and position 1600, a request for 200 is cut to 100 and sets the end mark. A
    // request for exactly 100 does not set it; only asking past the end does.
    if (uint64_t(e->position) + count > limit) {
        count = e->position < limit ? DWORD(limit - e->position) : 0;
        e->eof = 1;
    }
    // Reading at the end is a success with 0 bytes, so callers tell the end by the count and not
    // by the result.
    if (count == 0)
        return 1;
    return e->stream ? ReadCompressed(e, buffer, count, bytesRead) : ReadStored(e, buffer, count, bytesRead);
}

// Refuses every write, disk files included, and reports 0 bytes written.
int CBigFileManager::WriteFile(int, const void*, DWORD, DWORD* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    return 0;
}

DWORD CBigFileManager::GetFileSize(int handle)
{
    CCriticalSectionLock lock(&m_lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return 0;
    if (m_kinds[handle] == 0) {
        long length = _filelength(fileno(slot->file));
        return length < 0 ? 0 : DWORD(length);
    }
    // This is the size in the directory; text reads may deliver fewer characters, since line ends
    // shrink.
    return slot->entry->info.size;
}

long CBigFileManager::Tell(int handle)
{
    CCriticalSectionLock lock(&m_lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return -1;
    if (m_kinds[handle] == 0)
        return ftell(slot->file);
    // Position 1600 with offset 500 and base 1000 gives 100, the place within the entry. A bad
    // handle gives -1.
    const BigFileOpenEntry* e = slot->entry;
    return long(e->position) - long(e->info.offset) - long(m_dataBase);
}

int CBigFileManager::Seek(int handle, long offset, int origin)
{
    CCriticalSectionLock lock(&m_lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return 0;
    if (m_kinds[handle] == 0) {
        if (origin < 0 || origin > 2)
            return 0;
        static const int whence[] = { SEEK_SET, SEEK_CUR, SEEK_END };
        return fseek(slot->file, offset, whence[origin]) == 0 ? 1 : 0;
    }
    BigFileOpenEntry* e = slot->entry;
    // The bounds are worked out in 64 bits so that a large offset cannot wrap into the entry.
    long long low = (long long)m_dataBase + e->info.offset;
    long long high = (long long)m_dataBase + e->end;
    long long start = e->stream ? (long long)e->start : low;
    long long target;
    switch (origin) {
    case 0:
        target = start + offset;
        break;
    case 1:
        target = (long long)e->position + offset;
        break;
    case 2:
        // The offset counts back from the end: size 200 and offset 10 lead to byte 190. Plain disk
        // files above follow fseek instead, where a positive offset goes past the end.
        target = start + ((long long)e->info.size - offset);
        break;
    default:
        return 0;
    }
    // The end itself is a valid target. A refused one leaves the position and the end mark as they
    // were.
    if (target < low || target > high)
        return 0;
    m_rememberedPosition = 0;
    if (!e->stream) {
        if (fseek(m_archive, long(target), SEEK_SET) != 0)
            return 0;
    } else {
        // The decompressor takes an offset into the unpacked data. Afterwards its place in the
        // packed data is saved again for ReadCompressed to check.
        if (!e->stream->Seek(int(target - start)))
            return Fail(DAVIDO_ERR_COMPRESSED, 0);
        long now = ftell(e->stream->GetFile());
        e->savedPosition = now < 0 ? 0 : DWORD(now);
    }
    e->position = DWORD(target);
    e->eof = 0;
    return 1;
}

int CBigFileManager::Eof(int handle)
{
    CCriticalSectionLock lock(&m_lock);
    Slot* slot = GetSlot(handle);
    // A bad handle counts as ended, so a loop that reads until the end stops.
    if (!slot)
        return 1;
    if (m_kinds[handle] == 0)
        return feof(slot->file) ? 1 : 0;
    return slot->entry->eof ? 1 : 0;
}

int CBigFileManager::CloseFile(int handle)
{
    CCriticalSectionLock lock(&m_lock);
    Slot* slot = GetSlot(handle);
    // Closing a handle twice is harmless: the slot is no longer in use and 0 is returned.
    if (!slot)
        return 0;
    if (m_kinds[handle] == 0) {
        fclose(slot->file);
        slot->file = nullptr;
        // The kind goes back to the archive value that Init gave the whole table.
        m_kinds[handle] = 1;
        return 1;
    }
    Trace("Closing file %d ", handle);
    BigFileOpenEntry* e = slot->entry;
    // The decompressor was opened on the shared archive stream, so after it closes the stream's
    // place is treated as unknown.
    if (e->stream) {
        e->stream->Close();
        delete e->stream;
        m_rememberedPosition = 0;
    }
    delete e;
    slot->entry = nullptr;
    return 1;
}
