// The TGA item: one TGA image, the core's screen mask ("Mask" at the top left
// corner) or an image a script places. The image is read into a surface of the
// screen's format and blitted every frame, scaled from the interface's viewport
// to the display and cut to the screen. Each load writes one line to the trace
// stream ("Loading : " or "Missing : " and the file's name).
#pragma once

#include "core/Item.h"
#include "platform/DirectDrawSurface.h"

#include <cstdint>

class CDirectDrawWindow;

class CTgaItem : public CItem {
public:
    CTgaItem();
    ~CTgaItem() override;

    // The key colour is kept (not used in drawing); the window is not used. A
    // missing image is shown as a checkerboard: Create fails only when the
    // base does (IsImageLoaded tells whether the image was read).
    bool Create(const char* name, const char* file, CDirectDrawWindow* window, float x, float y,
        const uint32_t* keyColour);
    // Reads the file into the image surface; a missing or unreadable file
    // leaves the checkerboard (IsImageLoaded false). Always true.
    bool LoadImage(const char* file);

    void Destroy() override;
    void Draw() override;

    bool IsLoaded() const { return m_loaded; }
    bool IsImageLoaded() const { return m_imageLoaded; }
    uint32_t GetKeyColour() const { return m_keyColour; }
    CDirectDrawSurface& GetImage() { return m_image; }
    // The display rectangle of the last draw, after the cut.
    const CScreenRect& GetLastRect() const { return m_lastRect; }

    // The core's mask and script images (the core's TGA neighbour): the item is
    // handed back also when its image is missing; true when it was read.
    static bool CreateForCore(const char* name, const char* file, uint32_t keyColour, CItem** item);

private:
    CDirectDrawSurface m_image;
    uint32_t m_keyColour = 0;
    bool m_loaded = false;
    bool m_imageLoaded = false;
    // LoadImage's reading: true when the file was read into the image.
    bool ReadImage(const char* file);
    CScreenRect m_lastRect { 0, 0, -1, -1 };
};
