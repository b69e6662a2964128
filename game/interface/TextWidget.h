// Widgets that show paragraphs of string-table texts: `CTextWidget` gathers them
// in one text item of its own, `CTextPictureWidget` puts one beside a JPEG
// picture. The in-game interface's reply list and help pages use them, and so do
// the puzzles' help and tips pages.
#pragma once

#include "ui/Widget.h"

#include <cstdint>
#include <string>

class CJpegItem;
class CTxtItem;

class CTextWidget : public CWidget {
public:
    // The widget, then its text item "Text" (owned): empty, font 1, the text
    // colour, horizontal alignment 4, vertical 0, the widget's size.
    CTextWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t hintKey,
        bool resizable, bool frame);

    // Appends the text of a string-table id (id 0 and unknown ids: an empty
    // text) and a line break; a new paragraph starts with a line break first.
    // The whole text is kept, however long, and the item fits its height to it.
    void AddText(int32_t id, bool newParagraph);
    // Empties the gathered text; the item shows the old one until the next AddText.
    void Clear() { m_text.clear(); }
    void Update(uint32_t time) override { (void)time; }

    const std::string& GetText() const { return m_text; }
    CTxtItem* GetTextItem() const;
    // Owners that change the colour write it into the item too.
    void SetTextColour(uint32_t colour);

private:
    std::string m_text;
    uint32_t m_textColour = 0xFF000000;
};

class CTextPictureWidget : public CContainerWidget {
public:
    // The container, then its children in this order: "WText", a text widget
    // (0.65 x 0, anchor 8), and "WPicture", a widget with a JPEG item centred in it
    // (0.65 x 0, anchor 0).
    CTextPictureWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t hintKey,
        bool resizable, bool frame);

    // Loads the picture into "WPicture" (a file that cannot be read leaves the
    // item empty) and lays the two side by side: the picture twice its own width
    // and full height, the text centred vertically, both as tall as the tallest,
    // spread with equal gaps.
    void SetPicture(const char* file);

    CTextWidget* GetTextWidget() const { return m_text; }
    CWidget* GetPictureWidget() const { return m_picture; }
    CJpegItem* GetPicture() const;

private:
    CTextWidget* m_text;
    CWidget* m_picture;
};
