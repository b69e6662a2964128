// Archive mount, open, read and seek over arbitrary bytes.
#include "files/BigFileBuf.h"
#include "files/Davido.h"
#include "log/Log.h"
#include "os/msgbox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The process id keeps fuzzers running side by side from overwriting each other's archive.
std::string TempPath()
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/morvane-fuzz-" + std::to_string(getpid()) + ".bf";
}

// Gathers file paths depth first. The depth limit bounds recursion, and the name limit ends the
// walk once 65 names are held.
void Collect(CBigFileManager& bf, const std::string& prefix, int depth, std::vector<std::string>& names)
{
    BigFileFindRecord r;
    if (depth > 8 || names.size() > 64 || !bf.FindFirst(&r))
        return;
    do {
        std::string name = prefix + r.entry->name;
        if (r.info) {
            // An entry with info is taken as a file. For a folder, PopDir runs even if EnterFolder
            // failed, so each successful PushDir is undone.
            names.push_back(name);
        } else if ((r.entry->flags & BIGFILE_FLAG_FOLDER) && bf.PushDir()) {
            if (bf.EnterFolder(r.entry->name.c_str()))
                Collect(bf, name + "\\", depth + 1, names);
            bf.PopDir();
        }
    } while (names.size() <= 64 && bf.FindNext(&r));
}

void Exercise(CBigFileManager& bf, const std::string& name, int mode, uint8_t knob)
{
    int h = 0;
    if (!bf.OpenFile(name.c_str(), &h, mode))
        return;
    // Between 1 and 3316 bytes, as knob runs from 0 to 255, so the buffer is never empty.
    std::vector<uint8_t> buf(1 + knob * 13);
    DWORD got = 0;
    for (int i = 0; i < 64; ++i) {
        if (!bf.ReadFile(h, buf.data(), DWORD(buf.size()), &got) || got < buf.size())
            break;
    }
    // Results are ignored from here on: the calls run in sequence whatever the earlier ones
    // returned.
    bf.Seek(h, knob, 2);
    bf.ReadFile(h, buf.data(), DWORD(buf.size()), &got);
    bf.Seek(h, 0, 0);
    bf.ReadFile(h, buf.data(), DWORD(std::min<size_t>(7, buf.size())), &got);
    bf.Seek(h, -3, 1);
    bf.Tell(h);
    bf.Eof(h);
    bf.GetFileSize(h);
    bf.CloseFile(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path = TempPath();
    static bool quiet = [] {
        SetMessageBoxSink([](const char*) {});
        // Registered after path was constructed, so it runs before path is destroyed at exit.
        atexit([] { unlink(path.c_str()); });
        return true;
    }();
    (void)quiet;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    // A new manager for each input, so no mount or handle carries over.
    CBigFileManager bf(256);
    if (!bf.Init(DAVIDO_VERSION) || !bf.Mount(path.c_str(), 0))
        return 0;
    std::vector<std::string> names;
    Collect(bf, "", 0, names);
    // The last input byte sets both the read size and the seek offsets, so the fuzzer can vary
    // them.
    uint8_t knob = size ? data[size - 1] : 0;
    for (const std::string& name : names) {
        Exercise(bf, name, DAVIDO_MODE_BINARY, knob);
        Exercise(bf, name, DAVIDO_MODE_TEXT, knob);
    }
    if (!names.empty()) {
        CBigFileStream s(&bf);
        if (s.open(names[0].c_str(), std::ios::in | std::ios::binary)) {
            char c[64];
            s.peek();
            s.read(c, sizeof c);
            // A short entry leaves the stream in a failed state, in which seekg would do nothing.
            s.clear();
            s.seekg(knob, std::ios::end);
            s.get();
        }
    }
    return 0;
}
