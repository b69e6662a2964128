// The core's eight fonts as the interface items keep them: the descriptions
// and the character set the core gives at its creation.
#pragma once

#include "core/Neighbours.h"

#include <string>
#include <vector>

class CCoreFontManager : public CCoreFonts {
public:
    struct Font {
        std::string face;
        int32_t height;
        int32_t weight;
        bool italic;
    };

    bool Initialize(const SCoreFontDesc* fonts, int count, uint32_t charset) override;
    void ReleaseFonts() override;

    const std::vector<Font>& GetFonts() const { return m_fonts; }
    uint32_t GetCharset() const { return m_charset; }

private:
    std::vector<Font> m_fonts;
    uint32_t m_charset = 0;
};
