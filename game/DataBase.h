// The documentation database the core owns: emptied when the core ends.
#pragma once

#include "core/Neighbours.h"

class CDataBase : public CCoreDataBase {
public:
    void Destroy() override { ++m_destroyed; }
    int m_destroyed = 0;
};
