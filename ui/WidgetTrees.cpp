/*
 * Passes the core's calls on widgets and items to the real classes, so that the core works with
 * plain CWidget and CItem pointers. A null first argument makes a command do nothing and a query
 * give null, false, zero or an empty name, which spares callers a test of their own. The item
 * makers work in two steps, construction and then Create, and hand the pointer out only when
 * Create succeeds. Nothing is remembered between calls, so the caller has to keep track of
 * whatever is made here.
 */
#include "ui/WidgetTrees.h"

#include "core/Core.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <memory>

namespace {

// Gives null both for a null pointer and for a widget that is not a container, so AddChild and
// RemoveChild need only one test.
CContainerWidget* AsContainer(CWidget* widget)
{
    return dynamic_cast<CContainerWidget*>(widget);
}

} // namespace

CWidget* CWidgetTrees::NewContainer(const char* name, float x, float y, float w, float h)
{
    // A widget made here passes the cast in AsContainer and can take children; one made by
    // NewWidget does not.
    return new CContainerWidget(name, x, y, w, h, WIDGET_ANCHOR_RELATIVE, -1, true, false);
}

CWidget* CWidgetTrees::NewWidget(const char* name, float x, float y, float w, float h, uint32_t anchor)
{
    return new CWidget(name, x, y, w, h, anchor, -1, true, false);
}

void CWidgetTrees::Delete(CWidget* widget)
{
    // Deleting null does nothing, so no test is needed.
    delete widget;
}

void CWidgetTrees::AddChild(CWidget* container, CWidget* child)
{
    // If the cast fails the child is not attached and the caller gets no sign of it.
    if (CContainerWidget* parent = AsContainer(container))
        parent->AddChild(child);
}

void CWidgetTrees::RemoveChild(CWidget* container, CWidget* child)
{
    if (CContainerWidget* parent = AsContainer(container))
        parent->RemoveChild(child);
}

CWidget* CWidgetTrees::HitTest(CWidget* widget, float x, float y)
{
    return widget ? widget->HitTest(x, y) : nullptr;
}

void CWidgetTrees::Update(CWidget* widget, uint32_t time)
{
    if (widget)
        widget->Update(time);
}

void CWidgetTrees::Draw(CWidget* widget)
{
    if (widget)
        widget->Draw();
}

void CWidgetTrees::ReleaseItems(CWidget* widget)
{
    if (widget)
        widget->ReleaseItem();
}

void CWidgetTrees::RefreshItems(CWidget* widget)
{
    if (widget)
        widget->RefreshItem();
}

void CWidgetTrees::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    if (widget)
        widget->OnItemEvent(event, parameter);
}

const char* CWidgetTrees::GetName(CWidget* widget)
{
    // A null widget reads as an empty string, so the result can be compared without a null test,
    // unlike that of GetCaption.
    return widget ? widget->GetName().c_str() : "";
}

CItem* CWidgetTrees::GetItem(CWidget* widget)
{
    return widget ? widget->GetItem() : nullptr;
}

void CWidgetTrees::SetItem(CWidget* widget, CItem* item)
{
    if (widget)
        widget->SetItem(item);
}

CItem* CWidgetTrees::TakeItem(CWidget* widget)
{
    return widget ? widget->TakeItem() : nullptr;
}

CItem* CWidgetTrees::LendItem(CWidget* widget)
{
    return widget ? widget->LendItem() : nullptr;
}

bool CWidgetTrees::OwnsItem(CWidget* widget)
{
    return widget && widget->OwnsItem();
}

void CWidgetTrees::LayoutItem(CWidget* widget)
{
    if (widget)
        widget->PlaceItem();
}

void CWidgetTrees::OnUndoDrag(CWidget* widget)
{
    if (widget)
        widget->OnUndoDrag();
}

bool CWidgetTrees::IsDraggable(CWidget* widget)
{
    return widget && widget->IsDraggable();
}

bool CWidgetTrees::GivesItemAway(CWidget* widget)
{
    return widget && widget->GivesItemAway();
}

const char* CWidgetTrees::GetCaption(CWidget* widget)
{
    // The hint text is asked for only once the hint is known to be found; otherwise the result is
    // null, which callers must test for.
    return widget && widget->IsHintFound() ? widget->GetHintText().c_str() : nullptr;
}

bool CWidgetTrees::IsActive(CWidget* widget)
{
    return widget && widget->IsActive();
}

void CWidgetTrees::SetActive(CWidget* widget, bool active)
{
    if (widget)
        widget->SetActive(active);
}

void CWidgetTrees::SetVisible(CWidget* widget, bool visible)
{
    if (widget)
        widget->SetVisible(visible);
}

void CWidgetTrees::SetFrame(CWidget* widget, bool frame)
{
    if (widget)
        widget->SetFrame(frame);
}

void CWidgetTrees::SetPosition(CWidget* widget, float x, float y)
{
    if (widget)
        widget->SetPosition(x, y);
}

void CWidgetTrees::GetSize(CWidget* widget, float& w, float& h)
{
    // Both outputs are written in either case, so a null widget measures 0 by 0 and the caller's
    // variables are never left unset.
    w = widget ? widget->GetWidth() : 0.0f;
    h = widget ? widget->GetHeight() : 0.0f;
}

CItem* CWidgetTrees::NewText(const char* name, const char* text, uint8_t font, uint32_t colour, int32_t hAlign,
    int32_t vAlign, float w, float h, uint32_t shadow, uint32_t background)
{
    // Held by a unique_ptr until the end, so that a failed Create frees the item on the early
    // return.
    auto item = std::make_unique<CTxtItem>();
    if (!item->Create(name, text, font, colour, 0.0f, 0.0f, hAlign, vAlign, w, h))
        return nullptr;
    // Zero means no shadow, and likewise no background below, so a colour whose value is 0 cannot
    // be asked for.
    if (shadow)
        item->SetShadow(true, shadow);
    if (background)
        item->SetBackground(true, background);
    // From here on the caller holds the only pointer to the item.
    return item.release();
}

CItem* CWidgetTrees::NewButton(const char* name, const char* spriteFile, const uint32_t colours[3])
{
    auto item = std::make_unique<CButtonItem>();
    if (!item->Create(name, spriteFile, "", 0, 0.0f, 0.0f, 0.0f, 800, 600, 0.0f, 0))
        return nullptr;
    // The three colours are read only after Create has succeeded.
    item->SetColors(colours[0], colours[1], colours[2]);
    return item.release();
}

CItem* CWidgetTrees::NewJpeg(const char* name, const char* file)
{
    // Asks for a core that is already there, since the picture needs its window; without one the
    // result is null before anything is allocated.
    CCore* core = CCore::Existing();
    if (!core)
        return nullptr;
    auto item = std::make_unique<CJpegItem>();
    if (!item->Create(name, file, core->GetDirectDrawWindow(), 0.0f, 0.0f))
        return nullptr;
    return item.release();
}
