// The credits ("Credits" of the module factory): the localised credits text
// rises over a full-screen picture between two fade sprites, while a short
// movie plays in a window of the screen and starts again each time it ends. A
// mouse button, Escape or the text's end closes the credits and starts the menus.
#pragma once

#include "core/ScriptObject.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "video/VideoItem.h"

#include <cstdint>
#include <vector>

// The rising text: a text item laid out once at its whole height, drawn 400
// pixels lower than its offset, which falls by 25 pixels per second of game time.
class CCreditsScroll : public CItem {
public:
    static constexpr int32_t kStartOffset = 400;
    static constexpr float kPixelsPerMs = -0.025f;
    static constexpr uint32_t kShadowColour = 0xFF102080;

    CCreditsScroll();

    // Lays the text out centred in `width` of the screen, measures its height and
    // makes the text item at that height; hides the cursor. False when the item
    // or the text item cannot be made.
    bool Create(const char* name, const char* text, uint8_t font, float x, float y, float width, float height,
        uint32_t colour);
    void Update(uint32_t time) override;
    void Draw() override;
    // The text drawn on the rows above `row` alone: what it would draw from that row
    // down is left as it was.
    void DrawAbove(int32_t row);
    // A mouse button down this frame (the core's latch: not one held since before
    // the credits opened) or Escape down but for a press held since the text was
    // made, or the whole text gone past the top.
    bool IsFinished() const;

    float GetOffset() const { return m_offset; }
    int32_t GetTextHeight() const { return m_textHeight; }
    CTxtItem& GetText() { return m_text; }

private:
    uint32_t m_colour = 0xFFFFFFFF;
    CTxtItem m_text;
    uint8_t m_font = 0;
    float m_offset = 0.0f;
    int32_t m_textHeight = 0;
    int64_t m_lastTime = -1;
    int64_t m_elapsedTime = 0;
    // Escape was down when the text was made and has not been let go since.
    bool m_escapeHeldOver = false;
};

class CWidget;

class CPuzzleCredits : public CScriptObject {
public:
    // The credits text's string id.
    static constexpr uint32_t kTextId = 4876;

    CPuzzleCredits() = default;
    // Close: the core deletes an ended module without closing it.
    ~CPuzzleCredits() override;

    // The script, the module's sound manager, the scroll, the fades, the
    // background and the movie (not yet playing); false when one cannot be made.
    bool Start() override;
    // Restores the cursor and the current interface's drawing (the widgets that were
    // off before the credits stay off), destroys the items
    // and frees the sound manager; once.
    void Close() override;
    // The movie started again after it ended, the movie and the text on, and at
    // the text's end the credits stop and the menus start.
    void Update(uint32_t time) override;
    // Background, text, the top and bottom two rows black, the fades, the movie.
    // The text shows above the lower fade's bottom edge only: below it, in the gap
    // over the movie's window and beside it, the background stays as it is.
    void Draw() override;
    // The background and the fades go with the display and come back after it.
    void Release() override;
    void Refresh() override;

    // The fades' places; the current interface is not drawn while the credits run.
    void CreditsInit();

    CCreditsScroll& GetScroll() { return m_scroll; }
    CVideoItem& GetMovie() { return m_movie; }
    // The movie failed to open or to draw a frame: it is not made again.
    bool IsMovieBroken() const { return m_movieBroken; }
    // How many times the movie was made (tests).
    int32_t GetMovieStarts() const { return m_movieStarts; }

    // The module factory's maker of the row.
    static CScriptObject* Make(const char* interfaceScript);

private:
    bool CreateMovie();
    bool CreatePictures();
    void SetRootActive(bool active);

    CCreditsScroll m_scroll;
    CJpegItem m_background;
    CSprItem m_fadeUp;
    CSprItem m_fadeDown;
    CVideoItem m_movie;
    bool m_cursorShown = true;
    bool m_started = false;
    bool m_closed = false;
    // The movie made last was asked to play; it drew a frame.
    bool m_movieAsked = false;
    bool m_moviePlayed = false;
    bool m_movieBroken = false;
    int32_t m_movieStarts = 0;
    bool m_ending = false;
    // The root that the credits turned off, and the widgets under it that were off
    // already (compared by address only, to stay off when the root comes back on).
    CWidget* m_hiddenRoot = nullptr;
    std::vector<CWidget*> m_offBefore;
};
