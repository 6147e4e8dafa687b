#pragma once

// The framework's stream interfaces over open file descriptors. The renderer
// opens its files by their names' own bytes, which the framework's file
// classes cannot take (they hold names as UTF-8 strings), and needs the
// system's reason for every failed write, which its file stream drops.

#include <juce_core/juce_core.h>

#include <vector>

namespace jitterloom::render
{
    // Writes all of `size` bytes; 0, or the errno of the write that failed.
    int writeWhole (int descriptor, const void* data, size_t size);

    // Reads a file through a descriptor it owns and closes.
    class DescriptorInputStream : public juce::InputStream
    {
    public:
        explicit DescriptorInputStream (int descriptor);
        ~DescriptorInputStream() override;

        // The file's length as it is now, so a file cut short is seen.
        juce::int64 getTotalLength() override;
        bool isExhausted() override;
        int read (void* destination, int bytes) override;
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64 newPosition) override;

    private:
        int descriptor;
        juce::int64 position = 0;
    };

    // Writes, buffered, through a descriptor someone else owns and closes.
    // After a failure every call fails, and `failure` holds its errno.
    class DescriptorOutputStream : public juce::OutputStream
    {
    public:
        DescriptorOutputStream (int descriptor, int& failure);

        // Writes out what is buffered; nothing more can be reported here.
        ~DescriptorOutputStream() override;

        // Writes out what is buffered, without syncing it to disk.
        void flush() override;
        juce::int64 getPosition() override { return position; }
        // Writes out what is buffered first; false when that or the move fails.
        bool setPosition (juce::int64 newPosition) override;
        bool write (const void* data, size_t size) override;

    private:
        bool writeBuffered();
        bool fail (int error);

        int descriptor;
        int& failure;
        juce::int64 position = 0;
        std::vector<char> buffer;
        size_t buffered = 0;
    };
}
