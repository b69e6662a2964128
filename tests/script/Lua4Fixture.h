// A Lua 4.0 state opened as the engine opens it, with the console and the log captured.
#pragma once

#include "script/lua4/Lua4.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Gathers what Lua writes to the console and the log, and gives each test a fresh state with its
// libraries open. The texts are static, hence shared by all tests of a process, so SetUp empties
// them and installs the writers before it opens the state. TearDown closes the state first, then
// removes the writers and the file loader a test may have set.
struct Lua4Capture {
    static std::string& Console()
    {
        static std::string text;
        return text;
    }
    // What went to the standard output alone.
    static std::string& Stdout()
    {
        static std::string text;
        return text;
    }
    static std::vector<std::string>& LogLines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void WriteConsole(int stream, const char* data, size_t size)
    {
        Console().append(data, size);
        if (stream == 1)
            Stdout().append(data, size);
    }
    static void WriteLog(const char* text) { LogLines().push_back(text); }
};

class Lua4Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lua4Capture::Console().clear();
        Lua4Capture::Stdout().clear();
        Lua4Capture::LogLines().clear();
        Lua4SetConsoleWriter(Lua4Capture::WriteConsole);
        Lua4SetLogWriter(Lua4Capture::WriteLog);
        L = lua_open(1024);
        ASSERT_NE(L, nullptr);
        lua_baselibopen(L);
        lua_iolibopen(L);
        lua_strlibopen(L);
        lua_mathlibopen(L);
        lua_dblibopen(L);
    }

    void TearDown() override
    {
        lua_close(L);
        Lua4SetConsoleWriter(nullptr);
        Lua4SetLogWriter(nullptr);
        Lua4SetFileLoader(nullptr);
    }

    // Runs a chunk and returns what it printed.
    std::string Run(const char* code)
    {
        // Emptied first, so that the text returned is this chunk's output alone.
        Lua4Capture::Console().clear();
        EXPECT_EQ(lua_dostring(L, code), 0) << Lua4Capture::Console();
        // Results left by the chunk are dropped, so each run starts from an empty stack.
        lua_settop(L, 0);
        return Lua4Capture::Console();
    }

    const std::string& Console() const { return Lua4Capture::Console(); }
    const std::vector<std::string>& LogLines() const { return Lua4Capture::LogLines(); }

    lua_State* L = nullptr;
};
