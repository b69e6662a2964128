// The journal's state for the whole run: the news received (a map of news ids,
// each its own value), the twelve page lists, the current page and the count of
// pages the player may turn to. The journal's rules over it are `CJournal`'s
// (game/screens/Journal.h); the journal screen, the game commands, the new-game
// reset and the journal's save record share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CJournalState {
public:
    static constexpr int32_t kPages = 12;

    static CJournalState& Get();

    // A new game: no news, page 1, no page unlocked (the page lists stay).
    void Reset();
    // Tests: the state of the program's start (page lists empty too).
    void ResetAll();

    std::map<int32_t, int32_t> m_news;
    // Filled only by CJournal::BuildPages.
    std::array<std::vector<int32_t>, kPages> m_pages;
    int32_t m_currentPage = 1;
    int32_t m_unlockedPages = 0;
};
