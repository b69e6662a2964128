// Scripted input: a small text file of timed input events that the program
// hands to the window's event queue, as the display would hand real input, so
// that nothing below the window knows the difference. It replays a session for
// the end-to-end tests, or for a person reproducing a fault.
//
// One event a line, "<frame> <what> [arguments]"; blank lines and what follows
// a '#' are ignored; frames never go back:
//   12 move 320 240      the game cursor goes to (320, 240), in screen pixels
//   14 down left         a mouse button goes down: left, right, middle or fourth
//   15 up left           ... and up
//   40 keydown escape    a key goes down, by its key name (platform/Keys.h)
//   41 keyup escape      ... and up
//   50 focusout          another application takes the foreground (the window is lost)
//   50 focusin           ... and gives it back
//   60 close             the window's close button is pressed
//   70 note errand 3     the rest of the line written into the engine log ("input: errand 3
//                        (frame 70)"), so that a reader of the log sees where the replay stood;
//                        where the mix is recorded, with the sample of the recording this
//                        frame's sound starts at ("(frame 70, sample 61740 of the recorded sound)")
// No frame is presented while the window is away, so a focusout is followed by
// its focusin at the same frame.
// An event of frame N is handed on once N frames have been presented (0: at
// the first frame).
#pragma once

#include "os/window.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CInputScript {
public:
    struct SEvent {
        unsigned frame = 0;
        enum class Kind { Move, Button, Key, Focus, Close, Note } kind = Kind::Move;
        int32_t x = 0, y = 0; // Move
        uint32_t code = 0; // Button: 0 left .. 3 fourth; Key: DirectInput key code
        bool down = false; // Button, Key; Focus: true gained, false lost
        int line = 0;
        std::string note; // Note
    };
    using Sink = void (*)(const OsEvent& event);

    // Reads the events of `text`; on a bad line, false with "line N: what is wrong"
    // in `error`, and no event is kept.
    bool Parse(const std::string& text, std::string* error);
    // Parse of the file at `path`; an unreadable file is said in `error` too.
    bool Load(const std::string& path, std::string* error);

    // Hands on every event due once `presented` frames have been presented.
    // A move becomes the mouse motion that takes the game cursor from where it
    // is (or from where the last move of the same call put it) to the point.
    void Feed(unsigned presented);

    const std::vector<SEvent>& Events() const { return m_events; }
    size_t Pending() const { return m_events.size() - m_next; }
    // The frame of the last event, 0 for none.
    unsigned LastFrame() const { return m_events.empty() ? 0 : m_events.back().frame; }
    // Where the events go: OsInjectEvent unless a test sets another sink.
    void SetSink(Sink sink) { m_sink = sink; }

private:
    std::vector<SEvent> m_events;
    size_t m_next = 0;
    Sink m_sink = nullptr;
};
