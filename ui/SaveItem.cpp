/*
 * Draws the save manager's current thumbnail. The manager is borrowed from the core in Create and
 * not deleted here; without it Draw does nothing.
 */
#include "ui/SaveItem.h"

#include "core/Core.h"
#include "core/SaveManager.h"
#include "ui/ItemScreen.h"

CSaveItem::CSaveItem()
    : CItem(ITEM_KIND_SAVE)
{
}

CSaveItem::~CSaveItem()
{
    m_saveManager = nullptr;
}

bool CSaveItem::Create(const char* name, float x, float y)
{
    CCore* core = CCore::Existing();
    m_saveManager = core ? core->GetSaveManager() : nullptr;
    if (!m_saveManager)
        return false;
    const SItemScreen screen = SItemScreen::Current();
    // Item sizes are fractions of the screen: a thumbnail 200 pixels wide on a screen of 800 gives
    // 0.25.
    return CItem::Init(name, x, y, float(m_saveManager->GetThumbnailWidth()) / screen.width,
        float(m_saveManager->GetThumbnailHeight()) / screen.height);
}

void CSaveItem::Draw()
{
    if (!m_visible || !m_saveManager)
        return;
    const SItemScreen screen = SItemScreen::Current();
    m_saveManager->DrawThumbnail(m_target, screen.PixelX(m_x), screen.PixelY(m_y));
}
