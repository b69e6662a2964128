// The localised string table: texts and the names of their recorded voices,
// numbered by a 32-bit id, loaded from one string file per language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CFileManager;

class CStringManager {
public:
    struct Entry {
        uint32_t value = 0; // the record's fourth value
        uint32_t textLength = 0;
        uint32_t soundLength = 0;
        std::string sound;
        std::string text;
    };

    CStringManager() = default;
    virtual ~CStringManager() = default;

    // Reads a string file through the file manager; true when read.
    bool Load(const char* name);
    bool Load(CFileManager* files, const char* name);
    // The same from a file image in memory.
    bool LoadFromMemory(const void* bytes, size_t size);

    // The text of the id; "" for id 0 and for an id not in the table.
    const char* GetString(uint32_t id) const;
    // Copies the text and the sound name; false (outputs untouched) for an id not in the table.
    bool GetStringAndSound(uint32_t id, std::string& text, std::string& sound) const;
    bool HasSound(uint32_t id) const;
    void Clear() { m_entries.clear(); }

    uint32_t GetHeaderValue() const { return m_headerValue; }
    const std::map<uint32_t, Entry>& Entries() const { return m_entries; }

    static constexpr char kMagic[] = "STRv02.00.00";
    static constexpr size_t kMagicSize = 12;
    // The longest string taken; longer strings are cut.
    static constexpr size_t kMaxString = 65535;

private:
    const Entry* Find(uint32_t id) const;

    uint32_t m_headerValue = 0;
    std::map<uint32_t, Entry> m_entries;
};
