// Save files laid out by hand: the header, the thumbnail and the records, each
// field written as the file holds it (little-endian, texts as a u32 length and
// the bytes), so that tests can also write what a correct writer never would.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kit {

class SaveWriter {
public:
    SaveWriter& Bytes(const std::string& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    SaveWriter& U8(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    SaveWriter& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    SaveWriter& F32(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return U32(bits);
    }
    SaveWriter& Text(const std::string& text) { return U32(uint32_t(text.size())).Bytes(text); }

    // "SAV", version 1, the record count, the description and the date.
    SaveWriter& Header(uint32_t count, const std::string& description, const std::string& date = "07/03/2004 14:05:09")
    {
        return Bytes("SAV").U8(1).U32(count).Text(description).Text(date);
    }
    // The size and width x height pixels of one a8r8g8b8 value.
    SaveWriter& Thumbnail(uint32_t width, uint32_t height, uint32_t pixel = 0xFFFFFFFFu)
    {
        U32(width).U32(height);
        for (uint64_t i = 0; i < uint64_t(width) * height; ++i)
            U32(pixel);
        return *this;
    }
    SaveWriter& Number(const std::string& name, float value) { return U8(1).Text(name).F32(value); }
    SaveWriter& String(const std::string& name, const std::string& value) { return U8(2).Text(name).Text(value); }
    SaveWriter& Flag(const std::string& name, uint8_t value) { return U8(3).Text(name).U8(value); }
    SaveWriter& Item(const std::string& name) { return U8(4).Text(name); }
    // The four string records of the place a player's save names (four records):
    // the level file, the level, the decor and the scene.
    SaveWriter& Place(const std::string& file, const std::string& level, const std::string& decor,
        const std::string& scene)
    {
        return String("CurLevelFile", file).String("CurLevel", level).String("CurDecor", decor).String("CurScene", scene);
    }
    // The game's records: a spell and its state byte, a text for the puzzles, the journal.
    SaveWriter& Spell(const std::string& name, uint8_t state) { return U8(5).Text(name).U8(state); }
    SaveWriter& Puzzle(const std::string& text) { return U8(6).Text(text); }
    SaveWriter& Journal(const std::vector<int32_t>& ids, int32_t page, int32_t unlocked)
    {
        U8(7).U32(uint32_t(ids.size()));
        for (int32_t id : ids)
            U32(uint32_t(id));
        return U32(uint32_t(page)).U32(uint32_t(unlocked));
    }

    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace kit
