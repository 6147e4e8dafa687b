#pragma once

// The renderer's standard input, output and error as the caller left them.

#include <string>

namespace jitterloom::render
{
    class StandardStreams
    {
    public:
        // Puts /dev/null in the place of each standard stream the caller
        // closed, before anything else is opened: a file opened later would
        // otherwise take its number, and a message or the help meant for the
        // stream would be written into that file.
        static StandardStreams keepNumbersTaken();

        // Writes all of `text` to standard output; throws a Failure saying
        // why when it cannot (a full device, a stream the caller closed), as
        // text that never arrived is no success.
        void writeOutput (const std::string& text) const;

    private:
        bool outputWasClosed = false;
    };
}
