/*
 * Fills each standard descriptor the caller closed with /dev/null, and remembers when standard
 * output was one of them. keepNumbersTaken has to run before the program opens anything else.
 * writeOutput then reports EBADF for the remembered closed output rather than writing to /dev/null
 * and seeming to succeed.
 */
#include "StandardStreams.h"

#include "CommandLine.h"
#include "DescriptorStreams.h"
#include "OutputPaths.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace jitterloom::render
{
    StandardStreams StandardStreams::keepNumbersTaken()
    {
        StandardStreams streams;
        for (const int number : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        {
            // Skips a descriptor that is open, or whose check failed for some reason other than
            // being closed.
            if (::fcntl (number, F_GETFD) != -1 || errno != EBADF)
                continue;
            if (number == STDOUT_FILENO)
                streams.outputWasClosed = true;
            // The lowest free number is this one, as those below are open.
            const int opened = ::open ("/dev/null", number == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            // An open that did not land on the wanted number is not needed, so it is closed again.
            if (opened >= 0 && opened != number)
                ::close (opened);
        }
        return streams;
    }

    void StandardStreams::writeOutput (const std::string& text) const
    {
        const int error = outputWasClosed ? EBADF : writeWhole (STDOUT_FILENO, text.data(), text.size());
        if (error != 0)
            throw Failure { "cannot write to standard output: " + errorText (error) };
    }
}
