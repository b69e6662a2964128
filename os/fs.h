// Files the Windows way, on Linux.
//
// Names: data and the engine name files as Windows does, "Scp\Global.scp" or
// "E:\datas\cmn_cmn.bf": backslash or slash between folders, any letter case.
// ResolveWindowsPath turns such a path into the host path of the file that
// carries it, matching every folder and file name without regard to the case
// of ASCII letters (an exact spelling wins when a folder holds both). Each
// folder is listed once and kept; a later lookup in it costs no listing unless
// the folder changed. A drive letter names a folder of the drive table; a path
// without one is a host path, absolute or relative to the working folder.
//
// Drives: a table of {letter, folder, volume label, drive type} that the
// configuration and the tests fill. GetDriveTypeA and GetVolumeInformationA
// answer from it.
#pragma once

#include "os/wintypes.h"

#include <cstddef>
#include <cstdio>
#include <string>

#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Splits a path as the C runtime does: "C:", "\folder\sub\", "name", ".ext".
// Any output may be null; each is cut to its size (_MAX_DRIVE ...).
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);

// Joins the parts as the C runtime does: a colon after a bare drive letter, a
// backslash after a folder that lacks a separator, a dot before an extension
// that lacks one. `path` receives at most MAX_PATH bytes (cut to fit).
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);

// A file's name without its folder (either slash) and without its extension
// (from the last dot), kept whole whatever its length.
std::string PathBaseName(const char* path);

// The working folder with Windows semantics: the length copied, or the size
// needed (terminator included) when `buffer` is too small; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// The length of the file behind a descriptor, -1 when it cannot be had.
long _filelength(int fd);

// 0 when the file named the Windows way exists, else -1 (the mode is not examined).
int _access(const char* path, int mode);

// The host path of a Windows-style path. With `create` the last name may be
// missing (the file is about to be made): it is kept as written.
bool ResolveWindowsPath(const char* path, std::string& hostPath, bool create = false);

// fopen for a Windows-style path. The mode is fopen's; "t" is accepted
// (text files are read as they are; only archive streams translate).
FILE* OpenWindowsFile(const char* path, const char* mode);

// fopen "rb" for a Windows-style path that names a regular file. The file is opened
// without waiting (a pipe without a writer would hold a plain open for good), and
// anything but a regular file (a folder, a pipe, a device) is closed again: null
// then, with `notRegular` set when given. Null with `notRegular` clear when
// nothing can be opened there.
FILE* OpenWindowsRegularFile(const char* path, bool* notRegular = nullptr);

// True when `name` stays below the folder it is appended to: no absolute
// path, no drive or stream colon, no ".." among its folders.
bool IsContainedName(const char* name);

// Forgets every folder listing (tests that rebuild folders under the same name).
void FlushPathCache();

// A second stream on the file of `stream` with a position of its own (a
// duplicated descriptor would share the position with `stream`). Null on failure.
FILE* ReopenStream(FILE* stream, const char* mode);

// A read in the C runtime's text translation: each CR LF pair is delivered as
// LF and a Ctrl-Z byte ends the data (it stays unread). At most `rawLimit`
// bytes of the stream are consumed, `count` bytes delivered. Returns the bytes
// delivered; `rawUsed` receives the bytes consumed.
size_t ReadTextMode(FILE* stream, void* buffer, size_t count, size_t rawLimit, size_t* rawUsed);

// Drives.
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

struct DriveInfo {
    char letter = 0; // 'A' to 'Z'
    std::string folder; // host folder that stands for the drive's root
    std::string label; // volume label
    UINT type = DRIVE_FIXED;
};

// Sets (or replaces) one drive; the letter's case does not matter.
bool SetDrive(char letter, const char* folder, const char* label, UINT type);
void RemoveDrive(char letter);
void ClearDrives();
bool GetDrive(char letter, DriveInfo* info);

// Bit n set for each drive letter 'A' + n in the table.
DWORD GetLogicalDrives();
// The type of the drive named by a root such as "E:\"; DRIVE_NO_ROOT_DIR for none.
UINT GetDriveTypeA(LPCSTR root);
// The volume label of the drive named by `root`. FALSE when the drive is not in
// the table, its folder is missing (no disc) or the name buffer is too small.
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
    DWORD* maxComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName, DWORD fileSystemNameSize);
