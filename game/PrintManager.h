// The print manager: prints documentation cards, chapters, the whole base and screenshots,
// in colour or grey, at one of four qualities. Until pages are rendered it records the jobs
// it is given (their documents and the card texts, absent ones as absent) and reports them
// done.
#pragma once

#include "core/Neighbours.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The printer's resolution settings that the quality stands for.
enum : int32_t {
    PRINT_QUALITY_HIGH = -4,
    PRINT_QUALITY_MEDIUM = -3,
    PRINT_QUALITY_LOW = -2,
    PRINT_QUALITY_DRAFT = -1,
};

// One job as it was asked.
struct SPrintJob {
    std::string document; // "PrintCard", "PrintChapter", "PrintDatabase", "Screenshot"
    // PrintCard: chapter name, sub-chapter name, title, text, legend, credit, picture.
    std::array<std::optional<std::string>, 7> card;
    int32_t chapter = 0;
    bool pictures = false;
};

class CPrintManager : public CCorePrintManager {
public:
    bool Create() override;

    bool PrintCard(const char* chapterName, const char* subChapterName, const char* title, const char* text,
        const char* legend, const char* copyright, const char* picture);
    bool PrintChapter(int32_t chapter, bool pictures);
    bool PrintDatabase(bool pictures);
    bool PrintScreenshot();

    // Pictures and screenshots printed in grey.
    uint8_t m_grey = 0;
    // The printer's resolution setting.
    int32_t m_quality = PRINT_QUALITY_MEDIUM;

    const std::vector<std::string>& Calls() const { return m_calls; }
    const std::vector<SPrintJob>& Jobs() const { return m_jobs; }
    // Tests: the jobs fail.
    void SetFailing(bool failing) { m_failing = failing; }

private:
    bool Record(SPrintJob job);

    std::vector<std::string> m_calls;
    std::vector<SPrintJob> m_jobs;
    bool m_failing = false;
};
