// Host files by their host paths (as os/fs.h resolves Windows names to): what a path names,
// and files made with a name no other file has.
#pragma once

#include <string>

// What a path names, following links: nothing, a regular file, or something else (a folder,
// a device, a pipe).
enum class OsPathKind { Missing, RegularFile, Other };
OsPathKind OsKindOfPath(const char* hostPath);

// Makes a new empty file in the current folder, named `prefix` and six characters no other
// file there has, and gives its name. False, with errno set, when it cannot be made.
bool OsCreateUniqueFile(const char* prefix, std::string& name);
