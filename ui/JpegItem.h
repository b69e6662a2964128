// The JPEG item: one JPEG image, typically a screen's background, decoded once
// and converted to the screen's format, blitted every frame and scaled from
// the interface's viewport to the display. It can tell its script "Focus" (the
// cursor came over it, once in the item's life) and "Clic" (every update while
// the left button is down over it).
#pragma once

#include "core/Item.h"
#include "platform/DirectDrawSurface.h"

#include <cstdint>
#include <string>

class CDirectDrawWindow;

class CJpegItem : public CItem {
public:
    CJpegItem();
    ~CJpegItem() override;

    // The item takes the image's own size: width and height are not used, nor
    // is the window. False (with a log line) when the image cannot be read.
    bool Create(const char* name, const char* file, CDirectDrawWindow* window, float x, float y, float width,
        float height);
    bool Create(const char* name, const char* file, CDirectDrawWindow* window, float x, float y);
    // Decodes the file into the image surface; a missing or unreadable file, or
    // an image of a size not accepted, leaves a checkerboard (false).
    bool LoadImage(const char* file);

    void Destroy() override;
    void Draw() override;
    void Update(uint32_t time) override;
    // The image is made again from the file in the display's new format.
    void Release() override;
    void Refresh() override;

    bool IsLoaded() const { return m_loaded; }
    bool IsFullScreen() const { return m_fullScreen; }
    uint32_t GetImageWidth() const { return m_imageWidth; }
    const std::string& GetFileName() const { return m_fileName; }
    CDirectDrawSurface& GetImage() { return m_image; }
    // The display rectangle of the last draw that blitted through a rectangle
    // (whole-surface blits leave it).
    const CScreenRect& GetLastRect() const { return m_lastRect; }

private:
    void TakeDisplaySize();

    CDirectDrawSurface m_image;
    bool m_fullScreen = false;
    bool m_loaded = false;
    bool m_hoveredOnce = false;
    std::string m_fileName;
    float m_savedX = 0.0f;
    float m_savedY = 0.0f;
    uint32_t m_imageWidth = 0;
    uint32_t m_imageHeight = 0;
    CScreenRect m_lastRect { 0, 0, -1, -1 };
};
