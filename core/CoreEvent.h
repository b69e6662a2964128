// A request to the engine core that changes the world (start or end a module,
// play or stop a video, load, set or destroy levels, rebuild the display). It is
// posted to the core's queue wherever it is made and carried out at the start
// of a later frame, before any phase runs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

enum ECoreEvent : uint32_t {
    CORE_EVENT_START_MODULE = 0, // the module's id
    CORE_EVENT_END_MODULE = 1,
    CORE_EVENT_PLAY_VIDEO = 2, // file, x, y, width, height, subtitle file[, asking script]
    CORE_EVENT_STOP_VIDEO = 3,
    CORE_EVENT_LOAD_LEVEL = 4, // level file
    CORE_EVENT_SET_LEVEL = 5, // level, decor, scene, view
    CORE_EVENT_DESTROY_LEVEL = 6, // level name
    CORE_EVENT_DESTROY_ALL_LEVELS = 7,
    CORE_EVENT_REBUILD_DISPLAY = 8,
};

class CCoreEvent {
public:
    // The parameters are copied; a null one is kept as the empty text.
    CCoreEvent(uint32_t type, std::initializer_list<const char*> parameters = {})
        : m_type(type)
    {
        for (const char* parameter : parameters)
            m_parameters.emplace_back(parameter ? parameter : "");
    }
    virtual ~CCoreEvent() = default;
    CCoreEvent(const CCoreEvent&) = default;
    CCoreEvent& operator=(const CCoreEvent&) = default;

    uint32_t GetType() const { return m_type; }
    void Append(const std::string& parameter) { m_parameters.push_back(parameter); }
    size_t Count() const { return m_parameters.size(); }
    // Parameter `index`, the empty text when the event has fewer.
    const std::string& Text(size_t index) const
    {
        static const std::string none;
        return index < m_parameters.size() ? m_parameters[index] : none;
    }
    // Parameter `index` read as a decimal whole number: leading blanks, a sign
    // and digits; 0 for anything else, and for a value outside the 32-bit range.
    int32_t Number(size_t index) const;

private:
    uint32_t m_type;
    std::vector<std::string> m_parameters;
};
