// Drawing a 40-character line of text in software, on 16- and 32-bit surfaces:
// GDI's text output alone and the text library's whole layout (measuring,
// breaking, drawing), beside a row-by-row copy of the same box. Glyphs per
// second in items_per_second (for the copy, the line's 40 per box).
#include "os/gdi_text.h"
#include "ui/TextManager.h"

#include "kit/text_canvas.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

const char kLine[] = "Le gardien du phare ouvre la porte nord."; // 40 characters
constexpr int kWidth = 640, kHeight = 64;

HFONT Arial() { return CreateFontA(16, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 4, 2, "Arial"); }

void ExtTextOut(benchmark::State& state, int bits)
{
    kit::TextCanvas canvas(kWidth, kHeight, bits);
    HFONT font = Arial();
    SelectObject(canvas.Dc(), font);
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SetTextColor(canvas.Dc(), 0xE0E0E0);
    for (auto _ : state)
        ExtTextOutA(canvas.Dc(), 4, 4, 0, nullptr, kLine, 40, nullptr);
    state.SetItemsProcessed(state.iterations() * 40);
    DeleteObject(font);
}

void Layout(benchmark::State& state, int bits)
{
    kit::TextCanvas canvas(kWidth, kHeight, bits);
    CTextManager manager;
    manager.m_font.m_height = 16;
    manager.m_font.m_width = 0;
    HFONT font = manager.CreateFont();
    manager.SetupRenderer(canvas.Dc(), font);
    manager.m_right = kWidth;
    manager.m_bottom = kHeight;
    manager.m_cutLongWords = 1;
    manager.m_text = kLine;
    manager.m_textLength = 40;
    for (auto _ : state)
        manager.Layout(canvas.Dc(), nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * 40);
    DeleteObject(font);
}

// The box the line covers, copied row by row from another surface.
void BoxCopy(benchmark::State& state, int bits)
{
    kit::TextCanvas canvas(kWidth, kHeight, bits);
    HFONT font = Arial();
    SelectObject(canvas.Dc(), font);
    SIZE size {};
    GetTextExtentPoint32A(canvas.Dc(), kLine, 40, &size);
    DeleteObject(font);
    const size_t bytes = size_t(bits / 8);
    std::vector<uint8_t> source(size_t(kWidth) * kHeight * bytes, 0x5A);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        for (int y = 0; y < size.cy; ++y)
            std::memcpy(target.data() + (size_t(y + 4) * kWidth + 4) * bytes,
                source.data() + (size_t(y + 4) * kWidth + 4) * bytes, size_t(size.cx) * bytes);
        benchmark::DoNotOptimize(target.data());
    }
    // The line's 40 glyphs: the same count as the text, for comparison.
    state.SetItemsProcessed(state.iterations() * 40);
}

BENCHMARK_CAPTURE(ExtTextOut, 16bit, 16);
BENCHMARK_CAPTURE(ExtTextOut, 32bit, 32);
BENCHMARK_CAPTURE(Layout, 16bit, 16);
BENCHMARK_CAPTURE(Layout, 32bit, 32);
BENCHMARK_CAPTURE(BoxCopy, 16bit, 16);
BENCHMARK_CAPTURE(BoxCopy, 32bit, 32);

} // namespace
