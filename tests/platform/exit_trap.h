// Catches the end of the process in tests: OsExit throws ExitCalled instead.
#pragma once

#include "os/kernel.h"

struct ExitCalled {
    int code;
};

class ExitTrap {
public:
    ExitTrap() { m_previous = OsSetExitHandler(Throw); }
    ~ExitTrap() { OsSetExitHandler(m_previous); }
    ExitTrap(const ExitTrap&) = delete;
    ExitTrap& operator=(const ExitTrap&) = delete;

private:
    static void Throw(int code) { throw ExitCalled { code }; }
    OsExitHandler m_previous;
};

// Runs `body`, which must end the process; returns the exit code (-1 if it returned).
template <class Body> int ExitCodeOf(Body&& body)
{
    ExitTrap trap;
    try {
        body();
    } catch (const ExitCalled& exit) {
        return exit.code;
    }
    return -1;
}
