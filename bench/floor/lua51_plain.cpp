// Plain Lua 5.1 as the system's shared library has it, on the workloads of
// bench_lua4_sections: the floor of the 4.0 layer's sections with nothing of the
// engine linked in (its numbers become text through the C library's printf).
#include "bench/lua4_sections.h"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    lua4bench::RegisterPlain51();
    return true;
}();

} // namespace
