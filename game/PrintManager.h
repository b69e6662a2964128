// The print manager: prints documentation cards, whole chapters, the whole documentation
// base and screenshots of the game window on the default printer, in colour or with grey
// pictures, at one of four qualities. Every job opens the default printer afresh and
// keeps it open until the next job, Destroy or the destructor.
//
// A card page: the chapter and sub-chapter headings and the title over the body text, the
// picture (a JPEG file of the data) with its legend and credit line, or both; every
// measure is a thousandth of the printable width or height. Text that does not fit on
// the first page goes on further pages, ten pages at most.
#pragma once

#include "core/Neighbours.h"
#include "os/gdi_bitmap.h"
#include "os/gdi_text.h"

#include <cstdint>
#include <string>

// The printer's resolution settings that the quality stands for.
enum : int32_t {
    PRINT_QUALITY_HIGH = -4,
    PRINT_QUALITY_MEDIUM = -3,
    PRINT_QUALITY_LOW = -2,
    PRINT_QUALITY_DRAFT = -1,
};

class CPrintManager : public CCorePrintManager {
public:
    CPrintManager() = default;
    ~CPrintManager() override;
    CPrintManager(const CPrintManager&) = delete;
    CPrintManager& operator=(const CPrintManager&) = delete;

    // Releases any open printer; true.
    bool Create() override;
    void Destroy();

    // Opens the default printer (portrait, colour, the manager's quality); false, with a
    // line in the log for each way it can fail.
    bool CreatePrinter();
    void ReleasePrinter();

    // Converts bottom-up rows of 3-byte pixels (blue, green, red), each padded to four
    // bytes, to grey in place; the padding is left alone. False for null pixels.
    static bool ConvertToGrey(uint8_t* pixels, int32_t width, int32_t height);
    // A JPEG picture of the data as a 24-bit bitmap for the memory context; null when it
    // cannot be read. The sizes are 0 then.
    HBITMAP LoadPicture(const char* file, HDC memory, int32_t& width, int32_t& height, bool grey);
    // Removes the link markup ("@handle[text]" prints as "text"; stray "@", "[" and "]"
    // go). False, with the text unchanged, for a link number of 16 digits.
    static bool StripLinkMarkup(std::string& text);
    // How much of `text` fits in the rectangle with the font: true with the whole count
    // when all of it does (rest null) or none (count 0, rest null); false with the count
    // before the last blank that fits and the rest after it otherwise.
    static bool FitText(const char* text, HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, HFONT font,
        int32_t& count, const char*& rest);

    // One card on one or more pages of the open document.
    bool PrintPage(const char* chapterName, const char* subChapterName, const char* title, const char* text,
        const char* legend, const char* copyright, const char* picture);

    bool PrintCard(const char* chapterName, const char* subChapterName, const char* title, const char* text,
        const char* legend, const char* copyright, const char* picture);
    // The cards of a chapter into the open document; false for an absent chapter and
    // when a card's picture could not be read (the other cards print).
    bool PrintCards(int32_t chapter, bool pictures);
    bool PrintChapter(int32_t chapter, bool pictures);
    bool PrintDatabase(bool pictures);
    bool PrintScreenshot();

    // Pictures and screenshots printed in grey.
    uint8_t m_grey = 0;
    // The printer's resolution setting.
    int32_t m_quality = PRINT_QUALITY_MEDIUM;

private:
    // Begins the document of that name on the open printer; false when it cannot be begun.
    bool BeginDocument(const char* name);
    // Ends it; false when it could not be written.
    bool EndDocument();

    // Set by PrintCards when a card could not be printed.
    bool m_cardFailed = false;
    HANDLE m_printer = nullptr;
    HDC m_dc = nullptr;
};
