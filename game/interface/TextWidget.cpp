/*
 * Builds widgets that show string-table text, alone or beside a JPEG picture. Text gathers in a
 * string of the widget, and each addition rewrites the whole string into the text item, which then
 * refits its height. The picture widget holds such a text widget as a child and lays the two out
 * again whenever a picture is set.
 */
#include "game/interface/TextWidget.h"

#include "core/Core.h"
#include "ui/JpegItem.h"
#include "ui/TxtItem.h"

CTextWidget::CTextWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t hintKey,
    bool resizable, bool frame)
    : CWidget(name, x, y, w, h, anchor, hintKey, resizable, frame)
{
    auto* text = new CTxtItem;
    text->Create("Text", "", 1, m_textColour, 0.0f, 0.0f, 4, 0, w, h);
    SetItem(text);
}

CTxtItem* CTextWidget::GetTextItem() const
{
    // Null if the widget holds no text item, which the callers here test for.
    return dynamic_cast<CTxtItem*>(m_item);
}

void CTextWidget::SetTextColour(uint32_t colour)
{
    m_textColour = colour;
    if (CTxtItem* text = GetTextItem())
        text->SetColor(colour);
}

void CTextWidget::AddText(int32_t id, bool newParagraph)
{
    CCore* core = CCore::Existing();
    // Id 0 and the ids the table lacks read as an empty text.
    const char* line = core && id > 0 ? core->GetStringManager().GetString(uint32_t(id)) : "";
    // Each call already ends with a line break, so after earlier text this extra one leaves a
    // blank line.
    if (newParagraph)
        m_text += "\r\n";
    m_text += line;
    m_text += "\r\n";
    if (CTxtItem* text = GetTextItem()) {
        text->SetText(m_text.c_str());
        text->FitHeight(false);
    }
}

CTextPictureWidget::CTextPictureWidget(const char* name, float x, float y, float w, float h, uint32_t anchor,
    int32_t hintKey, bool resizable, bool frame)
    : CContainerWidget(name, x, y, w, h, anchor, hintKey, resizable, frame)
    , m_text(new CTextWidget("WText", 0.0f, 0.0f, 0.65f, 0.0f, 8, -1, true, false))
    , m_picture(new CWidget("WPicture", 0.0f, 0.0f, 0.65f, 0.0f, 0, -1, true, false))
{
    m_picture->SetItem(new CJpegItem);
    m_picture->SetItemAlignment(WIDGET_ITEM_CENTRED);
    AddChild(m_text);
    AddChild(m_picture);
}

CJpegItem* CTextPictureWidget::GetPicture() const
{
    return dynamic_cast<CJpegItem*>(m_picture->GetItem());
}

void CTextPictureWidget::SetPicture(const char* file)
{
    CJpegItem* picture = GetPicture();
    if (!picture) {
        picture = new CJpegItem;
        m_picture->SetItem(picture);
    }
    // The old picture is released before the item is reused, and the size is set only after
    // Create, because it comes from the new picture's width.
    picture->Destroy();
    CCore* core = CCore::Existing();
    picture->Create("Picture", file, core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f);
    m_picture->SetSize(2.0f * picture->GetWidth(), 1.0f);
    if (CTxtItem* text = m_text->GetTextItem())
        text->SetAlignment(4, 2);
    SetLayout(WIDGET_LAYOUT_SAME_HEIGHT);
    SetLayout(WIDGET_LAYOUT_ROW);
}
