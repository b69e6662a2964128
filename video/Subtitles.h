// Subtitles of a movie: a list of {start, end, text} read once from a text
// file, asked every drawn frame for the text of the movie's time (seconds).
//
// CSubtitles reads the brace layout, one entry a line: "{1.5}{4}Hello|world"
// (a bar is a line break). CSrtSubtitles reads the SubRip layout: an index
// line, a time line "00:01:02,500 --> 00:01:04,000", text lines up to an empty
// one, every line ending in CR LF.
#pragma once

#include <istream>
#include <string>
#include <vector>

class CFileManager;

class CSubtitles {
public:
    struct Entry {
        float start = 0.0f;
        float end = 0.0f;
        std::string text;
    };

    CSubtitles() = default;
    virtual ~CSubtitles();

    // Reads the whole file through the engine's file manager; false when it
    // cannot be opened or read whole (the list is then empty).
    bool Load(const char* name);
    bool Load(CFileManager* files, const char* name);
    // The text shown at `time`, never null, empty when none. The search moves
    // forward only; when it has to move, the text it reaches comes with the
    // next call.
    const char* Find(float time);
    void Rewind();
    void Clear();

    const std::vector<Entry>& Entries() const { return m_entries; }

    // Reads one entry from `in`, positioned at its first character.
    virtual void ReadEntry(std::istream& in, float& start, float& end, std::string& text);

private:
    std::vector<Entry> m_entries;
    size_t m_cursor = 0;
};

class CSrtSubtitles : public CSubtitles {
public:
    ~CSrtSubtitles() override;
    void ReadEntry(std::istream& in, float& start, float& end, std::string& text) override;
};
