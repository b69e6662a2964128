// Test data: LZSS streams and RerAdiv archives (".bf").
//
// The engine never writes archives; tests lay them out here from a readable
// description: a list of files with Windows-style paths ("Scp\Global.scp"),
// each stored as it is or compressed with the engine's own LZSS writer.
#pragma once

#include "files/Lzss.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text);

// An LZSS stream of `data`, written through CLzss with the writes split at the
// given sizes (the rest in one last write). Data under 17 bytes in the first
// write comes out stored.
Bytes LzssCompress(const Bytes& data, const std::vector<size_t>& splits = {});

// A source for reading a stream with CLzss: hands out consecutive pieces of
// `data` (zeros past its end); the restart callback counts the restarts.
struct LzssSource {
    Bytes data;
    size_t offset = 0;
    int restarts = 0;
    Bytes piece;

    static BYTE* Next(LONG count, void* context);
    static BYTE* Restart(LONG position, void* context);
};

// Bytes that repeat and vary like game data (text, tables, image rows), for
// round trips and benchmarks.
Bytes SampleData(size_t size, uint32_t seed = 1);

struct ArchiveEntry {
    std::string path; // folders separated by backslash; a folder entry ends with "\"
    Bytes data;
    bool compressed = false;
};

class ArchiveWriter {
public:
    void AddFile(const std::string& path, const Bytes& data, bool compressed = false);
    void AddFile(const std::string& path, const std::string& text, bool compressed = false);
    void AddFolder(const std::string& path);
    // Every file under a host folder, with its relative path.
    bool AddHostFolder(const std::string& hostFolder, bool compressed = false);

    // Layout choices, for tests of odd archives.
    std::string magic = std::string("DaviDO - 2.02.0") + char(0x1A);
    bool directoryFirst = false; // directory before the data (else after it)
    uint32_t dataGap = 0; // bytes between the header and the first data

    Bytes Build() const;
    bool WriteTo(const std::string& hostPath) const;

    // Where Build put each file: the offset of its data from the data base.
    struct Placed {
        std::string path;
        uint32_t offset;
        uint32_t storedSize;
    };
    const std::vector<Placed>& Placement() const { return m_placed; }

private:
    std::vector<ArchiveEntry> m_entries;
    mutable std::vector<Placed> m_placed;
};

bool WriteHostFile(const std::string& hostPath, const Bytes& data);
bool WriteHostFile(const std::string& hostPath, const std::string& text);
Bytes ReadHostFile(const std::string& hostPath);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    // Path() + "/" + relative (slashes), with the folders made.
    std::string Make(const std::string& relative) const;

private:
    std::string m_path;
};

} // namespace kit
