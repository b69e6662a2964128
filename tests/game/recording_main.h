// The interface underneath a puzzle's screen, or current over a level, under
// test: the dialogue lines, stops and interface commands it hears recorded in the
// core fixture's call list, its updates and drawings kept (and not passed on).
#pragma once

#include "core/core_fixture.h"

#include <string>
#include <vector>

namespace coretest {

template <class Base> class RecordingMain : public Base {
public:
    using Base::Base;
    bool PlayDialog(
        const char* speaker, int32_t mode, uint32_t line, uint32_t* colour, CCoreSoundManager*) override
    {
        Calls().push_back("Dialog " + std::string(speaker) + " " + std::to_string(mode) + " "
            + std::to_string(line) + " " + std::to_string(*colour));
        return true;
    }
    void StopDialog() override { Calls().push_back("StopDialog"); }
    const char* SendCommand(const char* command, const char* argument) override
    {
        Calls().push_back("Command " + std::string(command) + " " + argument);
        return nullptr;
    }
    void Update(uint32_t time) override { m_updates.push_back(time); }
    void Draw() override { ++m_draws; }
    std::vector<uint32_t> m_updates;
    int m_draws = 0;
};

} // namespace coretest
