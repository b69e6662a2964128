#include "kit/alloc_limit.h"

#include <cstdio>
#include <cstdlib>

// The sanitizers' heap interface (declared here: not every compiler ships its header).
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace kit {

namespace {
thread_local AllocationLimit* t_limit = nullptr;
}

struct AllocationHooks {
    static void Allocated(const volatile void*, size_t size)
    {
        AllocationLimit* limit = t_limit;
        if (!limit)
            return;
        limit->m_current += static_cast<long long>(size);
        if (limit->m_current > 0 && size_t(limit->m_current) > limit->m_peak)
            limit->m_peak = size_t(limit->m_current);
        if (limit->m_peak > limit->m_limit) {
            t_limit = nullptr; // what follows allocates
            std::fprintf(stderr, "==%s: out of memory: %zu bytes held, more than the limit of %zu==\n",
                limit->m_what, limit->m_peak, limit->m_limit);
            std::abort();
        }
    }
    static void Freed(const volatile void* p)
    {
        AllocationLimit* limit = t_limit;
        if (limit && p)
            limit->m_current -= static_cast<long long>(__sanitizer_get_allocated_size(p));
    }
    // The hooks are installed once a process (the sanitizers keep them for good).
    static bool Install()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size
            && __sanitizer_install_malloc_and_free_hooks(Allocated, Freed) != 0;
        return installed;
    }
};

AllocationLimit::AllocationLimit(size_t bytes, const char* what)
    : m_limit(bytes)
    , m_what(what)
    , m_outer(t_limit)
{
    if (AllocationHooks::Install())
        t_limit = this;
}

AllocationLimit::~AllocationLimit()
{
    if (t_limit == this)
        t_limit = m_outer;
}

bool AllocationLimit::Watched()
{
    return AllocationHooks::Install();
}

} // namespace kit
