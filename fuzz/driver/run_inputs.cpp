// Runs a fuzz target over files or folders of inputs, without libFuzzer. Takes
// libFuzzer's memory limits: -malloc_limit_mb=N (what one input may take from the
// heap, through the sanitizers' heap hooks) and -rss_limit_mb=N (the process's
// peak resident memory, checked after each input); a breach is a finding: the
// runner says so and fails. Other options starting with '-' are ignored.
#include "kit/alloc_limit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

size_t g_mallocLimitMb = 0;
size_t g_rssLimitMb = 0;

long PeakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // kilobytes on Linux
}

bool RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
        const std::string what = "malloc limit of " + std::to_string(g_mallocLimitMb) + " Mb: " + path.string();
        std::optional<kit::AllocationLimit> limit;
        if (g_mallocLimitMb)
            limit.emplace(g_mallocLimitMb << 20, what.c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    if (g_rssLimitMb && size_t(PeakRssMb()) > g_rssLimitMb) {
        std::fprintf(stderr, "==out-of-memory (used: %ldMb; exceeds: %zuMb) after %s==\n", PeakRssMb(),
            g_rssLimitMb, path.string().c_str());
        return false;
    }
    return true;
}

bool Option(const char* arg, const char* name, size_t& value)
{
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return false;
    value = std::strtoul(arg + n, nullptr, 10);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            Option(argv[i], "-malloc_limit_mb=", g_mallocLimitMb) || Option(argv[i], "-rss_limit_mb=", g_rssLimitMb);
            continue;
        }
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) {
                    if (!RunFile(e.path()))
                        return 1;
                    ++count;
                }
        } else {
            if (!RunFile(p))
                return 1;
            ++count;
        }
    }
    std::printf("ran %d inputs\n", count);
    return 0;
}
