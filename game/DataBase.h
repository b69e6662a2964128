// The documentation base: chapters, each with sub-chapters, each with cards (a title, a
// text and an optional picture with its legend and credit line). Every text is an id of the
// string table, fetched when it is needed; only the picture is a file name. A filling
// script builds it; the documentation screen reads it through link texts, lines of
// "@handle[name]" followed by a carriage return and a line feed. The core owns one for
// the whole run and empties it when it ends.
#pragma once

#include "core/Neighbours.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CCard {
    int32_t chapter = 0;
    int32_t subChapter = 0;
    int32_t title = 0; // also the card's name in card lists
    int32_t text = 0;
    int32_t legend = 0;
    int32_t copyright = 0;
    std::string picture; // empty: no picture
};

struct CSubChapter {
    int32_t name = 0;
    std::vector<uint32_t> cards; // card handles, in the order they were added
};

class CChapter {
public:
    virtual ~CChapter() = default;

    int32_t name = -1;
    std::map<uint32_t, CSubChapter> subChapters;
    std::vector<uint32_t> order; // sub-chapter handles, in the order they were added
    bool hasCurrent = false;
    uint32_t current = 0;
};

class CDataBase : public CCoreDataBase {
public:
    CDataBase() = default;
    ~CDataBase() override;

    // Empties the base, then runs the filling script `scriptFile` (its Initialize) and
    // destroys it again.
    bool Create(const char* scriptFile);
    // Empties the base; the current card handle stays.
    void Destroy() override;

    bool AddChapter(int32_t chapter, int32_t name);
    bool AddSubChapter(int32_t chapter, int32_t subChapter, int32_t name);
    bool AddCard(int32_t handle, const CCard* card);

    // A chapter with a current sub-chapter; null (logged) otherwise.
    CChapter* GetChapterByHandle(int32_t chapter);
    bool SetCurChapterByHandle(int32_t chapter);
    // The handle of the chapter at that place of the order list, made current; -1.
    int32_t SetCurChapterByIndex(int32_t index);
    int32_t GetChapterIndex(int32_t chapter) const;
    const char* GetChapterName(int32_t chapter);

    // Looks in the current chapter; the chapter handle is not consulted.
    bool SetCurSubChapterByHandle(int32_t chapter, int32_t subChapter);
    int32_t GetCurSubChapterHandle();
    int32_t GetSubChapterHandle(int32_t chapterIndex, int32_t subChapterIndex);
    int32_t GetSubChapterIndex(int32_t chapter, int32_t subChapter) const;
    const char* GetSubChapterName(int32_t chapter, int32_t subChapter);

    CCard* GetCardByHandle(int32_t handle);
    bool SetCurCardByHandle(int32_t handle);
    // The card after (before) the current one in the current sub-chapter, wrapping round;
    // -1 when there is none.
    int32_t GetNextCardByHandle();
    int32_t GetPrevCardByHandle();

    // Link texts: the sub-chapters of the chapter at a place of the order list or of a
    // handle, and the cards of a sub-chapter. False (the text untouched) when absent.
    bool BuildSubChapterLinkText(int32_t chapterIndex, std::string& text);
    bool BuildSubChapterLinkTextByHandle(int32_t chapter, std::string& text);
    bool BuildCardLinkText(int32_t chapter, int32_t subChapter, std::string& text);

    // The chapters in the order they were added (a handle added twice stands twice).
    const std::vector<uint32_t>& GetChapterOrder() const { return m_order; }
    // How many sub-chapters the chapter at that place of the order list lists; 0, without a
    // line, past the list.
    int32_t GetSubChapterCount(int32_t chapterIndex) const;
    int32_t GetCurCardHandle() const { return m_curCard; }

    // The core's documentation base; null when the core holds another one.
    static CDataBase* FromCore();
    // The string table's text of an id (empty for ids it lacks, and without a core).
    static const char* Text(int32_t id);

private:
    int32_t Neighbour(const char* function, int step);
    // The sub-chapter of a chapter; null, with `function`'s line, when either is absent.
    CSubChapter* FindSubChapter(const char* function, int32_t chapter, int32_t subChapter);
    // Builds a link text with `fill` and gives it to `text`; out of memory: `function`'s
    // line, the text empty, false.
    template <class Fill> bool BuildLinks(const char* function, std::string& text, Fill fill);
    bool AppendSubChapters(const CChapter& chapter, std::string& text);

    std::map<uint32_t, CChapter> m_chapters;
    std::vector<uint32_t> m_order;
    std::map<uint32_t, CCard> m_cards;
    bool m_hasCurChapter = false;
    uint32_t m_curChapter = 0;
    int32_t m_curCard = -1;
};
