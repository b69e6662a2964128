/*
 * Builds a screen button out of up to three items that it owns: a sprite face, a text caption and
 * a tooltip. One creator measures the parts and sizes the button from them; the other takes a box
 * and places the parts inside it. From then on Update compares the cursor with the drawn parts,
 * picks the face's frame and the caption's colour to suit, and reports clicks and focus changes to
 * the script, while Draw paints the state that Update left. Moves go to the face and the caption
 * as well as to the base item.
 */
#include "ui/ButtonItem.h"

#include "core/Core.h"
#include "log/Log.h"
#include "ui/ItemScreen.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <cmath>
#include <new>

namespace {

// The literal is cut after \xe9 because a hex escape takes in every hex digit that follows it:
// uncut, the "e" of "er" would join the number.
constexpr const char* kNoPartLine
    = "Erreur( CButtonItem \\ Create ) : Erreur vous ne pouvez pas cr\xe9" "er de bouton sans texte ni sprite !\n";
constexpr const char* kBaseLine = "Erreur( CButtonItem \\ Create ) : Erreur appel fonction de base !\n";
constexpr const char* kCreateLine = "Erreur( CButtonItem \\ Create ) : Erreur creation du bouton !\n";

// A null pointer and an empty string both count as not given. Create asks this; CreateBoxed tests
// the pointer alone.
bool Given(const char* text)
{
    return text && *text;
}

// The caption's alignments in a box, by mode: horizontal, vertical; -1 for a refused mode.
struct SCaptionAlign {
    int32_t h, v;
};
// Modes 7 and 8 are gaps in the list and are refused like any number outside 0 to 10. Both values
// are -1 together, so the caller needs to test only h.
SCaptionAlign CaptionAlign(int32_t mode)
{
    switch (mode) {
    case 0: return { 2, 0 };
    case 1: return { 2, 1 };
    case 2: return { 0, 2 };
    case 3: return { 1, 2 };
    case 4: return { 2, 2 };
    case 5: return { 1, 0 };
    case 6: return { 0, 0 };
    case 9: return { 0, 1 };
    case 10: return { 1, 1 };
    default: return { -1, -1 };
    }
}

} // namespace

CButtonItem::CButtonItem()
    : CItem(ITEM_KIND_BUTTON)
{
}

CButtonItem::~CButtonItem()
{
    CButtonItem::Destroy();
}

// Fails only when the allocation does; the result of the sprite's own Create is not passed on, so
// a true return does not promise a loaded face.
bool CButtonItem::CreateFace(
    const char* name, const char* file, float x, float y, uint32_t referenceWidth, uint32_t referenceHeight)
{
    m_face.reset(new (std::nothrow) CSprItem);
    if (!m_face) {
        Log(kCreateLine);
        return false;
    }
    // A face that does not load stays empty: the sprite item has said why.
    m_face->Create(name, file, 0, x, y, referenceWidth, referenceHeight, true);
    return true;
}

// The caption starts in the normal colour held at this moment, so colours set before creation show
// from the first drawing.
bool CButtonItem::CreateCaption(const char* name, const char* text, uint8_t font, float x, float y)
{
    m_caption.reset(new (std::nothrow) CTxtItem);
    if (!m_caption) {
        Log(kCreateLine);
        return false;
    }
    m_caption->Create(name, text, font, m_normalColour, x, y, 4, 0, -1.0f, -1.0f);
    return true;
}

// The size is the sum of the widths plus the gap, and the larger of the heights. A face of 0.2 by
// 0.1 with a caption of 0.3 by 0.05 and a gap of 0.01 gives 0.51 by 0.1. The parts are made first,
// measured, and only then put in their final places.
bool CButtonItem::Create(const char* name, const char* spriteFile, const char* text, uint8_t font, float gap, float x,
    float y, uint32_t referenceWidth, uint32_t referenceHeight, float captionOffset, int32_t layout)
{
    if (!Given(spriteFile) && !Given(text)) {
        Log(kNoPartLine);
        return false;
    }
    float width = 0.0f;
    float height = 0.0f;
    if (Given(spriteFile)) {
        if (!CreateFace(name, spriteFile, x, y, referenceWidth, referenceHeight))
            return false;
        width = m_face->GetWidth();
        height = m_face->GetHeight();
    }
    if (Given(text)) {
        if (!CreateCaption(name, text, font, x, y + captionOffset))
            return false;
        width += m_caption->GetWidth() + gap;
        if (m_caption->GetHeight() > height)
            height = m_caption->GetHeight();
    }
    if (m_face) {
        const float faceWidth = m_face->GetWidth();
        const float faceHeight = m_face->GetHeight();
        // Centres the face in the button's height: with y 0.5, height 0.1 and a face 0.04 high, it
        // goes to 0.5 + 0.05 - 0.02 = 0.53.
        m_face->SetPosition(x, y + height / 2 - faceHeight / 2);
        if (m_caption) {
            const float captionWidth = m_caption->GetWidth();
            const float captionHeight = m_caption->GetHeight();
            if (layout == BUTTON_CAPTION_RIGHT)
                m_caption->SetPosition(x + faceWidth + gap, y + captionOffset);
            else if (layout == BUTTON_CAPTION_CENTRED)
                m_caption->SetPosition(x + gap + (faceWidth - captionWidth) / 2,
                    y + captionOffset - (faceHeight - captionHeight) / 2);
            else
                m_caption->SetPosition(x + gap, y + captionOffset);
        }
    } else if (m_caption) {
        // With no face beside it the caption sits at the button's own corner, and captionOffset no
        // longer counts.
        m_caption->SetPosition(x, y);
    }
    // The base item comes last here because the width and height are known only once the parts
    // have been measured.
    if (!CItem::Init(name, x, y, width, height)) {
        Log(kBaseLine);
        return false;
    }
    return true;
}

// The box is given, so the base item is set up first and the parts never change its size. A later
// failure returns false with the parts made so far still held, until Destroy or the destructor
// frees them.
bool CButtonItem::CreateBoxed(const char* name, const char* spriteFile, int32_t placement, const char* text,
    uint8_t font, int32_t captionMode, float x, float y, float width, float height, bool pixelExact)
{
    if (!CItem::Init(name, x, y, width, height)) {
        Log(kBaseLine);
        return false;
    }
    if (!spriteFile && !text) {
        Log(kNoPartLine);
        return false;
    }
    if (spriteFile) {
        if (!CreateFace(name, spriteFile, x, y, 640, 480))
            return false;
        m_face->SetPixelExact(pixelExact);
    }
    if (text && !CreateCaption(name, text, font, x, y))
        return false;
    if (m_face) {
        const float w = m_face->GetWidth();
        const float h = m_face->GetHeight();
        float fx, fy;
        // Each case turns the box and the face's size into the face's top left corner. For the
        // bottom right, a box at x 0.2 of width 0.5 with a face 0.1 wide gives 0.2 + 0.5 - 0.1 =
        // 0.6. An unknown placement makes the whole creation fail.
        switch (placement) {
        case BUTTON_BOX_TOP: fx = x + width / 2 - w / 2, fy = y; break;
        case BUTTON_BOX_BOTTOM: fx = x + width / 2 - w / 2, fy = y + height - h; break;
        case BUTTON_BOX_LEFT: fx = x, fy = y + height / 2 - h; break;
        case BUTTON_BOX_RIGHT: fx = x + width / 2 - w / 2, fy = y + height / 2 - h; break;
        case BUTTON_BOX_CENTRE: fx = x + width / 2 - w / 2, fy = y + height / 2 - h / 2; break;
        case BUTTON_BOX_TOP_RIGHT: fx = x + width - w, fy = y; break;
        case BUTTON_BOX_TOP_LEFT: fx = x, fy = y; break;
        case BUTTON_BOX_BOTTOM_LEFT: fx = x, fy = y + height - h; break;
        case BUTTON_BOX_BOTTOM_RIGHT: fx = x + width - w, fy = y + height - h; break;
        default:
            Log(kCreateLine);
            return false;
        }
        m_face->SetPosition(fx, fy);
    }
    if (m_caption) {
        SCaptionAlign align = CaptionAlign(captionMode);
        if (align.h < 0) {
            Log(kCreateLine);
            return false;
        }
        // The caption gets the whole box as its size, and the alignment pair settles where the
        // text lies within it.
        m_caption->SetAlignment(align.h, align.v);
        m_caption->SetSize(width, height);
    }
    return true;
}

// The parts are destroyed while their pointers still hold, then freed, and the base item goes
// last. A second call finds null pointers and goes straight to the base.
void CButtonItem::Destroy()
{
    for (CItem* part : { static_cast<CItem*>(m_face.get()), static_cast<CItem*>(m_caption.get()),
             static_cast<CItem*>(m_tooltip.get()) })
        if (part)
            part->Destroy();
    m_face.reset();
    m_caption.reset();
    m_tooltip.reset();
    m_tooltipShown = false;
    CItem::Destroy();
}

// The order is the stacking: the caption goes over the face and the tooltip over both.
void CButtonItem::Draw()
{
    if (!m_visible)
        return;
    if (m_face)
        m_face->Draw();
    if (m_caption)
        m_caption->Draw();
    if (m_tooltipShown && m_tooltip) {
        const float x = m_tooltip->GetX();
        const float y = m_tooltip->GetY();
        // The lift of 0.01 is for this drawing only. The old place is put back afterwards, or the
        // tooltip would climb a little with each frame.
        m_tooltip->SetPosition(x, y - 0.01f);
        m_tooltip->Draw();
        m_tooltip->SetPosition(x, y);
    }
}

// The frame count must be greater than needed: frame 2 with needed 2 asks for at least three
// frames, and a sprite with two keeps the frame it has.
void CButtonItem::SetFaceFrame(int32_t frame, int32_t needed)
{
    if (m_face && m_face->GetFrameCount() > needed)
        m_face->SetFrame(frame);
}

void CButtonItem::SetCaptionColour(uint32_t colour)
{
    if (m_caption)
        m_caption->SetColor(colour);
}

void CButtonItem::Update(uint32_t)
{
    // Cleared before any early return, so a click lasts for one update and a button hidden since
    // does not go on reporting it.
    m_clicked = false;
    if (!m_visible)
        return;
    const SItemScreen screen = SItemScreen::Current();
    const float cx = screen.CursorX();
    const float cy = screen.CursorY();
    if (!m_active) {
        m_tooltipShown = false;
        SetFaceFrame(2, 2);
        SetCaptionColour(m_inactiveColour);
        return;
    }
    // Without a core the hover still works but no click can occur. With the cursor hidden, the
    // frame, the colour and the focus stay as they were and the script hears nothing.
    CCore* core = CCore::Existing();
    if (core && !core->IsCursorVisible()) {
        m_tooltipShown = false;
        return;
    }
    bool click = false;
    bool focusChanged = false;
    if (HitTest(cx, cy)) {
        if (!m_focused) {
            m_focused = true;
            focusChanged = true;
        }
        if (core && core->IsFreshLeftPress()) {
            click = true;
            m_tooltipShown = false;
            core->ClearLeftButton();
        } else {
            m_tooltipShown = true;
        }
        SetFaceFrame(1, 1);
        SetCaptionColour(m_hoverColour);
    } else {
        m_tooltipShown = false;
        if (m_focused) {
            m_focused = false;
            focusChanged = true;
        }
        SetFaceFrame(0, 0);
        SetCaptionColour(m_normalColour);
    }
    const uintptr_t target = reinterpret_cast<uintptr_t>(m_notifyTarget);
    // The script is called last, when the click, the focus and the looks are already settled. A
    // cursor that arrives with a fresh press sends "Clic" first, then "Focus" with 1.
    m_clicked = click;
    if (click)
        NotifyScript("Clic", target, 0);
    if (focusChanged)
        NotifyScript("Focus", target, m_focused ? 1 : 0);
}

// A button is hit where its parts are drawn: the face's frame (its hot spot
// counted) or the caption's box. Its own rectangle, which a widget stretches to
// the widget's size from the button's position, does not cut them.
bool CButtonItem::HitTest(float x, float y)
{
    if (!m_visible || !m_active)
        return false;
    return Covers(x, y);
}

bool CButtonItem::Covers(float x, float y)
{
    // In the display's pixels: a part covers its drawn pixels, from its left (top) one
    // to the one before its right (bottom) edge.
    // The face where its frame is drawn (its hot spot counted); a pixel-exact face on
    // its drawn pixels alone.
    if (m_face && m_face->IsVisible() && m_face->Shows(x, y))
        return true;
    // The caption's box as the text is drawn in it.
    if (!m_caption || !m_caption->IsVisible())
        return false;
    const SItemScreen screen = SItemScreen::Current();
    // The width is converted to pixels by itself and added to the left edge; converting the sum of
    // the two instead could round to a different pixel.
    const int32_t left = screen.PixelX(m_caption->GetX()), top = screen.PixelY(m_caption->GetY());
    return screen.Covers(
        left, top, left + screen.PixelX(m_caption->GetWidth()), top + screen.PixelY(m_caption->GetHeight()), x, y);
}

void CButtonItem::SetPosition(float x, float y)
{
    // The shift is taken before the base item overwrites m_x and m_y. Moving the parts by it keeps
    // their offsets: a button going from 0.2 to 0.5 takes a face at 0.25 to 0.55. The tooltip is
    // placed after the base, since it is computed from the new position.
    const float dx = x - m_x;
    const float dy = y - m_y;
    if (m_face)
        m_face->SetPosition(m_face->GetX() + dx, m_face->GetY() + dy);
    if (m_caption)
        m_caption->SetPosition(m_caption->GetX() + dx, m_caption->GetY() + dy);
    CItem::SetPosition(x, y);
    if (m_tooltipShown && m_tooltip)
        PlaceTooltip();
}

void CButtonItem::Release()
{
    if (m_face)
        m_face->Release();
    if (m_caption)
        m_caption->Release();
    CItem::Release();
}

void CButtonItem::Refresh()
{
    if (m_face)
        m_face->Refresh();
    if (m_caption)
        m_caption->Refresh();
    CItem::Refresh();
}

// Only stores the colours; the caption changes when Update next picks one for its state.
void CButtonItem::SetColors(uint32_t normal, uint32_t hover, uint32_t inactive)
{
    m_normalColour = normal;
    m_hoverColour = hover;
    m_inactiveColour = inactive;
}

// Null removes the tooltip. Otherwise the first call creates it and later ones only change its
// text; both then place it again, as a new text can have a new size.
bool CButtonItem::AddTips(const char* text)
{
    if (!text) {
        if (m_tooltip)
            m_tooltip->Destroy();
        m_tooltip.reset();
        m_tooltipShown = false;
        return true;
    }
    if (!m_tooltip) {
        m_tooltip.reset(new (std::nothrow) CTxtItem);
        if (!m_tooltip) {
            Log("Erreur( CButtonItem \\ AddTips ) : Erreur allocation tips !\n");
            return false;
        }
        if (!m_tooltip->Create("ToolTips", text, 0, 0xFFFFFFFF, 0.0f, 0.0f, 4, 0, -1.0f, -1.0f)) {
            Log("Erreur( CButtonItem \\ AddTips ) : Erreur creations tips !\n");
            // Dropping the failed item lets a later call try the creation afresh.
            m_tooltip.reset();
            return false;
        }
    } else {
        m_tooltip->SetText(text);
    }
    PlaceTooltip();
    return true;
}

// Needs an existing tooltip. It is centred on the button's width, with its middle on the button's
// top edge, then pushed back inside the screen. A button at 0.9 of width 0.08 with a tip 0.2 wide
// gives 0.84; its right edge, 1.04, passes 0.95, so it moves to 0.75.
void CButtonItem::PlaceTooltip()
{
    // The layout is recomputed first so that the size read below is that of the current text.
    m_tooltip->ReCalcLayout(false);
    const float tipWidth = m_tooltip->GetWidth();
    const float tipHeight = m_tooltip->GetHeight();
    float tx = m_x + m_width / 2 - tipWidth / 2;
    float ty = m_y - tipHeight / 2;
    if (tx < 0.0078125f)
        tx = 0.0078125f;
    else if (tx + tipWidth > 0.95f)
        tx = 0.95f - tipWidth;
    if (ty < 0.001f)
        ty = 0.001f;
    else if (ty + tipHeight > 1.0f)
        ty = 1.0f - tipHeight;
    m_tooltip->SetPosition(tx, ty);
    m_tooltip->ReCalcLayout(false);
    // The frame is held as edges in the order left, right, top, bottom, not as a corner and a
    // size.
    m_tooltipFrame[0] = tx - 0.003125f;
    m_tooltipFrame[1] = tx + tipWidth + 0.003125f;
    m_tooltipFrame[2] = ty - 0.0041666f;
    m_tooltipFrame[3] = ty + tipHeight - 0.0041666f;
}
