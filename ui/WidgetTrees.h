// The widget layer's side of the engine core's seam (CCoreWidgets in
// core/Neighbours.h): the widget trees of the core's screens (interfaces,
// message box) and the message box's items, made and driven for the core.
#pragma once

#include "core/Neighbours.h"

// Has no data members, so one object can serve all the widget trees at once. Every method
// overrides one of CCoreWidgets, so a change of signature must be made there too, and the override
// keyword makes the compiler reject a mismatch. Widgets and items cross as raw pointers, whose
// types do not tell who frees them.
class CWidgetTrees : public CCoreWidgets {
public:
    CWidget* NewContainer(const char* name, float x, float y, float w, float h) override;
    CWidget* NewWidget(const char* name, float x, float y, float w, float h, uint32_t anchor) override;
    // The pointer must not be used after this call.
    void Delete(CWidget* widget) override;
    void AddChild(CWidget* container, CWidget* child) override;
    void RemoveChild(CWidget* container, CWidget* child) override;
    CWidget* HitTest(CWidget* widget, float x, float y) override;
    void Update(CWidget* widget, uint32_t time) override;
    void Draw(CWidget* widget) override;
    void ReleaseItems(CWidget* widget) override;
    void RefreshItems(CWidget* widget) override;
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;
    const char* GetName(CWidget* widget) override;
    CItem* GetItem(CWidget* widget) override;
    void SetItem(CWidget* widget, CItem* item) override;
    CItem* TakeItem(CWidget* widget) override;
    CItem* LendItem(CWidget* widget) override;
    bool OwnsItem(CWidget* widget) override;
    void LayoutItem(CWidget* widget) override;
    void OnUndoDrag(CWidget* widget) override;
    bool IsDraggable(CWidget* widget) override;
    bool GivesItemAway(CWidget* widget) override;
    // Null when there is no caption, so test the result before reading it.
    const char* GetCaption(CWidget* widget) override;
    bool IsActive(CWidget* widget) override;
    void SetActive(CWidget* widget, bool active) override;
    void SetVisible(CWidget* widget, bool visible) override;
    void SetFrame(CWidget* widget, bool frame) override;
    void SetPosition(CWidget* widget, float x, float y) override;
    void GetSize(CWidget* widget, float& w, float& h) override;
    // Null when the item cannot be created; the same holds for NewButton and NewJpeg.
    CItem* NewText(const char* name, const char* text, uint8_t font, uint32_t colour, int32_t hAlign,
        int32_t vAlign, float w, float h, uint32_t shadow, uint32_t background) override;
    // The caller must supply three values: the array bound in a parameter is not checked by the
    // compiler.
    CItem* NewButton(const char* name, const char* spriteFile, const uint32_t colours[3]) override;
    CItem* NewJpeg(const char* name, const char* file) override;
};
