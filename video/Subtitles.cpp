/*
 * Reads a subtitle file into a list of timed texts and looks up the text for a given time. Load
 * takes the whole file into memory and calls the virtual ReadEntry until the data runs out, so a
 * subclass changes the format by overriding that one method. Find keeps a cursor into the list and
 * only moves it forward, which makes a lookup per frame cheap but needs entries in time order and
 * a Rewind when the movie starts again.
 */
#include "video/Subtitles.h"

#include "files/FileManager.h"
#include "files/ReaderFiles.h"
#include "log/Log.h"

#include <memory>
#include <new>
#include <sstream>

namespace {
// One line up to its line feed, without its last character (the carriage return) when not empty.
bool ReadLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    // A blank line arrives as a lone carriage return and becomes empty here, which is what ends an
    // entry's text in CSrtSubtitles.
    if (!line.empty())
        line.pop_back();
    return true;
}

// Hours, minutes, seconds and milliseconds, each followed by one separator character
// (none after the milliseconds).
float ReadTime(std::istream& in)
{
    float hours = 0, minutes = 0, seconds = 0, millis = 0;
    in >> hours;
    in.get();
    in >> minutes;
    in.get();
    in >> seconds;
    in.get();
    in >> millis;
    // 00:01:02,500 gives 0 + 60 + 2 + 0.5 = 62.5 seconds.
    return hours * 3600 + minutes * 60 + seconds + millis * 0.001f;
}
} // namespace

CSubtitles::~CSubtitles()
{
    Clear();
}

void CSubtitles::Clear()
{
    m_entries.clear();
    m_cursor = 0;
}

void CSubtitles::Rewind()
{
    m_cursor = 0;
}

bool CSubtitles::Load(const char* name)
{
    return Load(GetReaderFileManager(), name);
}

bool CSubtitles::Load(CFileManager* files, const char* name)
{
    Clear();
    int handle = -1;
    if (!files || !name || !files->Open(&handle, name, "rb"))
        return false;
    const DWORD size = files->GetFileSize(handle);
    // An empty file still gets one byte, and nothrow turns a failed allocation into a null that is
    // handled with the read errors.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size ? size : 1]);
    if (!buffer || files->Read(handle, buffer.get(), size) != size) {
        Log("Error reading Subtitle file");
        files->Close(handle);
        return false;
    }
    files->Close(handle);
    std::istringstream in(std::string(buffer.get(), size));
    buffer.reset();
    for (;;) {
        Entry entry;
        ReadEntry(in, entry.start, entry.end, entry.text);
        // Stored before the stream is tested, so a last entry that runs into the end of the file
        // is kept.
        m_entries.push_back(std::move(entry));
        if (in.fail())
            break;
        std::streamoff at = in.tellg();
        // The position is -1 once the end has been hit, for instance by a last line without a line
        // feed.
        if (at < 0 || uint64_t(at) >= size)
            break;
    }
    Rewind();
    return true;
}

const char* CSubtitles::Find(float time)
{
    if (m_cursor >= m_entries.size())
        return "";
    const Entry& e = m_entries[m_cursor];
    // Both bounds are exclusive: an entry from 1.5 to 4 shows at 2, but not at 1.5 or at 4.
    if (e.start < time && time < e.end)
        return e.text.c_str();
    // Passes over every entry that has ended, several at once after a jump ahead. An entry that
    // has not begun yet stays under the cursor.
    while (m_cursor < m_entries.size() && time > m_entries[m_cursor].end)
        ++m_cursor;
    return "";
}

void CSubtitles::ReadEntry(std::istream& in, float& start, float& end, std::string& text)
{
    // For {1.5}{4}Hello the single reads take the opening brace, then the closing and opening
    // pair, then the last closing brace, so that getline starts at the H.
    in.get();
    in >> start;
    in.get();
    in.get();
    in >> end;
    in.get();
    std::getline(in, text);
    for (char& c : text)
        if (c == '|')
            c = '\n';
}

CSrtSubtitles::~CSrtSubtitles() = default;

void CSrtSubtitles::ReadEntry(std::istream& in, float& start, float& end, std::string& text)
{
    std::string line;
    ReadLine(in, line); // the index
    start = ReadTime(in);
    in.ignore(5); // " --> "
    end = ReadTime(in);
    // Moves past the line end after the time, or the first text line would be read as empty.
    std::getline(in, line); // the rest of the time line
    ReadLine(in, text); // the first text line, even empty
    // Stops at the blank line between entries, which is consumed, so the next call starts at an
    // index line.
    while (ReadLine(in, line) && !line.empty())
        text += "\r\n" + line;
}
