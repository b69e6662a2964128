// Writes Lua 4.0 precompiled chunks, as luac 4.0 lays them out, from a readable
// description: fields by name, code as "OPNAME operands" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitLua4Function {
    struct Local {
        std::string name;
        int32_t startpc, endpc;
    };
    std::string source = "=(none)";
    int32_t lineDefined = 0;
    int32_t numParams = 0;
    bool isVararg = false;
    int32_t maxStackSize = 2;
    std::vector<Local> locals;
    std::vector<int32_t> lineInfo;
    std::vector<std::string> strings;
    std::vector<double> numbers;
    std::vector<KitLua4Function> functions;
    // One instruction a line: "GETGLOBAL 1", "CALL 1 0", "JMP -3" (signed for S operands).
    std::vector<std::string> code;
};

struct KitLua4Layout {
    int sizeTSize = 8;       // 4 for the 32-bit layout
    int instructionSize = 8; // 4 for the 32-bit layout
    bool bigEndian = false;
};

// Encodes one instruction line; throws std::runtime_error on an unknown name.
uint32_t KitLua4Encode(const std::string& line);

// Reads a function from its listing: "function", then one field a line ("source "@a.lua"",
// "linedefined 0", "params 0", "vararg 0", "maxstack 4", "local "x" 1 6", "lines 0 1 ...",
// "string "hi"", "number 1.5", nested "function ... end" blocks), then "code" and one
// instruction a line up to "end". Strings are quoted, with \\, \", \n, \t and \ddd escapes.
// Throws std::runtime_error on a malformed listing.
KitLua4Function KitLua4ParseListing(const std::string& text);

std::vector<uint8_t> KitLua4WriteChunk(const KitLua4Function& main, const KitLua4Layout& layout = {});
