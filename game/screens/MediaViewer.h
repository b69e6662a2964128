// The bonus galleries ("BonusDesigns" ... "BonusMusics" of the module factory):
// one screen whose interface script fills it with media (AddMedia,
// SetBackground, FixScreenMode, SetScreenMode). The media show as a grid of nine
// thumbnails a page with page buttons, or one at a time over the whole screen: a
// picture, a movie (subtitled when the player has subtitles on) or a piece of
// music with its picture.
#pragma once

#include "core/Interface.h"
#include "game/screens/ScreenSwap.h"
#include "video/VideoItem.h"

#include <cstdint>
#include <string>
#include <vector>

enum : int32_t { MEDIA_PICTURE = 0, MEDIA_MOVIE = 1, MEDIA_MUSIC = 2 };

struct SMedia {
    int32_t type = MEDIA_PICTURE;
    std::string file;
    std::string thumbnail;
    int32_t caption = -1;
};

class CMediaViewerInterface : public CInterface {
public:
    // A screen over the game: the game's dialogue lines go to the game's interface.
    bool ShowsDialogue() const override { return false; }
    static constexpr uint32_t kPageSize = 9;
    // Cursor slots: the ordinary one, and over a thumbnail or the medium shown.
    static constexpr int32_t kCursor = 14;
    static constexpr int32_t kCursorOver = 9;

    CMediaViewerInterface();
    ~CMediaViewerInterface() override;

    // The view, the thumbnails, the page buttons and the exit, the gallery's own
    // sound manager, then the script's Initialize (its answer).
    bool Create(const char* scriptFile) override;
    // The gallery's sound manager, the movie and the cursor; the interface music
    // again when it is silent.
    void Close() override;
    // The page rebuilt when asked, the movie followed to its end (or a skip), the script's Update.
    void Update(uint32_t time) override;
    void Draw() override;
    // AddMedia, SetBackground, FixScreenMode, SetScreenMode (any letter case); null always.
    const char* SendCommand(const char* command, const char* argument) override;
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;
    // Escape: an open picture, movie or music's picture closes, back to the page of
    // thumbnails; over the page the gallery is left as its exit leaves it (the exit's
    // click told to the script, the screen stopped).
    bool TakeEscape() override;

    // The pictures behind the grid and behind one medium ("--": none). False when
    // the one of the current mode cannot be read.
    virtual bool SetBackground(const char* grid, const char* single);
    virtual void CreateButtons();
    virtual void CreateThumbnails();
    // The page of thumbnails, or the current medium.
    virtual void ShowMedia();
    // The page buttons shown as far as there is somewhere to go.
    virtual void UpdateButtons();
    // The background of the current mode, when the two differ.
    void RefreshBackground();

    const std::vector<SMedia>& GetMedia() const { return m_media; }
    bool IsGridMode() const { return m_gridMode; }
    bool IsFixedMode() const { return m_fixedMode; }
    bool IsMoviePlaying() const { return m_moviePlaying; }
    uint32_t GetPage() const { return m_page; }
    uint32_t GetCurrent() const { return m_current; }
    int32_t GetCursorSlot() const { return m_cursor; }
    CWidget* GetThumbnail(uint32_t i) const { return i < kPageSize ? m_thumbnails[i] : nullptr; }
    CWidget* GetView() const { return m_view; }
    CWidget* GetExit() const { return m_exit; }
    // "Start", "Previous", "Next", "End".
    CWidget* GetPageButton(uint32_t i) const { return i < 4 ? m_pageButtons[i] : nullptr; }
    CVideoItem& GetMovie() { return m_movie; }

private:
    // The root's picture for the current mode; false when it cannot be read.
    bool PutBackground();
    void PlayMusic(const std::string& file);
    void StopMovie();
    void ClearThumbnails();

    std::vector<SMedia> m_media;
    std::string m_gridBackground;
    std::string m_singleBackground;
    bool m_refreshPending = false;
    bool m_gridMode = true;
    bool m_fixedMode = false;
    uint32_t m_page = 0;
    uint32_t m_current = 0;
    CWidget* m_thumbnails[kPageSize] = {};
    CWidget* m_view = nullptr;
    CWidget* m_pageButtons[4] = {};
    CWidget* m_exit = nullptr;
    bool m_moviePlaying = false;
    CVideoItem m_movie;
    int32_t m_cursor = kCursor;
    bool m_closed = false;
    // The exit asked the core to stop the screen: a press on its widget or a click
    // on its button, whichever comes first, closes it once.
    bool m_leaving = false;
    void Leave();
};

class CMediaViewer : public CScreenModule {
public:
    // Null scripts: "scp\MediaViewer.scp" and "scp\MediaViewerInterface.scp".
    explicit CMediaViewer(const char* moduleScript = nullptr, const char* interfaceScript = nullptr);
    // Close: the core deletes an ended module without closing it.
    ~CMediaViewer() override;

    // The module's script, its interface made current, then the module script's Initialize.
    bool Start() override;
    // Deletes the interface and makes the previous one current again; once.
    void Close() override;
    void Update(uint32_t) override { }
    virtual bool CreateInterface();

    CMediaViewerInterface* GetInterface() const { return m_interface; }

    // The module factory's maker of the gallery rows.
    static CScriptObject* Make(const char* interfaceScript);

private:
    std::string m_moduleScript;
    std::string m_interfaceScript;
    CMediaViewerInterface* m_interface = nullptr;
};
