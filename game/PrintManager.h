// The print manager: records what it is asked until printing renders pages.
#pragma once

#include "core/Neighbours.h"

#include <string>
#include <vector>

class CPrintManager : public CCorePrintManager {
public:
    bool Create() override
    {
        m_calls.push_back("Create");
        return true;
    }
    const std::vector<std::string>& Calls() const { return m_calls; }

private:
    std::vector<std::string> m_calls;
};
