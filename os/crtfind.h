// The C runtime's folder search (_findfirst, _findnext, _findclose) over the
// Windows one of os/fileops.h: one listing per search, the names in the order
// FindFirstFileA gives them ("." and ".." first, then by name). Failures answer
// -1 and leave the C runtime's error number in errno: ENOENT (2) when nothing
// matches or the folder does not exist, EINVAL (22) for a pattern that
// cannot name anything (empty, ending in a separator, wildcards before the last
// part, characters no Windows name holds) and for a handle that is not a search.
#pragma once

#include "os/wintypes.h"

#include <cstdint>

constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_SUBDIR = 0x10;

struct _finddata_t {
    unsigned attrib;
    int64_t time_create; // seconds since 1 January 1970
    int64_t time_access;
    int64_t time_write;
    uint32_t size; // the low 32 bits of the length
    char name[MAX_PATH];
};

// The first entry that `pattern` names (its last part may hold '*' and '?'; "*.*"
// matches every name, with a dot or without); a search handle, or -1.
intptr_t _findfirst(const char* pattern, _finddata_t* data);
// The search's next entry: 0, or -1 with ENOENT after the last one.
int _findnext(intptr_t handle, _finddata_t* data);
// Ends the search: 0, or -1 with EINVAL for a handle that is not one.
int _findclose(intptr_t handle);
