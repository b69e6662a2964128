/*
 * Turns a file name into an open source, either a loose file or an entry of a mounted archive, and
 * serves both through integer handles or a stream. The install list fills the tables of files and
 * archives; a search then picks a location for the name (install folder, one of three discs or the
 * patch archive) and tries paths there from the most specific language and quality down to the
 * common ones. Archives are mounted when first needed and kept until Reset. One recursive mutex
 * guards the tables, so methods that hold it can call each other. Outside development mode a
 * search needs both a registration and a disc callback.
 */
#include "files/FileManager.h"

#include "files/BigFileBuf.h"
#include "files/Davido.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "os/fs.h"

#include <cstring>
#include <fstream>
#include <new>
#include <strings.h>

namespace {

// The scratch buffer that strings of item bodies are read into, terminator included.
constexpr uint32_t kStringScratchSize = 65536;

// Indexed by m_language, like LANGUAGE_PREFIXES below. Both must keep the order of the codes in
// LanguageIndex, or a language would get another one's files.
const char* const LANGUAGE_FOLDERS[CFileManager::LANGUAGES]
    = { "FR\\", "UK\\", "US\\", "RU\\", "JP\\", "GE\\", "IT\\", "SP\\", "HU\\" };
const char* const LANGUAGE_PREFIXES[CFileManager::LANGUAGES]
    = { "loc_FR", "loc_UK", "loc_US", "loc_RU", "loc_JP", "loc_GE", "loc_IT", "loc_SP", "loc_HU" };
// Index 0 is the common quality, which both candidate lists fall back to whatever m_quality is, so
// it has to stay first here and in QUALITY_STEMS.
const char* const QUALITY_FOLDERS[CFileManager::QUALITIES] = { "CMN\\", "LOW\\", "MED\\", "HIG\\" };
const char* const QUALITY_STEMS[CFileManager::QUALITIES] = { "cmn", "low", "med", "hig" };
// Indexed by the disc from 0. An archive of disc 1 that is installed lies in "cd2\" under the base
// path.
const char* const DISC_FOLDERS[3] = { "cd1\\", "cd2\\", "cd3\\" };
const char LOC_FOLDER[] = "LOC\\";
const char PATCH_NAME[] = "patch.bf";

// One less than MAX_PATH, so that a name or path of this length still fits a MAX_PATH buffer with
// its terminator.
constexpr size_t MAX_NAME = MAX_PATH - 1;

// The registration key: upper case (the C locale's, ASCII letters only).
std::string UpperName(const char* name, bool translateSlashes)
{
    // A longer name is cut here, the same way when it is registered and when it is looked up.
    std::string key(name, strnlen(name, MAX_NAME));
    for (char& c : key) {
        // With translateSlashes "gfx/a.tga" becomes "GFX\A.TGA". Without it the slash stays, and
        // only a key registered with a slash matches.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (translateSlashes && c == '/')
            c = '\\';
    }
    return key;
}

// Values 0 to 2 serve as indexes into the disc tables. The other two are markers and must not be
// used as an index.
bool IsLocation(BYTE location)
{
    return location <= 2 || location == 254 || location == 255;
}

} // namespace

// ================================================================ records

DWORD OpenFileRec::Size(const OpenFileRec* rec)
{
    if (!rec)
        return 0;
    if (rec->disk) {
        // The size is found by going to the end and back, so the caller's read position is kept. A
        // stream that cannot seek reports 0, just like an empty file.
        long here = ftell(rec->disk);
        if (here < 0 || fseek(rec->disk, 0, SEEK_END) != 0)
            return 0;
        long end = ftell(rec->disk);
        fseek(rec->disk, here, SEEK_SET);
        return end < 0 ? 0 : DWORD(end);
    }
    if (rec->archive)
        return rec->archive->GetFileSize(rec->archiveHandle);
    return 0;
}

long OpenFileRec::Position(const OpenFileRec* rec)
{
    // An unknown handle arrives here as null; -1 tells it apart from position 0.
    if (!rec)
        return -1;
    if (rec->disk)
        return ftell(rec->disk);
    if (rec->archive)
        return rec->archive->Tell(rec->archiveHandle);
    return -1;
}

bool OpenFileRec::Seek(const OpenFileRec* rec, long offset, int origin)
{
    if (!rec)
        return false;
    if (rec->disk) {
        // Maps origin 0, 1 and 2 to the C constants. The range check runs before the table is
        // indexed, so another origin fails without moving the file.
        static const int whence[] = { SEEK_SET, SEEK_CUR, SEEK_END };
        return origin >= 0 && origin <= 2 && fseek(rec->disk, offset, whence[origin]) == 0;
    }
    if (rec->archive)
        return rec->archive->Seek(rec->archiveHandle, offset, origin) == 1;
    return false;
}

bool OpenFileRec::AtEnd(const OpenFileRec* rec)
{
    // A missing record counts as ended, so that a loop reading until the end stops.
    if (!rec)
        return true;
    // feof turns true only after a read has tried to pass the end; reading exactly the last byte
    // still leaves it false.
    if (rec->disk)
        return feof(rec->disk) != 0;
    if (rec->archive)
        return rec->archive->Eof(rec->archiveHandle) == 1;
    return true;
}

// ================================================================ set-up

CFileManager::CFileManager() = default;

CFileManager::~CFileManager()
{
    Reset();
}

namespace {
void SetFolder(std::string& field, const char* value)
{
    // Null keeps the folder set before.
    if (!value)
        return;
    field = value;
    // Paths are built by plain joining, so the field must end in a backslash: "C:\Game" is stored
    // as "C:\Game\".
    if (field.empty() || field.back() != '\\')
        field += '\\';
}
} // namespace

void CFileManager::SetBasePath(const char* path)
{
    SetFolder(m_basePath, path);
}

void CFileManager::SetDataFolder(const char* folder)
{
    SetFolder(m_dataFolder, folder);
}

void CFileManager::SetDiscCallback(DiscCallback callback, void* context)
{
    // Null is ignored and does not remove a callback; Reset does that.
    if (!callback)
        return;
    m_discCallback = callback;
    m_discContext = context;
}

void CFileManager::SetDiscDrive(BYTE disc, BYTE drive)
{
    // Discs count from 1 here but from 0 in the tables and in the callback's argument: disc 2 sets
    // m_discDrives[1].
    if (disc < 1 || disc > 3)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A drive holds one disc at a time, so a disc recorded there before is forgotten. With disc 1
    // on drive 3, SetDiscDrive(2, 3) leaves disc 1 without a drive.
    for (BYTE& d : m_discDrives)
        if (d == drive)
            d = FILE_NO_DRIVE;
    m_discDrives[disc - 1] = drive;
}

void CFileManager::SetLanguage(int index)
{
    // An index out of range falls back to 0, which keeps the language tables from being read past
    // their ends.
    m_language = (index >= 0 && index < LANGUAGES) ? index : 0;
}

int CFileManager::LanguageIndex(const char* code)
{
    static const char* const codes[] = { "FR", "UK", "US", "RU", "JP", "GE", "IT", "SP" };
    // Null and unknown codes give 0, the same result as "FR". Case is ignored.
    if (!code)
        return 0;
    for (int i = 0; i < 8; ++i)
        if (strcasecmp(code, codes[i]) == 0)
            return i;
    return 0;
}

void CFileManager::GetGameVersion(int* major, int* minor, int* patch) const
{
    if (major)
        *major = m_gameVersion[0];
    if (minor)
        *minor = m_gameVersion[1];
    if (patch)
        *patch = m_gameVersion[2];
}

void CFileManager::CloseRecord(OpenFileRec& rec)
{
    if (rec.disk)
        fclose(rec.disk);
    if (rec.archive && rec.archiveHandle != -1)
        rec.archive->CloseFile(rec.archiveHandle);
    // The record is emptied but not deleted. It can be closed again without effect, and its handle
    // still looks up until Close or Reset removes it.
    rec = OpenFileRec {};
}

void CFileManager::Reset()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // From here on a search outside development mode fails until SetDiscCallback is called again.
    m_discCallback = nullptr;
    for (BYTE& d : m_discDrives)
        d = FILE_NO_DRIVE;
    // Numbers start over, so a handle kept from before Reset may later name a different file.
    m_nextHandle = 1;
    m_files.clear();
    // Handles go before the archives: CloseRecord calls CloseFile on the archive a record points
    // to, which must still exist.
    for (auto& [handle, rec] : m_handles) {
        CloseRecord(*rec);
        delete rec;
    }
    m_handles.clear();
    for (auto& table : m_archives) {
        for (auto& [name, rec] : table) {
            if (rec.archive) {
                rec.archive->Unmount();
                delete rec.archive;
            }
        }
        table.clear();
    }
    delete m_patch;
    m_patch = nullptr;
}

// ================================================================ handles

int CFileManager::NewHandle()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto* rec = new (std::nothrow) OpenFileRec;
    // 0 means no handle. GetFile finds nothing for it, so Open then fails too.
    if (!rec)
        return 0;
    int handle = m_nextHandle++;
    m_handles[handle] = rec;
    return handle;
}

OpenFileRec* CFileManager::GetFile(int handle)
{
    // The pointer stays valid after the lock is released only until Close or Reset deletes the
    // record. Callers that use it at length hold the lock themselves.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_handles.find(handle);
    return it == m_handles.end() ? nullptr : it->second;
}

void CFileManager::Close(int handle)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_handles.find(handle);
    if (it == m_handles.end())
        return;
    CloseRecord(*it->second);
    delete it->second;
    m_handles.erase(it);
}

void CFileManager::CloseAllExcept(int handle)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Records are emptied but stay in the table: the handles remain known, and reading from them
    // gives 0 bytes. ReachDisc relies on this, since Open holds a pointer to its record across the
    // call.
    for (auto& [h, rec] : m_handles)
        if (h != handle)
            CloseRecord(*rec);
}

DWORD CFileManager::Read(int handle, void* buffer, DWORD count)
{
    // A short count is the only sign of an error or of the end; 0 also stands for an unknown or
    // emptied handle.
    if (count == 0 || !buffer)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    OpenFileRec* rec = GetFile(handle);
    if (!rec)
        return 0;
    if (rec->disk)
        return DWORD(fread(buffer, 1, count, rec->disk));
    if (rec->archive) {
        // Starts at 0 so that a read which delivers nothing is reported as such; the result of
        // ReadFile itself is not looked at.
        DWORD got = 0;
        rec->archive->ReadFile(rec->archiveHandle, buffer, count, &got);
        return got;
    }
    return 0;
}

bool CFileManager::ReadString(int handle, std::string& out)
{
    out.clear();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An unknown handle gives an empty string and success. False is kept for a length or text that
    // cannot be read.
    if (!GetFile(handle))
        return true;
    uint8_t bytes[4] = {};
    if (Read(handle, bytes, 4) != 4) {
        Log("Erreur( CFileManager \\ ReadString ) : Longueur de chaine illisible !\n");
        return false;
    }
    // The length is a signed little-endian number in front of the text. Zero and negative values,
    // such as FF FF FF FF for -1, mean an empty string.
    const int32_t length = int32_t(LoadLe32(bytes));
    if (length <= 0)
        return true;
    const long position = Tell(handle);
    const uint64_t size = GetFileSize(handle);
    // The length is checked against the bytes left before memory is reserved for it. In a file of
    // 100 bytes with the position at 20 there are 80 left, so a length of 81 is refused. A
    // position past the end gives 0 instead of wrapping round.
    const uint64_t left = position < 0 || uint64_t(position) > size ? 0 : size - uint64_t(position);
    // The scratch size includes the terminator, so 65535 is the longest length accepted.
    if (uint64_t(length) > left || uint32_t(length) >= kStringScratchSize) {
        Log("Erreur( CFileManager \\ ReadString ) : Longueur de chaine %d invalide !\n", length);
        return false;
    }
    out.resize(size_t(length));
    if (Read(handle, out.data(), DWORD(length)) != DWORD(length)) {
        out.clear();
        Log("Erreur( CFileManager \\ ReadString ) : Chaine tronquee !\n");
        return false;
    }
    // The string ends at its first zero byte, as a zero-terminated copy would.
    out.resize(strnlen(out.c_str(), out.size()));
    return true;
}

int CFileManager::Write(int handle, const void* buffer, DWORD count)
{
    if (count == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    OpenFileRec* rec = GetFile(handle);
    // -1 is returned for an unknown handle only. An archive entry cannot be written and gives 0,
    // as does a null buffer.
    if (!rec)
        return -1;
    if (!buffer || !rec->disk)
        return 0;
    return int(fwrite(buffer, 1, count, rec->disk));
}

bool CFileManager::PutChar(int handle, int c)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    OpenFileRec* rec = GetFile(handle);
    if (!rec || !rec->disk)
        return false;
    return fputc(c, rec->disk) != EOF;
}

DWORD CFileManager::GetFileSize(int handle)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return OpenFileRec::Size(GetFile(handle));
}

long CFileManager::Tell(int handle)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return OpenFileRec::Position(GetFile(handle));
}

bool CFileManager::Seek(int handle, long offset, int origin)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return OpenFileRec::Seek(GetFile(handle), offset, origin);
}

bool CFileManager::Eof(int handle)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return OpenFileRec::AtEnd(GetFile(handle));
}

// ================================================================ archives

CBigFileManager* CFileManager::OpenBigFile(const char* path)
{
    if (!path)
        return nullptr;
    try {
        auto* archive = new CBigFileManager(256);
        // The tests run in this order and stop at the first failure: Init has to come before
        // Mount, and a missing file is never mounted. The caller owns the archive returned; null
        // stands for any failure, exceptions included.
        if (!archive->Init(DAVIDO_VERSION) || _access(path, 0) == -1 || archive->Mount(path, 0) != 1) {
            delete archive;
            return nullptr;
        }
        return archive;
    } catch (...) {
        return nullptr;
    }
}

CBigFileManager* CFileManager::MountedPatch()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A failed mount leaves null, so the next call tries again. The path follows the language of
    // the first successful mount, so SetLanguage has to come before it.
    if (!m_patch)
        m_patch = OpenBigFile(PatchPath().c_str());
    return m_patch;
}

CBigFileManager* CFileManager::MountedArchive(BigFileRec& rec, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The path matters only for the first mount; afterwards the same archive is shared by its
    // handles and streams.
    if (!rec.archive)
        rec.archive = OpenBigFile(path.c_str());
    return rec.archive;
}

// ================================================================ the search

bool CFileManager::CheckName(const char* name, const char* method) const
{
    if (!IsContainedName(name)) {
        Log("Erreur ( CFileManager \\ %s ) : nom de fichier refuse [%s]", method, name);
        return false;
    }
    // A name of 259 characters passes and one of 260 is refused. The log shows only the first 64.
    if (strlen(name) > MAX_NAME) {
        Log("Erreur ( CFileManager \\ %s ) : nom de fichier trop long [%.64s...]", method, name);
        return false;
    }
    return true;
}

bool CFileManager::LookUp(const char* name, bool translateSlashes, FileRec& found) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_files.find(UpperName(name, translateSlashes));
    // An empty list counts as not registered, because ChooseLocation takes its first element as
    // the fallback.
    if (it == m_files.end() || it->second.locations.empty())
        return false;
    // Copied under the lock, so the search can go on without holding it while a callback asks for
    // a disc.
    found = it->second;
    return true;
}

BYTE CFileManager::ChooseLocation(const FileRec& file, SearchForm form) const
{
    // Walks from the newest registration back and takes the first that can be reached now. For
    // discs 0 and 2, with only disc 0 in a drive, it gives 0; with both in drives it gives 2.
    for (auto it = file.locations.rbegin(); it != file.locations.rend(); ++it) {
        BYTE location = *it;
        if (location == FILE_LOCATION_INSTALLED)
            return location;
        if (location == FILE_LOCATION_PATCH) {
            // Only Open prefers the patch. The other forms pass over it and can get it only from
            // the fallback at the end.
            if (form == FORM_OPEN)
                return location;
            continue;
        }
        if (location <= 2 && m_discDrives[location] != FILE_NO_DRIVE)
            return location;
    }
    // Nothing can be reached yet, so the first registration decides. If it is a disc, ReachDisc
    // then asks for it.
    return file.locations.front();
}

// Makes sure the disc's drive is recorded, asking for the disc when it is not.
bool CFileManager::ReachDisc(BYTE disc, int keepHandle)
{
    if (m_discDrives[disc] != FILE_NO_DRIVE)
        return true;
    // Open files are closed before the disc is asked for, so that none is left on a disc about to
    // be taken out. A keepHandle of -1 closes them all.
    CloseAllExcept(keepHandle);
    if (!m_discCallback || !m_discCallback(disc, m_discContext))
        return false;
    // A callback that reports success must also have called SetDiscDrive for this disc; without a
    // drive no path can be built.
    if (m_discDrives[disc] == FILE_NO_DRIVE) {
        Log("Erreur ( CFileManager \\ Open ) : le disque %d n'a pas de lecteur", disc + 1);
        return false;
    }
    return true;
}

std::string CFileManager::DiscRoot(BYTE disc) const
{
    char root[MAX_PATH];
    // The drive counts from 0 for A, so drive 3 and the data folder "Data\" give "D:\Data\". The
    // disc must have a recorded drive.
    snprintf(root, sizeof root, "%c:\\%s", char('A' + m_discDrives[disc]), m_dataFolder.c_str());
    return root;
}

std::string CFileManager::PatchPath() const
{
    return m_basePath + LOC_FOLDER + LANGUAGE_FOLDERS[m_language] + PATCH_NAME;
}

std::vector<std::string> CFileManager::FolderCandidates(const std::string& root, const char* name) const
{
    const char* language = LANGUAGE_FOLDERS[m_language];
    const char* quality = QUALITY_FOLDERS[m_quality];
    const char* common = QUALITY_FOLDERS[0];
    // For language 1, quality 3 and "a.tga" under the root: LOC\UK\HIG\a.tga, LOC\UK\CMN\a.tga,
    // CMN\HIG\a.tga, CMN\CMN\a.tga. The first that opens wins, so the order is the priority.
    return {
        root + LOC_FOLDER + language + quality + name,
        root + LOC_FOLDER + language + common + name,
        root + common + quality + name,
        root + common + common + name,
    };
}

std::vector<std::string> CFileManager::ArchiveCandidates() const
{
    std::string prefix = LANGUAGE_PREFIXES[m_language];
    std::string stem = QUALITY_STEMS[m_quality];
    std::string common = QUALITY_STEMS[0];
    // The same priority as for folders. Language 1 and quality 3 give loc_UK_hig.bf,
    // loc_UK_cmn.bf, cmn_hig.bf and cmn_cmn.bf.
    return { prefix + "_" + stem + ".bf", prefix + "_" + common + ".bf", common + "_" + stem + ".bf",
        common + "_" + common + ".bf" };
}

// Tries the disc's registered archives in candidate order; `tryEntry(archive)`
// opens the entry and says whether it was there. A registered archive that
// cannot be reached or mounted ends the search.
template <typename TryEntry> bool CFileManager::SearchArchives(BYTE disc, int keepHandle, TryEntry tryEntry)
{
    for (const std::string& candidate : ArchiveCandidates()) {
        BigFileRec* rec;
        {
            // The lock covers the lookup alone; it is not kept here while ReachDisc runs the
            // callback.
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            auto it = m_archives[disc].find(candidate);
            if (it == m_archives[disc].end())
                continue;
            rec = &it->second;
        }
        std::string path;
        // An installed archive is mounted from the base path and needs no disc in a drive.
        if (rec->installed) {
            path = m_basePath + DISC_FOLDERS[disc] + candidate;
        } else {
            if (!ReachDisc(disc, keepHandle))
                return false;
            path = DiscRoot(disc) + candidate;
        }
        CBigFileManager* archive = MountedArchive(*rec, path);
        if (!archive)
            return false;
        // An archive without the entry is no failure; the next candidate is tried.
        if (tryEntry(archive))
            return true;
    }
    return false;
}

// The search that Open and OpenStream share: `openLoose(root)` tries the four
// folders under a root, `openEntry(archive)` opens the entry in an archive.
template <typename OpenLoose, typename OpenEntry>
bool CFileManager::Search(
    const char* name, SearchForm form, int keepHandle, OpenLoose openLoose, OpenEntry openEntry)
{
    if (m_developmentMode)
        return openLoose(m_basePath);
    // The callback is required even when the file turns out to be installed.
    if (!m_discCallback)
        return false;
    FileRec file;
    // Only Open accepts forward slashes for backslashes in the lookup; a stream name must be
    // spelled as it was registered.
    if (!LookUp(name, form == FORM_OPEN, file))
        return false;
    BYTE location = ChooseLocation(file, form);
    if (location == FILE_LOCATION_PATCH) {
        // Open takes the patch archive; the stream form comes here only when
        // nothing but the patch registration remains, and reads it the same way.
        CBigFileManager* patch = MountedPatch();
        return patch && openEntry(patch);
    }
    // Archives are kept per disc, so an archived file needs a disc as its location; the installed
    // marker gives no table to search.
    if (file.inArchive)
        return location != FILE_LOCATION_INSTALLED && SearchArchives(location, keepHandle, openEntry);
    if (location == FILE_LOCATION_INSTALLED)
        return openLoose(m_basePath);
    return ReachDisc(location, keepHandle) && openLoose(DiscRoot(location));
}

bool CFileManager::Open(int* handle, const char* name, const char* mode)
{
    if (!name || !mode)
        return false;
    int h = NewHandle();
    // The handle is handed out before the search and stays in the table even if Open fails, so the
    // caller still has to Close it to free the record.
    if (handle)
        *handle = h;
    OpenFileRec* rec = GetFile(h);
    if (!rec || !CheckName(name, "Open"))
        return false;

    auto openLoose = [&](const std::string& root) {
        for (const std::string& path : FolderCandidates(root, name)) {
            if (FILE* f = OpenWindowsFile(path.c_str(), mode)) {
                std::lock_guard<std::recursive_mutex> guard(m_lock);
                rec->disk = f;
                return true;
            }
        }
        return false;
    };
    std::string entry = UpperName(name, false);
    auto openEntry = [&](CBigFileManager* archive) {
        int ah = 0;
        if (!archive->OpenFile(entry.c_str(), &ah, DAVIDO_MODE_BINARY))
            return false;
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        rec->archive = archive;
        rec->archiveHandle = ah;
        return true;
    };

    return Search(name, FORM_OPEN, h, openLoose, openEntry);
}

std::istream* CFileManager::OpenStream(const char* name, std::ios_base::openmode mode)
{
    if (!name || !CheckName(name, "OpenStream"))
        return nullptr;
    std::istream* result = nullptr;
    auto openLoose = [&](const std::string& root) {
        for (const std::string& path : FolderCandidates(root, name)) {
            std::string host;
            if (!ResolveWindowsPath(path.c_str(), host))
                continue;
            // The result belongs to the caller, who ends it with CloseStream. It has no handle, so
            // CloseAllExcept does not reach it.
            auto* s = new std::ifstream(host, mode | std::ios_base::in);
            if (s->rdbuf()->is_open()) {
                result = s;
                return true;
            }
            delete s;
        }
        return false;
    };
    std::string entry = UpperName(name, false);
    auto openEntry = [&](CBigFileManager* archive) {
        // The stream works on the mounted archive itself, so it has to be closed before Reset
        // deletes that archive.
        auto* s = new CBigFileStream(archive);
        s->open(entry.c_str(), mode);
        // -1 means the entry did not open; the stream is dropped and the search goes to the next
        // archive.
        if (s->GetBuf()->GetHandle() != -1) {
            result = s;
            return true;
        }
        delete s;
        return false;
    };

    // There is no handle to spare in this form, so if a disc must be asked for, all open handles
    // are emptied.
    return Search(name, FORM_STREAM, -1, openLoose, openEntry) ? result : nullptr;
}

bool CFileManager::CloseStream(std::istream* stream)
{
    if (!stream)
        return false;
    delete stream;
    return true;
}

bool CFileManager::FindFile(char* path, const char* name)
{
    // The caller's buffer must hold MAX_PATH bytes.
    if (!path || !name || !CheckName(name, "FindFile"))
        return false;
    // The path handed back is the host's, for libraries that open files themselves.
    auto findLoose = [&](const std::string& root) {
        for (const std::string& candidate : FolderCandidates(root, name)) {
            std::string host;
            if (!ResolveWindowsPath(candidate.c_str(), host))
                continue;
            // Opened only to prove that the file can be read, then closed again.
            FILE* f = fopen(host.c_str(), "r");
            if (!f)
                continue;
            fclose(f);
            // The host path can be longer than the name checked above, so it is measured again
            // before the copy. Too long a path ends the search without trying the remaining
            // folders.
            if (host.size() > MAX_NAME) {
                Log("Erreur ( CFileManager \\ FindFile ) : chemin trop long [%s]", host.c_str());
                return false;
            }
            memcpy(path, host.c_str(), host.size() + 1);
            return true;
        }
        return false;
    };

    if (m_developmentMode)
        return findLoose(m_basePath);
    FileRec file;
    if (!LookUp(name, false, file))
        return false;
    BYTE location = ChooseLocation(file, FORM_FIND);
    // An archive entry has no path of its own that another library could open.
    if (file.inArchive)
        return false;
    if (location == FILE_LOCATION_INSTALLED)
        return findLoose(m_basePath);
    // Unlike Open, this does not ask for a disc that has no drive yet. The range test also turns
    // away the patch marker before it is used as an index.
    if (location > 2 || m_discDrives[location] == FILE_NO_DRIVE)
        return false;
    // The callback confirms the disc once; a callback that gives up ends the search.
    if (!m_discCallback || !m_discCallback(location, m_discContext)
        || m_discDrives[location] == FILE_NO_DRIVE)
        return false;
    return findLoose(DiscRoot(location));
}

// ================================================================ the install list

const FileRec* CFileManager::FindRegistration(const char* name) const
{
    if (!name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_files.find(UpperName(name, false));
    // Points into the table itself, so the result must not be kept across Reset, and a later
    // AddFile can change what it shows.
    return it == m_files.end() ? nullptr : &it->second;
}

const BigFileRec* CFileManager::FindArchive(BYTE discIndex, const char* name) const
{
    if (!name || discIndex > 2)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_archives[discIndex].find(name);
    return it == m_archives[discIndex].end() ? nullptr : &it->second;
}

bool CFileManager::AddBigFile(const char* name, BYTE discIndex, bool installed)
{
    if (discIndex > 2 || !name)
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Registering a name again changes only the flag; an archive already mounted stays.
    m_archives[discIndex][name].installed = installed ? 1 : 0;
    return true;
}

bool CFileManager::AddFile(const char* name, BYTE location, bool inArchive)
{
    if (!IsLocation(location) || !name)
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string key = UpperName(name, false);
    auto it = m_files.find(key);
    if (it == m_files.end()) {
        FileRec rec;
        rec.locations.push_back(location);
        // A patch file is in an archive by definition. The flag comes from the first registration
        // of a name; later ones change only its locations.
        rec.inArchive = (location == FILE_LOCATION_PATCH || inArchive) ? 1 : 0;
        m_files.emplace(std::move(key), std::move(rec));
        return true;
    }
    std::vector<BYTE>& locations = it->second.locations;
    // The patch replaces what was there, installed replaces all unless the patch stands first, and
    // a disc is added at the end. Discs 0 and 1, then installed, leave only installed; the patch
    // and then disc 2 give both, patch first.
    if (location == FILE_LOCATION_PATCH)
        locations.assign(1, FILE_LOCATION_PATCH);
    else if (location == FILE_LOCATION_INSTALLED) {
        if (locations.empty() || locations.front() != FILE_LOCATION_PATCH)
            locations.assign(1, FILE_LOCATION_INSTALLED);
    } else
        locations.push_back(location);
    return true;
}

namespace {

// One line of the list, matched from its first character. Numbers that the
// line lacks keep the values of the line before. A name is 1 to 259
// characters between double quotes.
bool MatchEntryLine(const char* line, const char* format, std::string& name, unsigned& number, int& flag)
{
    char buffer[MAX_PATH];
    int end = -1;
    // the name, then where it stopped: a name that does not end at a quote does not fit
    char scanFormat[64];
    // The doubled percent signs become single ones, so the pattern reads AddFile("%259[^"]%n. The
    // limit leaves room for the terminator in buffer.
    snprintf(scanFormat, sizeof scanFormat, "%s%%259[^\"]%%n", format);
    // %n is not counted in the result and is set only once a name has matched, hence the test of
    // end. A name of 260 characters stops at 259 with no quote behind it and is refused, as is an
    // empty one.
    if (sscanf(line, scanFormat, buffer, &end) < 1 || end < 0 || line[end] != '"')
        return false;
    name = buffer;
    unsigned n = number;
    int f = flag;
    // Goes on from the closing quote. In AddFile("a.tga",2,1) end is 14, and the rest gives 2 and
    // 1. If a number is missing, sscanf leaves n or f as it was.
    sscanf(line + end, "\",%u,%d", &n, &f);
    number = n;
    flag = f;
    return true;
}

} // namespace

bool CFileManager::ReadInstallList(FILE* list)
{
    if (!list)
        return false;
    char line[4096];
    // A line is every fgets piece, the last one even without its line end.
    auto next = [&] { return fgets(line, sizeof line, list) != nullptr; };
    if (!next())
        return true;

    int version[3] = { 0, 0, 0 };
    // One number is enough and the others stay 0: SetGameVersion(2) gives 2.0.0. Without this line
    // the first line is tried as an entry instead.
    if (sscanf(line, "SetGameVersion(%d.%d.%d)", &version[0], &version[1], &version[2]) >= 1) {
        memcpy(m_gameVersion, version, sizeof version);
        if (m_core.setGameVersion)
            m_core.setGameVersion(version[0], version[1], version[2], m_core.context);
        if (!next())
            return true;
    }

    std::string name;
    unsigned number = FILE_LOCATION_INSTALLED;
    int flag = 0;
    // The order is fixed: archives first, then files. The first line that fits neither loop ends
    // the reading with success, so an AddBigFile line after the files is not taken in.
    while (MatchEntryLine(line, "AddBigFile(\"", name, number, flag)) {
        if (!AddBigFile(name.c_str(), BYTE(number), flag != 0))
            return false;
        if (!next())
            return true;
    }
    // The number and flag carry over from the archive lines, so a first file line without them
    // takes those of the last archive.
    while (MatchEntryLine(line, "AddFile(\"", name, number, flag)) {
        // A refused entry stops the reading, but those added before it stay registered.
        if (!AddFile(name.c_str(), BYTE(number), flag != 0))
            return false;
        if (!next())
            return true;
    }
    return true;
}

bool CFileManager::LoadInstallList(const char* name)
{
    // In development mode no list is needed, since the search then looks only for loose files and
    // never at the registrations.
    m_developmentMode = m_core.getDevelopmentMode && m_core.getDevelopmentMode(m_core.context) ? 1 : 0;
    if (m_developmentMode)
        return true;
    if (!name)
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // The list is loaded once; Reset has to empty the table before another can be read.
        if (!m_files.empty())
            return false;
    }
    if (!CheckName(name, "LoadInstallList"))
        return false;
    for (const std::string& path : FolderCandidates(m_basePath, name)) {
        FILE* list = OpenWindowsFile(path.c_str(), "rt");
        if (!list)
            continue;
        // The first list that opens decides the result; if it is refused, the less specific
        // folders are not tried.
        bool ok = ReadInstallList(list);
        fclose(list);
        return ok;
    }
    // The install folder is the one thing a player can mend here: name it, as
    // config.ini gives it.
    std::string folder = m_basePath;
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    Log("Erreur ( CFileManager \\ LoadInstallList ) : pas de liste %s dans le dossier \"%s\" (PATH de "
        "config.ini)\n", name, folder.c_str());
    return false;
}
