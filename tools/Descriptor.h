/*
 * Owns one file descriptor, with -1 meaning none, and closes it when destroyed or reset. A move
 * passes ownership through release(), and copying is deleted, so no two objects ever close the
 * same descriptor.
 */
#pragma once

// An open file descriptor with one owner, closed when it goes.

#include <unistd.h>

namespace jitterloom::render
{
    class Descriptor
    {
    public:
        Descriptor() = default;
        explicit Descriptor (int d) noexcept : descriptor (d) {}
        ~Descriptor() { reset(); }

        Descriptor (Descriptor&& other) noexcept : descriptor (other.release()) {}
        Descriptor& operator= (Descriptor&& other) noexcept
        {
            // A self-move is skipped, because reset() would close the very descriptor that
            // release() then hands back.
            if (this != &other)
            {
                reset();
                descriptor = other.release();
            }
            return *this;
        }

        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        int get() const noexcept { return descriptor; }
        bool isOpen() const noexcept { return descriptor >= 0; }

        // Gives the descriptor to the caller, who must close it; this object is left owning
        // nothing.
        int release() noexcept
        {
            const int d = descriptor;
            descriptor = -1;
            return d;
        }

        void reset() noexcept
        {
            if (descriptor >= 0)
                ::close (descriptor);
            descriptor = -1;
        }

    private:
        int descriptor = -1;
    };
}
