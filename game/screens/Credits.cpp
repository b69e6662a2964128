/*
 * Runs the credits as a module from Start to Close. Start builds the scroll, the pictures and the
 * movie, and only then turns off the current interface's widget tree. Update moves the text by
 * elapsed time, replaces a finished movie and asks for the menus once the scroll reports its end.
 * Draw composes the frame from back to front and also notes that the movie has played, which a
 * later Update relies on. Close undoes Start, down to the cursor and the widgets that were off
 * before.
 */
#include "game/screens/Credits.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Neighbours.h"
#include "log/Log.h"
#include "platform/DirectDrawSurface.h"
#include "pixel/SoftBlit.h"
#include "platform/Keys.h"
#include "ui/FontManager.h"
#include "ui/ItemScreen.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The key id of Escape.
constexpr uint32_t kEscape = 1;

const char kBackground[] = "Jpg\\I_Fond_Credits.jpg";
const char kFadeUp[] = "spr\\I_Credits_Up.SPR";
const char kFadeDown[] = "spr\\I_Credits_Down.SPR";
const char kMovie[] = "vid\\Hall of fame.zar";

} // namespace

// ---- the rising text ---------------------------------------------------------------------------

CCreditsScroll::CCreditsScroll()
    : CItem(ITEM_KIND_TEXT)
{
}

bool CCreditsScroll::Create(
    const char* name, const char* text, uint8_t font, float x, float y, float width, float height, uint32_t colour)
{
    CItem::Destroy();
    if (!CItem::Init(name, x, y, width, height))
        return false;
    m_font = font;
    m_colour = colour;
    // Minus one marks a clock not yet started. The member is signed and 64 bits wide, so no 32-bit
    // time can be taken for the mark.
    m_lastTime = -1;
    m_elapsedTime = 0;
    m_offset = 0.0f;
    // The key may still be down from before the credits opened; noting it keeps IsFinished from
    // ending them at once.
    m_escapeHeldOver = IsKeyDown(kEscape);
    CCore* core = CCore::Existing();
    if (core)
        core->ShowCursor(false);
    const SItemScreen screen = SItemScreen::Current();
    CFontManager* fonts = CFontManager::FromCore();
    // Measured at the same width, font and layout values as the text item below, so that the
    // height used to detect the end is that of the text drawn. Without a font manager it is 0.
    m_textHeight = fonts ? fonts->MeasureTextHeight(int32_t(screen.width * width),
                               core ? core->GetBackBuffer() : nullptr, text ? text : "", font, 2, 0, false)
                         : 0;
    if (!m_text.Create("Txt", text, font, colour, 0.0f, 0.0f, 2, 0, width, float(m_textHeight) / screen.height))
        return false;
    m_text.SetShadow(true, kShadowColour);
    return true;
}

void CCreditsScroll::Update(uint32_t time)
{
    // This can only go from true to false: once the key has been let go, the next press counts.
    m_escapeHeldOver = m_escapeHeldOver && IsKeyDown(kEscape);
    // The first call only starts the clock, so that time spent before it does not count as
    // elapsed.
    if (m_lastTime < 0) {
        m_lastTime = time;
        m_elapsedTime = 0;
        m_offset = float(kStartOffset);
        return;
    }
    m_elapsedTime += int64_t(time) - m_lastTime;
    m_lastTime = time;
    // Worked out from the total time rather than by adding steps, so rounding does not build up:
    // after 10000 ms the offset is -250.
    m_offset = float(double(m_elapsedTime) * double(kPixelsPerMs));
}

void CCreditsScroll::Draw()
{
    const SItemScreen screen = SItemScreen::Current();
    // A width of 0.9 leaves 0.05 free on each side. With the offset at -250 the text's top is at
    // row 150, before m_y is added.
    m_text.SetPosition((1.0f - m_width) * 0.5f + m_x, (float(kStartOffset) + m_offset) / screen.height + m_y);
    m_text.Draw();
}

void CCreditsScroll::DrawAbove(int32_t row)
{
    // The text is cut at the row as it is drawn: nothing below it is touched.
    CFontManager::CRowsAbove above(CFontManager::FromCore(), row);
    // The row limit holds while the local object above lives, so the drawing has to stay inside
    // its scope.
    Draw();
}

bool CCreditsScroll::IsFinished() const
{
    CCore* core = CCore::Existing();
    if (core && (core->GetButtons().left || core->GetButtons().right))
        return true;
    if (IsKeyDown(kEscape) && !m_escapeHeldOver)
        return true;
    // The top is drawn at 400 plus the offset, so with m_y at 0 the bottom edge has reached row 0
    // at this bound. A text 1000 pixels high ends at -1400, after 56 seconds.
    return m_offset <= float(-kStartOffset - m_textHeight);
}

// ---- the module ----------------------------------------------------------------------------------

CPuzzleCredits::~CPuzzleCredits()
{
    // After an earlier Close m_closed is set, so only the base Close runs again here.
    CPuzzleCredits::Close();
}

CScriptObject* CPuzzleCredits::Make(const char*)
{
    return new CPuzzleCredits;
}

// Used by Start and again by Refresh. The fades are made at 0, 0, so the caller has to place them
// afterwards.
bool CPuzzleCredits::CreatePictures()
{
    CCore* core = CCore::Existing();
    if (!core)
        return false;
    if (!m_fadeUp.Create("FadeUp", kFadeUp, 0, 0.0f, 0.0f, 800, 600)
        || !m_fadeDown.Create("FadeDown", kFadeDown, 0, 0.0f, 0.0f, 800, 600))
        return false;
    return m_background.Create("FondCredits", kBackground, core->GetDirectDrawWindow(), 0.0f, 0.0f);
}

bool CPuzzleCredits::CreateMovie()
{
    CCore* core = CCore::Existing();
    ++m_movieStarts;
    // Both marks belong to one movie, so a new one begins without them. Update must set
    // m_movieAsked after this call, or it would be cleared again.
    m_movieAsked = m_moviePlayed = false;
    return core
        && m_movie.Create("Generique", core->GetDirectDrawWindow(), kMovie, 0.25f, 0.6116f, 400.0f, 216.0f, false,
            false);
}

bool CPuzzleCredits::Start()
{
    if (!Create("Credits", "scp\\credits.scp", 100.0f))
        return false;
    // Set before the steps below that can fail, so that Close also cleans up after a Start that
    // stopped halfway.
    m_started = true;
    CCore* core = CCore::Existing();
    if (!core)
        return false;
    // Read before the scroll is made, because making it hides the cursor.
    m_cursorShown = core->IsCursorVisible();
    const char* text = core->GetStringManager().GetString(kTextId);
    if (CCoreSound* sound = CoreGetNeighbours().sound) {
        m_soundManager = sound->NewSoundManager();
        if (!m_soundManager) {
            Log("Erreur ( CPuzzleCredits \\ Start ) : Erreur creation sound manager !\n");
            return false;
        }
        core->RegisterSoundManager(m_soundManager);
    }
    if (!m_scroll.Create("Scrolling", text ? text : "", 1, 0.0f, 0.0f, 0.9f, 0.5f, 0xFFFFFFFF)) {
        Log("Erreur ( CPuzzleCredits \\ Start ) : Erreur creation texte defilant !\n");
        return false;
    }
    if (!CreatePictures()) {
        Log("Erreur ( CPuzzleCredits \\ Start ) : Erreur creation images !\n");
        return false;
    }
    if (!CreateMovie()) {
        Log("Erreur ( CPuzzleCredits \\ Start ) : Erreur creation video %s !\n", kMovie);
        return false;
    }
    // Last, so that the interface is turned off only when everything has been made.
    CreditsInit();
    return true;
}

namespace {

// Every widget of the tree under <widget>, itself first.
void CollectTree(CWidget* widget, std::vector<CWidget*>& into)
{
    // A parent comes before its children in the list. Null children are skipped, but the widget
    // first passed in must not be null.
    into.push_back(widget);
    if (auto* container = dynamic_cast<CContainerWidget*>(widget))
        for (CWidget* child : container->GetChildren())
            if (child)
                CollectTree(child, into);
}

} // namespace

// Turns the current interface's widget tree off or back on. The off call fills m_offBefore and the
// on call uses it up, so the two must alternate: a second off call would note the whole tree as
// off, and it would stay off at the end.
void CPuzzleCredits::SetRootActive(bool active)
{
    CCore* core = CCore::Existing();
    CInterface* screen = core ? core->GetCurInterface() : nullptr;
    CWidget* root = screen ? screen->GetRoot() : nullptr;
    if (!root)
        return;
    std::vector<CWidget*> tree;
    CollectTree(root, tree);
    if (!active) {
        // The root's activation reaches every widget under it: those that were off
        // (the help's panel, the dialogue's bands of the in-game interface...) are
        // noted, so that the credits' end gives the screen back as it was.
        m_offBefore.clear();
        for (CWidget* widget : tree)
            if (!widget->IsActive())
                m_offBefore.push_back(widget);
        m_hiddenRoot = root;
        root->SetActive(false);
        return;
    }
    // The current root may by now be another than the one turned off; the noted widgets are then
    // dropped without being used.
    root->SetActive(true);
    // Only widgets still in the tree are touched: the noted addresses are compared, never followed.
    if (root == m_hiddenRoot)
        for (CWidget* widget : tree)
            if (std::find(m_offBefore.begin(), m_offBefore.end(), widget) != m_offBefore.end())
                widget->SetActive(false);
    m_offBefore.clear();
    m_hiddenRoot = nullptr;
}

void CPuzzleCredits::CreditsInit()
{
    m_fadeUp.SetPosition(0.25f, 0.0f);
    m_fadeDown.SetPosition(0.24375f, 0.5366f);
    SetRootActive(false);
}

void CPuzzleCredits::Update(uint32_t time)
{
    // The movie made by Start was not asked to play, so the first Update replaces it through the
    // second branch. Later endings take the same branch as long as Draw saw the movie playing.
    if (!m_movieBroken && m_movie.GetState() != VIDEO_PLAYING) {
        // A movie asked to play that never drew a frame (it cannot be opened, or ends at
        // once) is not made again: it would fail again every frame.
        if (m_movieAsked && !m_moviePlayed) {
            Log("Erreur ( CPuzzleCredits \\ Update ) : la video %s ne se joue pas, elle n'est pas relancee !\n",
                kMovie);
            m_movieBroken = true;
        } else {
            m_movie.Destroy();
            if (CreateMovie()) {
                m_movieAsked = true;
                m_movie.Play();
            } else {
                Log("Erreur ( CPuzzleCredits \\ Update ) : Erreur creation video %s, elle n'est pas relancee !\n",
                    kMovie);
                m_movieBroken = true;
            }
        }
    }
    m_movie.Update(time);
    m_scroll.Update(time);
    // Tested after the scroll's update, so that the offset is this frame's.
    if (!m_ending && m_scroll.IsFinished()) {
        // Once: the module is deleted at the core's next turn of its module stack.
        m_ending = true;
        if (CCore* core = CCore::Existing()) {
            core->StopPuzzle();
            core->StartPuzzle("Menus");
        }
    }
}

void CPuzzleCredits::Draw()
{
    m_background.Draw();
    // The lower fade's drawn bottom edge, in pixels (the sprite's zone).
    const int32_t floor = int32_t(std::lround(m_fadeDown.GetBottom() * SItemScreen::Current().height));
    // Without the sprite there is no edge to cut the text at, so it is drawn whole.
    if (m_fadeDown.GetSprite())
        m_scroll.DrawAbove(floor);
    else
        m_scroll.Draw();
    if (CCore* core = CCore::Existing())
        if (CDirectDrawSurface* back = core->GetBackBuffer()) {
            const int32_t w = int32_t(core->GetDisplayWidth()), h = int32_t(core->GetDisplayHeight());
            const CColor black(0, 0, 0, 255);
            // The edges are inclusive: on a display of 600 rows these two calls clear rows 0 to 1
            // and 598 to 599.
            ClearRect(back, CScreenRect(0, 0, w - 1, 1), black);
            ClearRect(back, CScreenRect(0, h - 2, w - 1, h - 1), black);
        }
    m_fadeUp.Draw();
    m_fadeDown.Draw();
    // Once the movie is no longer playing, Update uses this mark to tell one that ended from one
    // that never ran.
    if (m_movie.GetState() == VIDEO_PLAYING)
        m_moviePlayed = true;
    // A movie that cannot play is not drawn: an ended movie's drawing starts the end
    // transition each time.
    if (m_movie.GetState() != VIDEO_STOPPED && !m_movieBroken)
        m_movie.Draw();
}

void CPuzzleCredits::Release()
{
    m_background.Destroy();
    m_fadeUp.Destroy();
    m_fadeDown.Destroy();
}

void CPuzzleCredits::Refresh()
{
    CreatePictures();
    // The new sprites stand at 0, 0 again. CreditsInit would place them too, but it would also
    // note the widgets already turned off, and Close would then leave them off.
    m_fadeUp.SetPosition(0.25f, 0.0f);
    m_fadeDown.SetPosition(0.24375f, 0.5366f);
}

void CPuzzleCredits::Close()
{
    if (!m_closed && m_started) {
        m_closed = true;
        CCore* core = CCore::Existing();
        if (core)
            core->ShowCursor(m_cursorShown);
        m_scroll.Destroy();
        m_fadeDown.Destroy();
        m_fadeUp.Destroy();
        m_background.Destroy();
        m_movie.Destroy();
        if (m_soundManager) {
            // Silenced and taken off the core's register before it is freed, so that the core does
            // not keep a pointer to a deleted manager.
            m_soundManager->StopAllSounds();
            if (core)
                core->UnRegisterSoundManager(m_soundManager);
            delete m_soundManager;
            m_soundManager = nullptr;
        }
        SetRootActive(true);
    }
    CScriptObject::Close();
}
