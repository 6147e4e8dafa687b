/*
 * Puts the framework's InputStream and OutputStream over raw descriptors. Input reads straight
 * from a descriptor it owns and closes, and it tracks its position itself. Output collects bytes
 * in a 64 KiB buffer and writes it out with writeWhole on flush, on a seek and on destruction. The
 * first errno is stored in the caller's `failure` int, and after that every call returns false.
 */
#include "DescriptorStreams.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace jitterloom::render
{
    // Partial writes move on through the bytes. EINTR is retried. A write that returns 0 is
    // reported as EIO, so the loop cannot spin forever.
    int writeWhole (int descriptor, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto done = ::write (descriptor, bytes, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return done < 0 ? errno : EIO;
            bytes += done;
            size -= (size_t) done;
        }
        return 0;
    }

    //==========================================================================
    DescriptorInputStream::DescriptorInputStream (int d) : descriptor (d) {}

    DescriptorInputStream::~DescriptorInputStream()
    {
        ::close (descriptor);
    }

    // Calls fstat each time, so a file cut short is seen. If fstat fails this gives -1, and
    // isExhausted then reports true.
    juce::int64 DescriptorInputStream::getTotalLength()
    {
        struct stat info;
        return ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : -1;
    }

    bool DescriptorInputStream::isExhausted()
    {
        return position >= getTotalLength();
    }

    // Loops until `bytes` have arrived or a read gives 0 or an error. It returns the count that
    // did arrive, which may be short, and `position` grows by just that count.
    int DescriptorInputStream::read (void* destination, int bytes)
    {
        auto* into = static_cast<char*> (destination);
        int done = 0;
        while (done < bytes)
        {
            const auto got = ::read (descriptor, into + done, (size_t) (bytes - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += (int) got;
        }
        position += done;
        return done;
    }

    bool DescriptorInputStream::setPosition (juce::int64 newPosition)
    {
        if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
            return false;
        position = newPosition;
        return true;
    }

    //==========================================================================
    // As large as the framework's file stream buffers, times four: a block
    // of a few frames costs no system call of its own.
    constexpr size_t outputBufferBytes = 1 << 16;

    DescriptorOutputStream::DescriptorOutputStream (int d, int& failureTo)
        : descriptor (d), failure (failureTo), buffer (outputBufferBytes)
    {
    }

    DescriptorOutputStream::~DescriptorOutputStream()
    {
        writeBuffered();
    }

    void DescriptorOutputStream::flush()
    {
        writeBuffered();
    }

    bool DescriptorOutputStream::fail (int error)
    {
        failure = error;
        return false;
    }

    // `buffered` is cleared even when the write fails. The stream is dead from then on, because
    // `failure` is set and every call checks it first.
    bool DescriptorOutputStream::writeBuffered()
    {
        if (failure != 0)
            return false;
        const auto error = writeWhole (descriptor, buffer.data(), buffered);
        buffered = 0;
        return error == 0 || fail (error);
    }

    bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
    {
        if (! writeBuffered())
            return false;
        if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
            return fail (errno);
        position = newPosition;
        return true;
    }

    // For example, with 65000 of 65536 bytes buffered, a 1000-byte write flushes and then buffers
    // its bytes. A 70000-byte write flushes and then goes straight through writeWhole.
    bool DescriptorOutputStream::write (const void* data, size_t size)
    {
        if (failure != 0)
            return false;

        if (buffered + size > buffer.size())
        {
            if (! writeBuffered())
                return false;

            // Too large to buffer: straight through.
            if (size > buffer.size())
            {
                if (const auto error = writeWhole (descriptor, data, size))
                    return fail (error);
                position += (juce::int64) size;
                return true;
            }
        }

        std::memcpy (buffer.data() + buffered, data, size);
        buffered += size;
        position += (juce::int64) size;
        return true;
    }
}
