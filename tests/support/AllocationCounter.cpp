#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define JITTERLOOM_COUNT_ALLOCATIONS 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define JITTERLOOM_COUNT_ALLOCATIONS 0
 #endif
#endif
#ifndef JITTERLOOM_COUNT_ALLOCATIONS
 #define JITTERLOOM_COUNT_ALLOCATIONS 1
#endif

namespace
{
    // Per thread, so the message thread and the test runner don't disturb a count.
    thread_local std::size_t allocations = 0;

    // The allocation number that fails, or 0 for none; set by FailNth.
    thread_local std::size_t failingAllocation = 0;
    thread_local bool failed = false;

    // Counts one allocation; false when it is the one that must fail. Unused
    // where the sanitizers own the allocator.
    [[maybe_unused]] bool admit() noexcept
    {
        if (++allocations != failingAllocation)
            return true;
        failed = true;
        return false;
    }
}

namespace alloc_count
{
    bool available() noexcept { return JITTERLOOM_COUNT_ALLOCATIONS != 0; }
    Scope::Scope() noexcept : start (allocations) {}
    std::size_t Scope::count() const noexcept { return allocations - start; }

    FailNth::FailNth (std::size_t n) noexcept
    {
        failingAllocation = n > 0 ? allocations + n : 0;
        failed = false;
    }

    FailNth::~FailNth() { failingAllocation = 0; }
    bool FailNth::triggered() const noexcept { return failed; }
}

#if JITTERLOOM_COUNT_ALLOCATIONS
// glibc's own entry points, which the replacements below forward to. C++ new
// and JUCE's HeapBlock both end up here.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    // Declared here because the program includes no C header that does.
    void* malloc (std::size_t);
    void* calloc (std::size_t, std::size_t);
    void* realloc (void*, std::size_t);
    void* memalign (std::size_t, std::size_t);
    void* aligned_alloc (std::size_t, std::size_t);
    int posix_memalign (void**, std::size_t, std::size_t);

    void* malloc (std::size_t size)                   { return admit() ? __libc_malloc (size) : nullptr; }
    void* calloc (std::size_t n, std::size_t size)    { return admit() ? __libc_calloc (n, size) : nullptr; }
    void* realloc (void* p, std::size_t size)         { return admit() ? __libc_realloc (p, size) : nullptr; }
    void* memalign (std::size_t a, std::size_t size)  { return admit() ? __libc_memalign (a, size) : nullptr; }
    void* aligned_alloc (std::size_t a, std::size_t size) { return admit() ? __libc_memalign (a, size) : nullptr; }

    int posix_memalign (void** out, std::size_t a, std::size_t size)
    {
        void* p = admit() ? __libc_memalign (a, size) : nullptr;
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
#endif
