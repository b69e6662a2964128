// Host files by their host paths (as os/fs.h resolves Windows names to): what a path names,
// and files made with a name no other file has.
#pragma once

#include <string>

// What a path names, following links: nothing, a regular file, or something else (a folder,
// a device, a pipe).
enum class OsPathKind { Missing, RegularFile, Other };
OsPathKind OsKindOfPath(const char* hostPath);

// Opens a host path as open(2) does with `flags` (with O_CREAT the file is made
// readable and writable as the umask allows), without waiting: a pipe without a
// reader or writer, or a device, would hold a plain open. The descriptor, whose
// later reads and writes wait as usual, or -1 when the path cannot be opened or
// names anything but a regular file (then `notRegular` is set, when given).
int OsOpenRegularFile(const char* hostPath, int flags, bool* notRegular = nullptr);

// Makes a new empty file in the current folder, named `prefix` and six characters no other
// file there has, and gives its name. False, with errno set, when it cannot be made.
bool OsCreateUniqueFile(const char* prefix, std::string& name);
