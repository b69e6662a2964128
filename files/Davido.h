// The RerAdiv archive library: ".bf" archives, a tree of folders and files
// whose entries are stored as they are or LZSS-compressed.
//
// Archive file (little-endian u32 unless said otherwise):
//   header, 32 bytes: magic "DaviDO - 2.02.0" + 0x1A, folder count, file count,
//   directory offset (absolute), data base (added to every file offset)
//   folder list: entry count, then the entries one after the other
//   entry: name length, name, flags (1 folder, 2 file); a folder's own list
//   follows at once; a file has size, compressed (0 = stored), offset.
//
// CBigFile keeps the directory tree, the folder walk and the error state;
// CBigFileManager owns the archive stream and a table of integer handles on
// which entries (or plain files) are opened, read, positioned and closed much
// like C runtime files. Every operation on an archive entry holds the
// manager's critical section: several threads may read entries at once.
#pragma once

#include "os/sync.h"
#include "os/wintypes.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#define DAVIDO_VERSION 2070
#define DAVIDO_MODE_BINARY 0x8000
#define DAVIDO_MODE_TEXT 0x4000

enum DavidoError {
    DAVIDO_ERR_OPEN = -5100,
    DAVIDO_ERR_IO = -5110,
    DAVIDO_ERR_MEMORY = -5120,
    DAVIDO_ERR_FATAL = -5130,
    DAVIDO_ERR_UNDEFINED = -5050,
    DAVIDO_ERR_PARAMETER = -5360,
    DAVIDO_ERR_STACK_FULL = -5500,
    DAVIDO_ERR_STACK_EMPTY = -5510,
    DAVIDO_ERR_NO_MORE_ENTRIES = -5520,
    DAVIDO_ERR_BAD_ARCHIVE = -5530,
    DAVIDO_ERR_SEEK = -5540,
    DAVIDO_ERR_HANDLE = -5550,
    DAVIDO_ERR_CRITICAL_SECTION = -5560,
    DAVIDO_ERR_COMPRESSED = -5570,
    DAVIDO_ERR_COMPRESSED_TEXT = -5580,
};

#define BIGFILE_FLAG_FOLDER 1u
#define BIGFILE_FLAG_FILE 2u

class CLzssFileStream;
struct BigFileFolder;

struct BigFileFileInfo {
    DWORD size = 0;
    DWORD compressed = 0;
    DWORD offset = 0;
};

struct BigFileEntry {
    std::string name;
    DWORD flags = 0;
    std::unique_ptr<BigFileFolder> folder; // a folder's node
    std::unique_ptr<BigFileFileInfo> file; // a file's place
};

struct BigFileFolder {
    std::vector<BigFileEntry> entries; // sorted by name, case ignored
    BigFileFolder* parent = nullptr;
    DWORD Count() const { return DWORD(entries.size()); }
};

struct BigFileFindRecord {
    DWORD next = 0;
    BigFileFolder* folder = nullptr;
    BigFileEntry* entry = nullptr;
    BigFileFileInfo* info = nullptr; // null for a folder
};

struct BigFileOpenEntry {
    BigFileFileInfo info;
    DWORD position = 0; // absolute: data base + offset + bytes consumed (stored), start + decoded position
    DWORD end = 0; // offset + size, from the data base
    BYTE eof = 0;
    DWORD mode = DAVIDO_MODE_BINARY;
    CLzssFileStream* stream = nullptr;
    DWORD start = 0;
    DWORD savedPosition = 0;
};

using BigFileProgressCallback = void (*)(int percent);

class CBigFile {
public:
    static constexpr int FOLDER_STACK = 256;

    CBigFile();
    virtual ~CBigFile();
    CBigFile(const CBigFile&) = delete;
    CBigFile& operator=(const CBigFile&) = delete;

    virtual void Release();
    virtual void Reset();
    virtual int Init(int version);
    virtual int SetArchiveName(const char* path);
    virtual void CloseArchive();

    int PushDir();
    int PopDir();
    int DropDir();
    int ChangeDir(const char* path);
    int EnterFolder(const char* name);
    int FindFirst(BigFileFindRecord* record);
    int FindNext(BigFileFindRecord* record);

    int GetErrorCode() const { return m_errorCode; }
    DWORD GetErrorDetail() const { return m_errorDetail; }
    const char* GetErrorText(int code) const;
    const char* GetLastErrorText() const { return GetErrorText(m_errorCode); }
    const char* GetBanner() const { return m_banner; }
    int IsMounted() const { return m_mounted; }
    const char* GetArchiveName() const { return m_archiveName.empty() ? nullptr : m_archiveName.c_str(); }
    DWORD GetFolderCount() const { return m_folderCount; }
    DWORD GetFileCount() const { return m_fileCount; }

protected:
    int Fail(int code, DWORD detail);
    bool CheckMagic(const char* magic16);
    BigFileEntry* Find(BigFileFolder* folder, const char* name, DWORD flag) const;
    void FreeTree();

    std::string m_archiveName;
    BigFileFolder m_root;
    BigFileFolder* m_current = &m_root;
    DWORD m_folderCount = 0;
    DWORD m_fileCount = 0;
    DWORD m_dataBase = 0;
    DWORD m_directoryOffset = 0;
    DWORD m_rememberedPosition = 0; // where the archive stream stands after a stored read; 0: unknown
    BigFileFolder* m_folderStack[FOLDER_STACK] = {};
    int m_depth = 0;
    const char* m_banner = "";
    int m_mounted = 0;
    int m_errorCode = 0;
    DWORD m_errorDetail = 0;
    CRITICAL_SECTION m_lock {};
    bool m_lockMade = false;
};

class CBigFileManager : public CBigFile {
public:
    explicit CBigFileManager(int handleCount);
    ~CBigFileManager() override;

    virtual void FreeHandles();
    void Reset() override;
    int Init(int version) override;
    int SetArchiveName(const char* path) override;
    virtual int Unmount();
    virtual int Mount(const char* path, int flags);

    int OpenFile(const char* path, int* handle, int mode);
    int ReadFile(int handle, void* buffer, DWORD count, DWORD* bytesRead);
    int WriteFile(int handle, const void* buffer, DWORD count, DWORD* bytesWritten);
    DWORD GetFileSize(int handle);
    long Tell(int handle);
    int Seek(int handle, long offset, int origin);
    int Eof(int handle);
    int CloseFile(int handle);
    int CheckFile(const char* path);

    void SetArchiveMode(int on) { m_archiveMode = on; }
    void SetDiskFirst(int on) { m_diskFirst = on; }
    void SetProgressCallback(BigFileProgressCallback callback, int step);
    int SetLogFile(const char* path);
    FILE* GetArchiveStream() const { return m_archive; }

private:
    struct Slot {
        BigFileOpenEntry* entry = nullptr;
        FILE* file = nullptr;
        bool Used() const { return entry || file; }
    };

    int ReadDirectory(BigFileFolder* folder, int depth);
    int AddEntry(BigFileFolder* folder, BigFileEntry&& entry);
    int FailMount(int code, DWORD detail, const char* what);
    bool ReadU32(DWORD& value);
    bool ReadBytes(void* buffer, DWORD size);
    void SetStreamMode(DWORD mode);
    int FreeSlot() const;
    Slot* GetSlot(int handle);
    int OpenPlain(const char* path, int mode, int* handle);
    int ReadStored(BigFileOpenEntry* e, void* buffer, DWORD count, DWORD* bytesRead);
    int ReadCompressed(BigFileOpenEntry* e, void* buffer, DWORD count, DWORD* bytesRead);
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    FILE* m_archive = nullptr;
    int m_handleCount;
    Slot* m_slots = nullptr;
    BYTE* m_kinds = nullptr; // 1: archive entry or free; 0: plain file
    DWORD m_streamMode = DAVIDO_MODE_BINARY;
    int m_archiveMode = 1;
    int m_diskFirst = 0;
    DWORD m_progressCounter = 0;
    int m_progressStep = 0;
    BigFileProgressCallback m_progress = nullptr;
    FILE* m_logFile = nullptr;
    DWORD m_constructionTime = 0;
    // mount: bytes of the archive file and the directory reader's position
    unsigned long long m_fileSize = 0;
    unsigned long long m_readPosition = 0;
};
