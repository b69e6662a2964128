/*
 * Draws a close-up of three stacked papyri with a text for the one on top. The order is held at
 * file level, so it outlasts any one book and can be set while none is open. Setting it raises a
 * flag; the next Draw takes that flag to reload the text, while the stacking is looked up from the
 * order on every frame.
 */
#include "game/puzzles/PuzzleTouyLivreDesRemedes.h"

#include "core/Core.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

namespace {

int32_t g_papyrusOrder = 0;
bool g_papyrusOrderChanged = false;

// One row per order, drawn left to right: order 1 gives 0, 2, 1, so papyrus 1 comes last and lies
// on top.
constexpr uint8_t kOrders[3][3] = { { 2, 1, 0 }, { 0, 2, 1 }, { 1, 0, 2 } };

// The text of the current order, "" without a core.
const char* OrderText()
{
    CCore* core = CCore::Existing();
    // Text numbers run downwards: order 2 reads 1330 - 2 = 1328.
    return core ? core->GetStringManager().GetString(CPuzzleTouyLivreDesRemedes::kOrderText - g_papyrusOrder)
                : "";
}

} // namespace

CPuzzleTouyLivreDesRemedes::CPuzzleTouyLivreDesRemedes()
    : CPuzzleZoomTable(*FindZoomPuzzle("TouyLivreDesRemedes"))
{
}

bool CPuzzleTouyLivreDesRemedes::Start()
{
    if (!BuildItems())
        return false;
    // Under the papyri against the main widget's bottom edge, on the order's text.
    auto* text = new CTxtItem;
    text->Create("TextArea", OrderText(), 1, 0xFFC0C0C0u, 0.0f, 0.0f, 4, 2, 0.9f, 0.2f);
    text->SetBackground(true, 0x80000000u);
    text->SetShadow(true, 0xFF404040u);
    text->FitHeight(false);
    auto* widget = new CWidget("Texte", 0.0f, 0.0f, 1.0f, 0.3f, 11, -1, true, false);
    widget->SetItem(text);
    widget->SetActive(true);
    // Not being visible also keeps the widget out of the tool bar's muting, which collects visible
    // children only; Draw therefore switches it through its active flag.
    widget->SetVisible(false);
    if (CContainerWidget* main = GetMainWidget())
        main->AddChild(widget);
    else
        delete widget;
    return InitializeScript();
}

CTxtItem* CPuzzleTouyLivreDesRemedes::GetText() const
{
    CWidget* widget = GetTextWidget();
    return widget ? dynamic_cast<CTxtItem*>(widget->GetItem()) : nullptr;
}

void CPuzzleTouyLivreDesRemedes::Draw()
{
    CPuzzleZoom::Draw();
    CTxtItem* text = GetText();
    // The flag is taken before the text is tested, so a change is used up even without a text
    // area.
    if (TakePapyrusOrderChange() && text) {
        text->SetText(OrderText());
        text->FitHeight(false);
    }
    CCore* core = CCore::Existing();
    CInterface* interface = core ? core->GetCurInterface() : nullptr;
    if (CWidget* widget = GetTextWidget(); widget && interface)
        widget->SetActive(!IsToolBarShown(interface));
    DrawSprites(DrawOrder(g_papyrusOrder));
}

std::span<const uint8_t> CPuzzleTouyLivreDesRemedes::DrawOrder(int32_t order)
{
    return kOrders[order >= 0 && order <= 2 ? order : 0];
}

void CPuzzleTouyLivreDesRemedes::SetPapyrusOrder(int32_t order)
{
    // Refusing other values keeps the text number within 1328 to 1330.
    if (order < 0 || order > 2)
        return;
    g_papyrusOrder = order;
    g_papyrusOrderChanged = true;
}

int32_t CPuzzleTouyLivreDesRemedes::GetPapyrusOrder()
{
    return g_papyrusOrder;
}

bool CPuzzleTouyLivreDesRemedes::IsPapyrusOrderChanged()
{
    return g_papyrusOrderChanged;
}

bool CPuzzleTouyLivreDesRemedes::TakePapyrusOrderChange()
{
    const bool changed = g_papyrusOrderChanged;
    g_papyrusOrderChanged = false;
    return changed;
}

void CPuzzleTouyLivreDesRemedes::ResetPapyrusOrder()
{
    g_papyrusOrder = 0;
    g_papyrusOrderChanged = false;
}
