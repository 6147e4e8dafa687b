#pragma once

// jitterloom-render's command line: the options, the usage text, the exit
// codes and the one-line failures the program ends with.

#include "PluginInstance.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace jitterloom::render
{
    constexpr const char* programName = "jitterloom-render";

    enum ExitCode
    {
        exitOk = 0,
        exitFailed = 1,   // bad input file, parameter value, state file, or a write error
        exitUsage = 2     // the command line itself is malformed
    };

    // Ends the run: "<programName>: <message>" on stderr and the exit code.
    struct Failure
    {
        juce::String message;
        int code = exitFailed;
    };

    extern const char* const usageText;

    // File names and --set texts are the arguments' bytes as they are: a
    // name need not be UTF-8, and is used as given, as cp and sox use it.
    struct Options
    {
        std::string inPath, outPath;
        double tempo = 120.0;
        bool playing = true;
        int blockSize = host::PluginInstance::initialMaximumBlockSize;
        std::vector<std::string> sets;
        std::string loadState, saveState;
        bool bypass = false;
        bool describe = false;
        bool help = false;
    };

    // Reads the arguments after the program name. A malformed command line,
    // an empty file name among them, throws a Failure with exitUsage.
    Options parseCommandLine (const std::vector<std::string>& args);
}
