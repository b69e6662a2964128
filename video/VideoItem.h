// CVideoItem: the item that shows one movie in a rectangle of the screen, at
// the movie's own size (or enlarged from 640 to the screen's width), with the
// subtitle of the movie's time in a text item, and that tells when the movie
// has ended. The core plays its full-screen videos through CFullScreenVideo;
// screens hold a CVideoItem of their own.
#pragma once

#include "core/Item.h"
#include "core/Neighbours.h"

#include <cstdint>
#include <memory>
#include <string>

class CMovie;
class CSubtitles;
class CTxtItem;

// Item states.
enum : int8_t {
    VIDEO_STOPPED = 0,
    VIDEO_PLAYING = 1,
    VIDEO_ENDED = 2, // also: no movie
    VIDEO_NEW = 3,
};

class CVideoItem : public CItem {
public:
    // Makes the item's movies (a ZAR movie unless a test says otherwise; null
    // puts the ZAR movie back).
    using MovieFactory = CMovie* (*)();
    static void SetMovieFactory(MovieFactory factory);

    CVideoItem();
    // Destroys the movie and reseeds the runtime's random numbers with the time.
    ~CVideoItem() override;

    void Destroy() override;
    void Draw() override;
    // Then waits for the movie's next frame.
    void Update(uint32_t time) override;

    // x, y: screen fractions, -1 centres; width, height: the size asked for in
    // pixels (checked, and a 640-wide movie asked wider than 640 on a wider
    // screen is enlarged to the screen's width). The item takes the movie's
    // size. A movie file that is not found leaves the item without a movie
    // (Play then ends it); one that cannot be read fails Create with a log line.
    bool Create(const char* name, const void* reference, const char* file, float x, float y, float width,
        float height, bool subtitles = false, bool fillBorders = true);
    int8_t GetState() const { return m_state; }
    bool Play();
    bool Stop();
    // Subtitles from `file` into a text item in `font`; from `reader` when
    // given (the caller keeps it), else a SubRip reader of the item's own.
    bool LoadSubtitles(const char* file, uint8_t font, CSubtitles* reader = nullptr);
    void ReleaseSubtitles();

    CMovie* GetMovie() { return m_movie.get(); }
    CTxtItem* GetSubtitleItem() { return m_subtitleItem.get(); }

private:
    std::unique_ptr<CMovie> m_movie;
    std::string m_file;
    const void* m_reference = nullptr;
    CSubtitles* m_subtitles = nullptr;
    bool m_ownsSubtitles = false;
    std::unique_ptr<CTxtItem> m_subtitleItem;
    int8_t m_state = VIDEO_NEW;
    bool m_subtitlesOn = false;
    bool m_fillBorders = true;
};

// The core's full-screen video: a video item as the core's frame drives it.
class CFullScreenVideo : public CCoreVideoItem {
public:
    bool Create(const char* name, HWND window, const char* file, float x, float y, float width, float height,
        bool subtitles, bool fillBorders) override
    {
        return m_item.Create(name, window, file, x, y, width, height, subtitles, fillBorders);
    }
    int8_t GetState() override { return m_item.GetState(); }
    bool Play() override { return m_item.Play(); }
    void Stop() override { m_item.Stop(); }
    void Update(int32_t time) override { m_item.Update(uint32_t(time)); }
    void Draw() override { m_item.Draw(); }
    bool LoadSubtitles(const char* file, int font) override { return m_item.LoadSubtitles(file, uint8_t(font)); }
    void SetScriptHandle(uint32_t handle) override { m_item.SetScriptHandle(handle); }
    uint32_t GetScriptHandle() const override { return m_item.GetScriptHandle(); }

    CVideoItem& Item() { return m_item; }

private:
    CVideoItem m_item;
};
