// Drawing a 40-character line of text in software, on 16- and 32-bit surfaces:
// GDI's text output alone and the text library's whole layout (measuring,
// breaking, drawing), beside a row-by-row copy of the same box. Glyphs per
// second in items_per_second (for the copy, the line's 40 per box).
// The credits' frame: a rising text of 40 lines drawn on the rows above the lower
// fade alone, cut there as it is drawn (the context's clip), beside the old way
// of keeping the rows below aside and copying them back.
#include "os/gdi_text.h"
#include "ui/TextManager.h"

#include "kit/text_canvas.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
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

// The credits on an 800 x 600 screen: 40 lines of names laid out in the middle half
// from row 150, the lower fade's bottom edge at row 402.
constexpr int kScreenWidth = 800, kScreenHeight = 600, kFadeBottom = 402;

std::string CreditsText()
{
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += "Ecrit et dessine par le gardien du phare\r\n";
    return text;
}

void Credits(benchmark::State& state, int bits, bool aside)
{
    kit::TextCanvas canvas(kScreenWidth, kScreenHeight, bits);
    const GDISURFACEBITS* pixels = GetSurfaceDCBits(canvas.Dc());
    const std::string text = CreditsText();
    CTextManager manager;
    manager.m_font.m_height = 16;
    manager.m_font.m_width = 0;
    HFONT font = manager.CreateFont();
    manager.SetupRenderer(canvas.Dc(), font);
    manager.m_left = kScreenWidth / 4;
    manager.m_top = 150;
    manager.m_right = kScreenWidth * 3 / 4;
    manager.m_bottom = kScreenHeight + 400;
    manager.m_text = text.c_str();
    manager.m_textLength = uint32_t(text.size());
    const size_t below = size_t(pixels->pitch) * size_t(kScreenHeight - kFadeBottom);
    uint8_t* const rows = static_cast<uint8_t*>(pixels->bits) + size_t(pixels->pitch) * kFadeBottom;
    std::vector<uint8_t> kept;
    if (!aside)
        IntersectClipRect(canvas.Dc(), 0, 0, kScreenWidth, kFadeBottom);
    for (auto _ : state) {
        if (aside) {
            // A buffer made each frame, as the credits made theirs.
            kept.assign(rows, rows + below);
            manager.Layout(canvas.Dc(), nullptr, nullptr);
            std::memcpy(rows, kept.data(), below);
            kept = std::vector<uint8_t>();
        } else {
            manager.Layout(canvas.Dc(), nullptr, nullptr);
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations());
    DeleteObject(font);
}

BENCHMARK_CAPTURE(Credits, aside_16bit, 16, true);
BENCHMARK_CAPTURE(Credits, clipped_16bit, 16, false);
BENCHMARK_CAPTURE(Credits, aside_32bit, 32, true);
BENCHMARK_CAPTURE(Credits, clipped_32bit, 32, false);
BENCHMARK_CAPTURE(ExtTextOut, 16bit, 16);
BENCHMARK_CAPTURE(ExtTextOut, 32bit, 32);
BENCHMARK_CAPTURE(Layout, 16bit, 16);
BENCHMARK_CAPTURE(Layout, 32bit, 32);
BENCHMARK_CAPTURE(BoxCopy, 16bit, 16);
BENCHMARK_CAPTURE(BoxCopy, 32bit, 32);

} // namespace
