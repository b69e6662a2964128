// morvane_dbtool: the scene databases (".db") for the game's authors.
//   morvane_dbtool dump <file> [--codepage N]      the scene as text, in UTF-8 from
//                                                   the code page of its texts (1252)
//   morvane_dbtool upgrade <in> <out> [--flatten]  the scene upgraded and written in
//                                                   version 11, whole or not at all
// A file that is missing or that the reader refuses gives a line on stderr and
// the exit status 1; so does a wrong command line (with the usage). The engine's
// own lines (a mesh that cannot be converted, a hierarchy that loops) go to
// stderr as they come, and any error among them makes the exit status 1; an
// upgrade that met one writes nothing.
#include "log/Log.h"
#include "os/codepage.h"
#include "os/debugout.h"
#include "scene3d/DbScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The engine's lines, said on stderr; whether one of them was an error.
bool g_errorSaid = false;

void SayLine(const char* text)
{
    if (std::strncmp(text, "Erreur", 6) == 0)
        g_errorSaid = true;
    std::fputs(OsAnsiToUtf8(text).c_str(), stderr);
    std::fflush(stderr);
}

int Usage()
{
    std::fputs("usage: morvane_dbtool dump <file> [--codepage N]\n"
               "       morvane_dbtool upgrade <in> <out> [--flatten]\n",
        stderr);
    return 1;
}

bool LoadScene(const char* path, CDbScene& scene)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "morvane_dbtool: %s: cannot open the file\n", path);
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!scene.Load(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "morvane_dbtool: %s: Load, invalid .db file (%s)\n", path, scene.error.c_str());
        return false;
    }
    return true;
}

int Dump(const char* path, UINT codePage)
{
    CDbScene scene;
    if (!LoadScene(path, scene))
        return 1;
    std::ostringstream text;
    text << scene;
    const std::string utf8 = OsAnsiToUtf8(text.str(), codePage);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return std::fflush(stdout) == 0 && !g_errorSaid ? 0 : 1;
}

int Upgrade(const char* in, const char* out, bool flatten)
{
    CDbScene scene;
    if (!LoadScene(in, scene))
        return 1;
    scene.Upgrade(flatten ? DB_UPGRADE_FLATTEN : 0);
    if (g_errorSaid) {
        std::fprintf(stderr, "morvane_dbtool: %s: not upgraded whole; %s not written\n", in, out);
        return 1;
    }
    if (!scene.Save(out)) {
        std::fprintf(stderr, "morvane_dbtool: %s: cannot write the file\n", out);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The engine's log, to stderr only (no file).
    OsSetDebugSink(SayLine);
    SetLogSwitch(true);
    std::vector<const char*> args;
    UINT codePage = 1252;
    bool flatten = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--flatten") == 0) {
            flatten = true;
        } else if (std::strcmp(argv[i], "--codepage") == 0 && i + 1 < argc) {
            codePage = UINT(std::strtoul(argv[++i], nullptr, 10));
            if (!OsSetCodePage(codePage)) {
                std::fprintf(stderr, "morvane_dbtool: code page %s unknown\n", argv[i]);
                return 1;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() == 2 && std::strcmp(args[0], "dump") == 0)
        return Dump(args[1], codePage);
    if (args.size() == 3 && std::strcmp(args[0], "upgrade") == 0)
        return Upgrade(args[1], args[2], flatten);
    return Usage();
}
