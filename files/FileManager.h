// CFileManager: the one way the engine reads its data files.
//
// A data file is asked for by a relative name ("Scp\Global.scp"). Outside
// development mode the install list registers every data file with its
// locations (a game disc, the patch archive, the installed folders) and whether
// it is an archive entry; the search prefers a location that needs no disc,
// asks for a disc through the disc callback when it must, and tries the
// language and quality folders (or archives) in a fixed order. In development
// mode only the four folders under the base path are searched.
//
// Names from data must stay below the folder they are appended to: a name with
// "..", an absolute path or a drive is refused with a log line.
#pragma once

#include "os/wintypes.h"

#include <cstdio>
#include <ios>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CBigFileManager;

#define FILE_LOCATION_PATCH 254
#define FILE_LOCATION_INSTALLED 255
#define FILE_NO_DRIVE 255

// One per open handle. Empty (no archive, handle -1, no stream): a failed
// open, or a file closed by CloseAllExcept.
struct OpenFileRec {
    CBigFileManager* archive = nullptr;
    int archiveHandle = -1;
    FILE* disk = nullptr;

    bool IsEmpty() const { return !disk && !archive; }
    // The operations every caller performs on a record; a null record answers
    // like an empty one: size 0, position -1, seeks fail, at the end.
    static DWORD Size(const OpenFileRec* rec);
    static long Position(const OpenFileRec* rec);
    static bool Seek(const OpenFileRec* rec, long offset, int origin);
    static bool AtEnd(const OpenFileRec* rec);
};

// One per registered data file.
struct FileRec {
    BYTE inArchive = 0;
    std::vector<BYTE> locations; // 0-2 discs, 254 patch archive, 255 installed folders
};

// One per registered archive.
struct BigFileRec {
    BYTE installed = 0; // 1: copied into "cdN\" under the base path
    CBigFileManager* archive = nullptr; // mounted on first need; owned
};

// Called when a file lies on a disc whose drive is not recorded: true once the
// disc's drive has been recorded with SetDiscDrive, false when the disc cannot be had.
using DiscCallback = bool (*)(BYTE discIndex, void* context);

// What the file manager needs of the engine core.
struct FileManagerCoreSeam {
    bool (*getDevelopmentMode)(void* context) = nullptr;
    void (*setGameVersion)(int major, int minor, int patch, void* context) = nullptr;
    void* context = nullptr;
};

class CFileManager {
public:
    static constexpr int LANGUAGES = 9;
    static constexpr int QUALITIES = 4;

    CFileManager();
    ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Set-up.
    void SetBasePath(const char* path);
    void SetDataFolder(const char* folder);
    void SetDiscCallback(DiscCallback callback, void* context);
    void SetDiscDrive(BYTE disc, BYTE drive);
    void SetCoreSeam(const FileManagerCoreSeam& seam) { m_core = seam; }
    void SetLanguage(int index);
    // "FR" 0, "UK" 1, "US" 2, "RU" 3, "JP" 4, "GE" 5, "IT" 6, "SP" 7 (case ignored); anything else 0.
    static int LanguageIndex(const char* code);
    void Reset();

    // The install list.
    bool LoadInstallList(const char* name);
    bool ReadInstallList(FILE* list); // an open list, from its first line
    bool AddBigFile(const char* name, BYTE discIndex, bool installed);
    bool AddFile(const char* name, BYTE location, bool inArchive);

    // Handles.
    bool Open(int* handle, const char* name, const char* mode);
    int NewHandle();
    void Close(int handle);
    void CloseAllExcept(int handle);
    OpenFileRec* GetFile(int handle);
    DWORD Read(int handle, void* buffer, DWORD count);
    // A length-prefixed string of the item bodies: a 32-bit little-endian
    // length, then that many bytes (no terminator); a length of 0 or below
    // reads as the empty string, and so does a handle the manager does not
    // hold. A length longer than the file still holds, or than a string of
    // the scratch buffer (65,535 bytes), gives an error line, the empty string
    // and false; the bytes after the length are then left unread.
    bool ReadString(int handle, std::string& out);
    int Write(int handle, const void* buffer, DWORD count);
    bool PutChar(int handle, int c);
    // The operations on a handle hold the manager's lock for their whole
    // length, so a record is never closed (another thread asking for a disc
    // closes every other file) while it is read, written or moved in.
    DWORD GetFileSize(int handle);
    long Tell(int handle);
    bool Seek(int handle, long offset, int origin);
    bool Eof(int handle);

    // Archives and streams.
    CBigFileManager* OpenBigFile(const char* path);
    std::istream* OpenStream(const char* name, std::ios_base::openmode mode);
    bool CloseStream(std::istream* stream);
    bool FindFile(char* path, const char* name);

    // State, for the core and the tests.
    const std::string& GetBasePath() const { return m_basePath; }
    const std::string& GetDataFolder() const { return m_dataFolder; }
    BYTE GetDiscDrive(BYTE disc) const
    {
        return disc >= 1 && disc <= 3 ? m_discDrives[disc - 1] : FILE_NO_DRIVE;
    }
    bool IsDevelopmentMode() const { return m_developmentMode != 0; }
    int GetLanguage() const { return m_language; }
    const FileRec* FindRegistration(const char* name) const;
    const BigFileRec* FindArchive(BYTE discIndex, const char* name) const;
    void GetGameVersion(int* major, int* minor, int* patch) const;

private:
    enum SearchForm { FORM_OPEN, FORM_STREAM, FORM_FIND };

    bool CheckName(const char* name, const char* method) const;
    bool LookUp(const char* name, bool translateSlashes, FileRec& found) const;
    BYTE ChooseLocation(const FileRec& file, SearchForm form) const;
    bool ReachDisc(BYTE disc, int keepHandle);
    std::string DiscRoot(BYTE disc) const;
    std::string PatchPath() const;
    std::vector<std::string> FolderCandidates(const std::string& root, const char* name) const;
    std::vector<std::string> ArchiveCandidates() const;
    CBigFileManager* MountedPatch();
    CBigFileManager* MountedArchive(BigFileRec& rec, const std::string& path);
    template <typename TryEntry> bool SearchArchives(BYTE disc, int keepHandle, TryEntry tryEntry);
    template <typename OpenLoose, typename OpenEntry>
    bool Search(const char* name, SearchForm form, int keepHandle, OpenLoose openLoose, OpenEntry openEntry);
    void CloseRecord(OpenFileRec& rec);

    std::string m_basePath;
    std::string m_dataFolder;
    std::map<std::string, FileRec> m_files;
    std::map<std::string, BigFileRec> m_archives[3];
    CBigFileManager* m_patch = nullptr;
    std::map<int, OpenFileRec*> m_handles;
    BYTE m_discDrives[3] = { FILE_NO_DRIVE, FILE_NO_DRIVE, FILE_NO_DRIVE };
    DiscCallback m_discCallback = nullptr;
    void* m_discContext = nullptr;
    int m_nextHandle = 1;
    BYTE m_developmentMode = 0;
    int m_quality = 2;
    int m_language = 0;
    FileManagerCoreSeam m_core;
    int m_gameVersion[3] = { 0, 0, 0 };
    // The handle map, the records and the lazily mounted archives are shared
    // with the sound library's threads; the search itself runs unlocked (the
    // disc callback runs frames), and a record is filled under the lock.
    mutable std::recursive_mutex m_lock;
};
