/*
 * Turns text commands into changes of one colour filter, and numeric codes into cross-fades, of
 * which one at a time is owned here. Callers get a bare pointer to the transition, which dies when
 * the next one is made. Around a display rebuild ReleaseDisplay must come before RefreshDisplay:
 * the first stores the filter's colour and switch, the second puts them back and marks the stored
 * state as used.
 */
#include "game/ScreenEffects.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// One "%d": blanks, a sign and digits. False when no digit follows.
bool ScanInteger(const char*& p, int64_t* value, bool* outOfRange)
{
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would make a good
    // number count as out of range.
    errno = 0;
    long long v = strtoll(p, &end, 10);
    if (end == p)
        return false;
    *outOfRange = errno == ERANGE;
    *value = v;
    p = end;
    return true;
}

uint32_t Channel(int64_t value, bool outOfRange)
{
    return outOfRange || value < 0 || value > 255 ? 255u : uint32_t(value);
}

} // namespace

uint32_t ParseColorFilterArgument(const char* text)
{
    static const char* const kKeys[4] = { "R=", "G=", "B=", "A=" };
    uint32_t values[4] = { 0, 0, 0, 0 };
    const char* p = text ? text : "";
    for (int k = 0; k < 4; ++k) {
        // Blanks may stand before G=, B= and A= but not before R=, so " R=10" yields 0.
        if (k > 0)
            while (isspace(static_cast<unsigned char>(*p)))
                ++p;
        if (strncmp(p, kKeys[k], 2) != 0)
            break;
        p += 2;
        int64_t v = 0;
        bool outOfRange = false;
        // A key without digits ends the reading but keeps the earlier channels: "R=10 G=x" gives
        // 0x000A0000.
        if (!ScanInteger(p, &v, &outOfRange))
            break;
        values[k] = Channel(v, outOfRange);
    }
    // "R=255 G=16 B=0 A=128" gives 0x80FF1000.
    return values[3] << 24 | values[0] << 16 | values[1] << 8 | values[2];
}

void CGameScreenEffects::Init()
{
    const uint32_t colour = COLOR_FILTER_START;
    m_filter.Create(&colour);
}

void CGameScreenEffects::ReleaseDisplay(const CTransitionBase* running)
{
    // A second release before the refresh keeps what the first one found.
    if (!m_filterKept) {
        m_keptColour = m_filter.GetColor();
        m_keptEnabled = m_filterEnabled;
        m_filterKept = true;
    }
    m_filter.ReleaseSurface();
    if (!m_transition)
        return;
    if (auto* own = dynamic_cast<CTransition*>(m_transition.get()))
        own->m_keptOverRebuild = m_transition.get() == running;
    m_transition->ReleaseSurfaces();
}

void CGameScreenEffects::RefreshDisplay()
{
    // Without a release before it, a refresh falls back to the start colour and leaves the switch
    // alone.
    const uint32_t colour = m_filterKept ? m_keptColour : COLOR_FILTER_START;
    m_filter.Create(&colour);
    if (m_filterKept)
        m_filterEnabled = m_keptEnabled;
    m_filterKept = false;
    if (m_transition)
        m_transition->CreateSurfaces();
}

void CGameScreenEffects::EndFrame()
{
    if (m_filterEnabled)
        m_filter.Draw();
}

bool CGameScreenEffects::Command(const char* name, const char* argument, std::string* result)
{
    if (result)
        result->clear();
    if (!name)
        return false;
    if (strcasecmp(name, "SetColorFilter") == 0) {
        const uint32_t colour = ParseColorFilterArgument(argument);
        m_filter.SetColor(&colour);
    } else if (strcasecmp(name, "EnableColorFilter") == 0) {
        m_filterEnabled = true;
    } else if (strcasecmp(name, "DisableColorFilter") == 0) {
        m_filterEnabled = false;
    } else if (strcasecmp(name, "IsColorFilterEnabled") == 0) {
        if (result)
            result->assign(1, m_filterEnabled ? '1' : '0');
    } else {
        return false;
    }
    return true;
}

CTransitionBase* CGameScreenEffects::CreateTransition(int32_t code)
{
    uint32_t duration = 0;
    if (code == 1 || code == 25) {
        // The level switch that follows the loading screen's end in the same frame
        // keeps the long cross-fade that has started but not yet run.
        if (auto* fade = m_longFade ? dynamic_cast<CTransition*>(m_transition.get()) : nullptr;
            fade && !fade->m_done && fade->m_startTime == -1)
            return fade;
        // Tested after the pending long fade, so that fade is still handed back while the lock is
        // set. A refusal leaves the current transition in place.
        if (m_transitionLock)
            return nullptr;
        duration = 700;
    } else if (code == 10) {
        m_transitionLock = false;
        duration = 2000;
    } else {
        return nullptr;
    }
    // The old transition goes before the new one is built; the assignment alone would have both
    // alive for a moment.
    m_transition.reset();
    m_transition = std::make_unique<CCrossFadeTransition>();
    m_longFade = code == 10;
    const STransitionParams params { duration, -1 };
    m_transition->SetParams(&params);
    return m_transition.get();
}
