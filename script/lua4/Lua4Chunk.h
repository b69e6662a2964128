// Lua 4.0 precompiled chunks (luac output): reading and checking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One function of a chunk, as luac wrote it.
struct Lua4Proto {
    struct LocVar {
        std::string name;
        int32_t startpc = 0;
        int32_t endpc = 0;
    };
    std::string source;
    int32_t lineDefined = 0;
    int32_t numParams = 0;
    bool isVararg = false;
    int32_t maxStackSize = 0;
    std::vector<LocVar> locVars;
    std::vector<int32_t> lineInfo;
    std::vector<std::string> strings;
    std::vector<double> numbers;
    std::vector<std::unique_ptr<Lua4Proto>> protos;
    std::vector<uint32_t> code; // the 32 significant bits of each instruction
};

// The layout a chunk announces in its header.
struct Lua4ChunkLayout {
    bool littleEndian = true;
    uint8_t intSize = 4;
    uint8_t sizeTSize = 8;
    uint8_t instructionSize = 8;
};

// True when the data starts like a binary chunk (ESC).
bool Lua4IsBinaryChunk(const char* data, size_t size);

// Reads a whole chunk. Both the 32-bit and the 64-bit layouts are read, in either byte
// order, as their header says. On failure `error` holds the loader's message (with the
// chunk name as the user sees it) and `main` is untouched.
bool Lua4LoadChunk(const uint8_t* data, size_t size, const char* chunkName, Lua4Proto& main,
    Lua4ChunkLayout& layout, std::string& error);

// Opcode numbers of the 4.0 virtual machine, in encoding order.
enum Lua4OpCode : uint8_t {
    OP40_END, OP40_RETURN, OP40_CALL, OP40_TAILCALL, OP40_PUSHNIL, OP40_POP, OP40_PUSHINT, OP40_PUSHSTRING,
    OP40_PUSHNUM, OP40_PUSHNEGNUM, OP40_PUSHUPVALUE, OP40_GETLOCAL, OP40_GETGLOBAL, OP40_GETTABLE,
    OP40_GETDOTTED, OP40_GETINDEXED, OP40_PUSHSELF, OP40_CREATETABLE, OP40_SETLOCAL, OP40_SETGLOBAL,
    OP40_SETTABLE, OP40_SETLIST, OP40_SETMAP, OP40_ADD, OP40_ADDI, OP40_SUB, OP40_MULT, OP40_DIV, OP40_POW,
    OP40_CONCAT, OP40_MINUS, OP40_NOT, OP40_JMPNE, OP40_JMPEQ, OP40_JMPLT, OP40_JMPLE, OP40_JMPGT,
    OP40_JMPGE, OP40_JMPT, OP40_JMPF, OP40_JMPONT, OP40_JMPONF, OP40_JMP, OP40_PUSHNILJMP, OP40_FORPREP,
    OP40_FORLOOP, OP40_LFORPREP, OP40_LFORLOOP, OP40_CLOSURE,
    OP40_COUNT
};

// Fields of an instruction (32 significant bits: B and A, or U, above a 6-bit opcode).
inline int Lua4Op(uint32_t i) { return int(i & 0x3F); }
inline int Lua4U(uint32_t i) { return int(i >> 6); }
inline int Lua4S(uint32_t i) { return int(i >> 6) - 33554431; }
inline int Lua4A(uint32_t i) { return int(i >> 15); }
inline int Lua4B(uint32_t i) { return int((i >> 6) & 0x1FF); }
constexpr int kLua4MultRet = 255; // B of a call that keeps all results
constexpr int kLua4ListBatch = 62; // items of a constructor per SETLIST

// What an instruction that goes on to the next one takes from the top of a stack of `depth`
// values and leaves there. A call that keeps all its results leaves `pushes` = -1.
void Lua4StackEffect(uint32_t instruction, int depth, int& pops, int& pushes);

// The name of the local in stack slot `slot` at instruction `pc`, or null.
const char* Lua4LocalName(const Lua4Proto& p, int slot, int pc);
