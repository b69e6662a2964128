// File operations the Windows way: searching a folder for a name, renaming over
// an existing file, and files written whole or not at all.
//
// Names are Windows-style paths as os/fs.h resolves them (any letter case,
// backslash or slash). A file written whole or not at all is written under a
// temporary name beside its target ("<target>.part"), flushed to the disc and
// renamed over the target only when every byte went out: a failed write leaves
// the target as it was and removes the temporary file.
#pragma once

#include "os/wintypes.h"

#include <cstdint>
#include <cstdio>
#include <string>

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

// The first entry of a folder whose name matches the last part of `pattern`
// (without regard to case; '*' and '?' as wildcards, "*.*" every name, with a dot
// or without). INVALID_HANDLE_VALUE when
// nothing matches or the folder does not exist. The handle is closed with FindClose.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// The search's next entry; FALSE at the end.
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

// Makes a folder (its parent must exist). FALSE when it exists already or cannot be made.
BOOL CreateDirectoryA(LPCSTR path, void* security);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Renames a file; with MOVEFILE_REPLACE_EXISTING over an existing target in one
// step (the target is the old file or the new one, never neither).
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);

// Checks on host paths, as the environment or the command line names them (not
// resolved the Windows way).
// Whether `path` is a plain file that this process may read.
bool OsIsReadableFile(const char* path);
// Why this process cannot make files in the folder `path`: the system's reason,
// or "not a folder"; empty when it can.
std::string OsUnwritableFolder(const char* path);

// A file being written whole or not at all.
struct OsReplaceFile {
    FILE* stream = nullptr; // a binary stream open for writing, seekable
    std::string target; // host path of the file it will replace
    std::string temporary; // host path of the file being written
    void* state = nullptr;
};

// Opens the temporary file beside `windowsPath` (its folder must exist). False
// when it cannot be made.
bool OsBeginReplace(const char* windowsPath, OsReplaceFile& file);
// Flushes and syncs the stream, closes it and renames the temporary file over
// the target. False on any failure, after which the temporary file is removed.
bool OsCommitReplace(OsReplaceFile& file);
// Gives up: closes the stream unless its writer already closed it (fclose), and
// removes the temporary file.
void OsAbortReplace(OsReplaceFile& file);

// Tests: failures of the writes of replaced files. A write that would take the
// stream past `failAfterBytes` bytes written in all fails (-1: never). The steps
// also fail by name through os/dxstandin.h's FailCall: "fileops::BeginReplace",
// "fileops::Write" (one write of the stream), "fileops::Sync" (the flush to the
// disc) and "fileops::Rename" (the rename over the target).
struct OsWriteFaults {
    int64_t failAfterBytes = -1;
};
void OsSetWriteFaults(const OsWriteFaults& faults);
