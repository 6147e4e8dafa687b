/*
 * Opens a file for reading by its raw byte name and records its stat, or the errno of the step
 * that failed. A failed step leaves the descriptor closed, and openProblem turns that errno into a
 * short message.
 */
#include "OpenedFile.h"

#include <cerrno>

#include <fcntl.h>

namespace jitterloom::render
{
    juce::String OpenedFile::openProblem() const
    {
        // What a name that leads nowhere has always been called.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG)
            return "no such file";
        return "cannot read the file";
    }

    OpenedFile openForReading (const std::string& path)
    {
        OpenedFile file;
        // O_NONBLOCK keeps a FIFO with no writer from holding the open. O_NOCTTY keeps a terminal
        // from becoming the controlling one.
        file.descriptor = Descriptor (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (! file.isOpen() || ::fstat (file.descriptor.get(), &file.info) != 0)
        {
            // errno is taken before reset(), because the close inside reset() could change it.
            file.error = errno;
            file.descriptor.reset();
            return file;
        }

        const int flags = ::fcntl (file.descriptor.get(), F_GETFL);
        // Clears O_NONBLOCK again so that later reads block as usual.
        if (flags == -1 || ::fcntl (file.descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        {
            file.error = errno;
            file.descriptor.reset();
        }
        return file;
    }
}
