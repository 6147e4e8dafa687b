#pragma once

// A file the renderer reads (IN, the --load-state file), opened once by its
// name and from then on known only by its descriptor: every check and every
// read is of that very file, whatever later happens to the name.

#include "Descriptor.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

#include <sys/stat.h>

namespace jitterloom::render
{
    // Which file, as the system tells files apart.
    struct FileIdentity
    {
        dev_t device;
        ino_t inode;

        bool operator== (const FileIdentity& other) const noexcept
        {
            return device == other.device && inode == other.inode;
        }
    };

    inline FileIdentity identityOf (const struct stat& info) noexcept { return { info.st_dev, info.st_ino }; }

    struct OpenedFile
    {
        Descriptor descriptor;
        struct stat info {};   // of the open file
        int error = 0;         // errno of the open that failed

        bool isOpen() const noexcept { return descriptor.isOpen(); }

        std::optional<FileIdentity> identity() const
        {
            return isOpen() ? std::optional<FileIdentity> (identityOf (info)) : std::nullopt;
        }

        // Why it could not be opened, for messages: "no such file" or
        // "cannot read the file".
        juce::String openProblem() const;
    };

    // Opens `path` (its bytes as they are) for reading without waiting: a
    // FIFO with no writer would hold the run forever, and a terminal must not
    // become the program's own. The descriptor then blocks as usual.
    OpenedFile openForReading (const std::string& path);
}
