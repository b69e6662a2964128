#include "platform/InputScript.h"

#include "log/Log.h"
#include "os/dsstandin.h"
#include "platform/Input.h"
#include "platform/Keys.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

const char* const kButtons[] = { "left", "right", "middle", "fourth" };

// A whole number from 0 to INT32_MAX written in decimal, nothing else.
bool ReadCount(const std::string& word, long* value)
{
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    long v = strtol(word.c_str(), nullptr, 10);
    if (errno != 0 || v > INT32_MAX)
        return false;
    *value = v;
    return true;
}

// The motion, in mouse units, that moves the cursor by `pixels` at `sensitivity`.
int32_t MotionFor(int32_t pixels, float sensitivity)
{
    if (sensitivity == 0.0f || !std::isfinite(sensitivity))
        return pixels;
    return int32_t(std::lround(double(pixels) / double(sensitivity)));
}

} // namespace

bool CInputScript::Parse(const std::string& text, std::string* error)
{
    std::vector<SEvent> events;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        m_events.clear();
        m_next = 0;
        if (error)
            *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words((std::istream_iterator<std::string>(in)), std::istream_iterator<std::string>());
        if (words.empty())
            continue;
        SEvent event;
        event.line = number;
        long frame;
        if (!ReadCount(words[0], &frame))
            return fail("\"" + words[0] + "\" is not a frame number");
        event.frame = unsigned(frame);
        if (!events.empty() && event.frame < events.back().frame)
            return fail("frame " + words[0] + " comes before frame " + std::to_string(events.back().frame)
                + " of line " + std::to_string(events.back().line));
        if (words.size() < 2)
            return fail("no event after the frame (move, down, up, keydown, keyup, focusout, focusin, close or note)");
        const std::string& what = words[1];
        size_t expected = 3;
        if (what == "move") {
            expected = 4;
            long x, y;
            if (words.size() != 4 || !ReadCount(words[2], &x) || !ReadCount(words[3], &y))
                return fail("move takes two whole numbers, x and y in screen pixels");
            event.kind = SEvent::Kind::Move;
            event.x = int32_t(x);
            event.y = int32_t(y);
        } else if (what == "down" || what == "up") {
            if (words.size() < 3)
                return fail(what + " takes a mouse button: left, right, middle or fourth");
            event.kind = SEvent::Kind::Button;
            event.down = what == "down";
            size_t button = 0;
            while (button < 4 && words[2] != kButtons[button])
                ++button;
            if (button == 4)
                return fail("unknown mouse button \"" + words[2] + "\" (left, right, middle or fourth)");
            event.code = uint32_t(button);
        } else if (what == "keydown" || what == "keyup") {
            if (words.size() < 3)
                return fail(what + " takes a key name");
            event.kind = SEvent::Kind::Key;
            event.down = what == "keydown";
            auto key = g_KeyIds.find(words[2]);
            if (key == g_KeyIds.end() || key->second >= KEY_ID_COUNT)
                return fail("unknown key name \"" + words[2] + "\"");
            event.code = g_DirectInputKeyTable[key->second];
        } else if (what == "focusout" || what == "focusin") {
            expected = 2;
            event.kind = SEvent::Kind::Focus;
            event.down = what == "focusin";
        } else if (what == "close") {
            expected = 2;
            event.kind = SEvent::Kind::Close;
        } else if (what == "note") {
            if (words.size() < 3)
                return fail("note takes a text");
            event.kind = SEvent::Kind::Note;
            for (size_t i = 2; i < words.size(); ++i)
                event.note += (i > 2 ? " " : "") + words[i];
            expected = words.size();
        } else {
            return fail("unknown event \"" + what + "\" (move, down, up, keydown, keyup, focusout, focusin, close or note)");
        }
        if (words.size() != expected)
            return fail("\"" + words[expected] + "\" after the event");
        const bool away = !events.empty() && events.back().kind == SEvent::Kind::Focus && !events.back().down;
        const bool back = event.kind == SEvent::Kind::Focus && event.down;
        if (away && !back)
            return fail("focusout without its focusin (at the same frame) after it");
        if (back && !away)
            return fail("focusin without a focusout before it");
        if (back && event.frame != events.back().frame)
            return fail("focusin at another frame than its focusout: no frame runs while the window is away");
        events.push_back(event);
    }
    if (!events.empty() && events.back().kind == SEvent::Kind::Focus && !events.back().down) {
        number = events.back().line;
        return fail("focusout without its focusin (at the same frame) after it");
    }
    m_events = std::move(events);
    m_next = 0;
    return true;
}

bool CInputScript::Load(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = strerror(errno);
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        if (error)
            *error = "cannot be read";
        return false;
    }
    return Parse(text, error);
}

void CInputScript::Feed(unsigned presented)
{
    Sink sink = m_sink ? m_sink : OsInjectEvent;
    int32_t cursorX = g_CursorX;
    int32_t cursorY = g_CursorY;
    while (m_next < m_events.size() && m_events[m_next].frame <= presented) {
        const SEvent& e = m_events[m_next++];
        OsEvent event { OsEventType::Exposed };
        switch (e.kind) {
        case SEvent::Kind::Move:
            event.type = OsEventType::MouseMove;
            event.dx = MotionFor(e.x - cursorX, g_MouseSensitivityX);
            event.dy = MotionFor(e.y - cursorY, g_MouseSensitivityY);
            event.x = e.x;
            event.y = e.y;
            cursorX = e.x;
            cursorY = e.y;
            break;
        case SEvent::Kind::Button:
            event.type = OsEventType::MouseButton;
            event.code = e.code;
            event.down = e.down;
            event.x = cursorX;
            event.y = cursorY;
            break;
        case SEvent::Kind::Key:
            event.type = e.down ? OsEventType::KeyDown : OsEventType::KeyUp;
            event.code = e.code;
            break;
        case SEvent::Kind::Focus:
            event.type = e.down ? OsEventType::FocusGained : OsEventType::FocusLost;
            break;
        case SEvent::Kind::Close:
            event.type = OsEventType::Close;
            break;
        case SEvent::Kind::Note:
            // Where the mix is recorded: the sample of the recording this frame's sound starts at.
            if (const long long recorded = dsstandin::RecordedFrames(); recorded >= 0)
                Log("input: %s (frame %u, sample %lld of the recorded sound)", e.note.c_str(), presented, recorded);
            else
                Log("input: %s (frame %u)", e.note.c_str(), presented);
            continue;
        }
        sink(event);
    }
}
