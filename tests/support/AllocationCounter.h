#pragma once

#include <cstddef>

// Counts heap allocations (malloc, calloc, realloc, aligned and C++ new, which
// all end in malloc here) made on the calling thread. The test programs
// interpose the C allocator to feed it, except under sanitizers, which own the
// allocator themselves: then available() is false.
namespace alloc_count
{
    bool available() noexcept;

    class Scope
    {
    public:
        Scope() noexcept;
        std::size_t count() const noexcept;

    private:
        std::size_t start;
    };

    // While it lives, the n-th heap allocation on the calling thread from its
    // construction on fails (malloc returns null, new throws std::bad_alloc).
    // Only where available().
    class FailNth
    {
    public:
        explicit FailNth (std::size_t n) noexcept;
        ~FailNth();
        bool triggered() const noexcept;

        FailNth (const FailNth&) = delete;
        FailNth& operator= (const FailNth&) = delete;
    };
}
