/*
 * Counts failures by kind in one locked map: the first of a kind writes its line, later ones just
 * add to a count that reports leave standing and forgetting erases.
 */
#include "log/Log.h"

#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct SFailures {
    std::mutex lock;
    std::map<std::string, unsigned long> counts; // in the order of their kinds' names
};

SFailures& Failures()
{
    static auto* failures = new SFailures; // kept to the end of the process: threads fail late too
    return *failures;
}

} // namespace

bool LogFailureOnce(const std::string& kind, const char* format, ...)
{
    SFailures& f = Failures();
    {
        std::lock_guard<std::mutex> hold(f.lock);
        // A new kind starts at 0, so its first call reads 0 and goes on to write; the second reads
        // 1 and returns.
        if (f.counts[kind]++ > 0)
            return false;
    }
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
    return true;
}

void LogRepeatedFailures()
{
    // Copied under the lock and written after it: slow output then holds up no counting thread.
    std::vector<std::pair<std::string, unsigned long>> repeated;
    {
        SFailures& f = Failures();
        std::lock_guard<std::mutex> hold(f.lock);
        for (const auto& [kind, count] : f.counts)
            if (count > 1)
                repeated.emplace_back(kind, count);
    }
    for (const auto& [kind, count] : repeated)
        Log("Erreur ( %s ) : %lu fois en tout\n", kind.c_str(), count);
}

void LogForgetFailures(const std::string& prefix)
{
    SFailures& f = Failures();
    std::lock_guard<std::mutex> hold(f.lock);
    // Names that share a prefix lie together in the sorted map, from lower_bound on.
    for (auto it = f.counts.lower_bound(prefix); it != f.counts.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = f.counts.erase(it);
}
