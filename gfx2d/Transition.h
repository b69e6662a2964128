// Screen transitions: the picture on screen when a transition starts is mixed,
// frame by frame over a duration of game time, into what is drawn afterwards.
// CTransition fades the old picture out over the live new frames,
// CCrossFadeTransition cross-fades two frozen pictures (the old one and the
// first new frame), CFader fades the old picture to black and can tell a
// script when it is black.
#pragma once

#include "platform/DirectDrawSurface.h"

#include <cstdint>
#include <vector>

// The record SetParams reads: the duration, then (the fader) the script to notify.
struct STransitionParams {
    uint32_t duration;
    int32_t script;
};

class CTransitionBase {
public:
    virtual ~CTransitionBase() = default;
    virtual void Start() = 0;
    virtual void Finish() = 0;
    // Game time in milliseconds.
    virtual void Update(int32_t time) = 0;
    // True when the transition has ended.
    virtual bool Draw() = 0;
    virtual void SetRunning(uint8_t running) = 0;
    virtual void SetParams(const void* params) = 0;
    virtual void ReleaseSurfaces() = 0;
    virtual void CreateSurfaces() = 0;
};

class CTransition : public CTransitionBase {
public:
    // The pictures are made at once (screen size and format, system memory).
    CTransition();

    void Start() override;
    void Finish() override;
    void Update(int32_t time) override;
    bool Draw() override;
    void SetRunning(uint8_t running) override { m_running = running; }
    void SetParams(const void* params) override;
    void ReleaseSurfaces() override;
    void CreateSurfaces() override;
    // Takes the frame drawn now as the new picture.
    virtual void CaptureTarget();
    // Takes the frame on screen as the old picture.
    virtual void CaptureSource();

    int32_t m_duration = 1000;
    float m_progress = 0.0f;
    int32_t m_startTime = -1;
    uint8_t m_done = 1;
    uint8_t m_running = 1;
    // Whether a display rebuild keeps the pictures' pixels while the transition is
    // under way (below); whoever holds a transition that nothing runs any more
    // clears it, so that the rebuild copies nothing.
    bool m_keptOverRebuild = true;
    CDirectDrawSurface m_old;
    CDirectDrawSurface m_new;

    // A picture's pixels kept over a display rebuild, with its size and format.
    struct SKeptPicture {
        uint32_t width = 0, height = 0;
        CPixelFormat format;
        std::vector<uint8_t> pixels;
    };

    // Blends source into destination with the weight (destination += (source -
    // destination) x weight / 256), each picture with its own pitch, by the screen
    // format's green width; false when nothing can be blended. The menus' fade uses it too.
    static bool Blend(CDirectDrawSurface& source, CDirectDrawSurface& destination, uint32_t weight);
    // trunc(progress x 255), the progress held within 0 to 1.
    static uint32_t Weight(float progress);

protected:
    // A picture of the screen's size and format, cleared to black.
    static void MakePicture(CDirectDrawSurface& picture);
    // Releases a picture, its pixels kept while the transition is under way (not
    // done) and kept over a rebuild at all; MakePicture again, then the kept pixels put back when the screen's
    // size and format are still theirs (a transition cut by a display rebuild goes
    // on between the same pictures), black otherwise. Either is done once when
    // asked twice over.
    void ReleasePicture(CDirectDrawSurface& picture, SKeptPicture& kept) const;
    static void RemakePicture(CDirectDrawSurface& picture, SKeptPicture& kept);
    SKeptPicture m_keptOld;
    SKeptPicture m_keptNew;
    static CDirectDrawSurface* BackBuffer();
};

class CCrossFadeTransition : public CTransition {
public:
    CCrossFadeTransition();
    void Start() override;
    bool Draw() override;
    void ReleaseSurfaces() override;
    void CreateSurfaces() override;
    void CaptureSource() override;

    uint32_t m_captures = 0;
    CDirectDrawSurface m_saved;
    SKeptPicture m_keptSaved;
};

class CFader : public CTransition {
public:
    bool Draw() override;
    void SetParams(const void* params) override;
    // Black.
    void CaptureTarget() override;

    int32_t m_script = -1;
};
