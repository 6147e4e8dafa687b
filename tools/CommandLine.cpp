/*
 * Turns the renderer's argument list into an Options value and holds the usage text that describes
 * it. Arguments are scanned left to right: flags set fields, options with a value consume the
 * argument after them, and anything else not starting with '-' is kept as a file name. Every
 * problem is thrown as a Failure with exitUsage, and its text passes user bytes through shownText.
 * When --help or --describe is given, the file-name checks are skipped.
 */
#include "CommandLine.h"

#include "ShownText.h"
#include "StrictUtf8.h"

#include <cmath>
#include <cstdlib>

namespace jitterloom::render
{
    // The ranges written here (20 to 999, 1 to 65536) also appear as literals in the error
    // messages below and as the constants that follow. A change to a limit has to be made in all
    // three places.
    const char* const usageText =
        "usage: jitterloom-render IN.wav OUT.wav [--tempo BPM] [--stopped] [--block N]\n"
        "                         [--set ID=VALUE]... [--load-state FILE] [--save-state FILE]\n"
        "                         [--bypass]\n"
        "       jitterloom-render --describe\n"
        "\n"
        "Plays IN (mono or stereo) through Jitterloom and writes OUT as 32-bit float WAV\n"
        "at IN's sample rate and channel count.\n"
        "\n"
        "IN is a WAV (RIFF or RF64) or AIFF/AIFC file at 8000 to 768000 Hz with 8, 16,\n"
        "24 or 32-bit integer or 32/64-bit float samples; any other file is refused.\n"
        "A file that ends before the audio its header declares renders the frames it\n"
        "holds, and says so on stderr.\n"
        "A rate that is not a whole number of Hz (AIFF can hold one) is rounded to the\n"
        "nearest; IN is rendered and OUT written at that rate, with a note on stderr.\n"
        "\n"
        "  --tempo BPM        host tempo, 20 to 999 (default 120); the transport plays\n"
        "  --stopped          the transport is stopped: the audio is not stuttered\n"
        "  --block N          samples per processing block, 1 to 65536 (default 1024)\n"
        "  --set ID=VALUE     set a parameter: a raw value in its unit (mix=50), its own\n"
        "                     display text (stutterTimeBpm=1/16 T, filterFreq=8.00 kHz) or\n"
        "                     a number in a unit its texts show (filterFreq=0.5 kHz);\n"
        "                     applied after --load-state\n"
        "  --load-state FILE  restore a state saved with --save-state (or by a host); a\n"
        "                     state the plug-in would ignore is an error here\n"
        "  --save-state FILE  save the instance's state after the render\n"
        "  --bypass           run the host's bypass: the audio passes unchanged\n"
        "  --describe         print the registration result and the parameters\n"
        "\n"
        "OUT and the --save-state file are written whole or not at all: each goes to a\n"
        "temporary file beside it, renamed over it at the end; an interrupted or failed\n"
        "run leaves them untouched, unless its error line says OUT was already replaced.\n"
        "A symbolic link is written through to the file it names; one in a sticky,\n"
        "world-writable folder (as /tmp) only when its owner is the user running the\n"
        "renderer or the folder's owner, as the kernel protects such links.\n"
        "Refused: a device, FIFO or socket as OUT or state file; one another user owns\n"
        "in a sticky folder; OUT or the state file being IN or each other, or OUT the\n"
        "--load-state file (compared as files, however spelt); a pipe or FIFO as IN;\n"
        "an empty file name; any other --set text (input=0x10, mix=50 %,\n"
        "stutterTimeFree=12 kHz, or one that is not UTF-8).\n"
        "\n"
        "File names are used as the bytes given, UTF-8 or not; messages show a byte\n"
        "that is not UTF-8, or a control character, as \\xNN.\n"
        "\n"
        "Exit status: 0 done, 1 failed, 2 bad command line, 128 + the signal when\n"
        "interrupted: 130 by SIGINT, 143 by SIGTERM, 129 by SIGHUP.\n";

    namespace
    {
        constexpr double minimumTempo = 20.0;
        constexpr double maximumTempo = 999.0;
        constexpr int maximumBlock = 65536;

        // Reads a whole argument as a finite decimal number, e.g. " 120 " gives 120 and "1e2"
        // gives 100, and returns false on any trouble. "0x10", "inf", "12 kHz" and "120bpm" fail
        // the character check. A lone "-" fails because strtod consumes nothing. "1e999" fails
        // isfinite because strtod overflows to infinity.
        bool readNumber (const std::string& bytes, double& value)
        {
            // Bytes that are not UTF-8 are refused before any conversion, so fromUTF8 never has to
            // make sense of them.
            if (! StrictUtf8::isValid (bytes))
                return false;
            const auto t = juce::String::fromUTF8 (bytes.data(), (int) bytes.size()).trim();
            if (t.isEmpty() || ! t.containsOnly ("0123456789.+-eE"))
                return false;
            char* end = nullptr;
            const auto s = t.toStdString();
            value = std::strtod (s.c_str(), &end);
            // Both checks are needed: the end pointer must reach the last character, so "1.2.3"
            // fails after strtod stops at the second dot.
            return end == s.c_str() + s.size() && std::isfinite (value);
        }
    }

    Options parseCommandLine (const std::vector<std::string>& args)
    {
        Options o;
        std::vector<std::string> positional;

        for (size_t i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            // Takes the next argument as the value and advances i, so the value is never scanned
            // again as an option. A value starting with '-', as in "--set -x", is still taken as
            // the value.
            const auto needValue = [&]() -> std::string
            {
                if (i + 1 >= args.size())
                    throw Failure { shownText (a) + ": missing value", exitUsage };
                return args[++i];
            };
            // Like needValue, but an empty string is refused, because an empty name cannot name a
            // file.
            const auto needPath = [&]
            {
                const auto path = needValue();
                if (path.empty())
                    throw Failure { shownText (a) + ": the file name is empty", exitUsage };
                return path;
            };

            if (a == "--help" || a == "-h")            o.help = true;
            else if (a == "--describe")                o.describe = true;
            else if (a == "--stopped")                 o.playing = false;
            else if (a == "--bypass")                  o.bypass = true;
            else if (a == "--set")                     o.sets.push_back (needValue());
            else if (a == "--load-state")              o.loadState = needPath();
            else if (a == "--save-state")              o.saveState = needPath();
            else if (a == "--tempo")
            {
                const auto v = needValue();
                // o.tempo is written before the range test, so a rejected value may sit in it, but
                // the throw means the Options are never returned.
                if (! readNumber (v, o.tempo) || o.tempo < minimumTempo || o.tempo > maximumTempo)
                    throw Failure { "--tempo " + shownText (v) + ": the tempo must be a number from 20 to 999 BPM", exitUsage };
            }
            else if (a == "--block")
            {
                const auto v = needValue();
                double n = 0.0;
                // The floor comparison rejects fractions such as 1.5, while "1e3" passes as 1000.
                // The range test happens before the cast, so the int conversion below cannot
                // overflow.
                if (! readNumber (v, n) || n != std::floor (n) || n < 1.0 || n > maximumBlock)
                    throw Failure { "--block " + shownText (v) + ": the block size must be a whole number from 1 to 65536", exitUsage };
                o.blockSize = (int) n;
            }
            else if (a.size() > 1 && a[0] == '-')
                throw Failure { shownText (a) + ": unknown option", exitUsage };
            else
                positional.push_back (a);
        }

        // Any file names given alongside --help or --describe are ignored, and none are required.
        if (o.help || o.describe)
            return o;

        // Exactly two names are needed. With too many, every name is listed, e.g. "too many file
        // names: a.wav b.wav c.wav".
        if (positional.size() != 2)
        {
            juce::StringArray shown;
            for (const auto& p : positional)
                shown.add (shownText (p));
            throw Failure { positional.size() < 2 ? "IN.wav and OUT.wav are required"
                                                  : "too many file names: " + shown.joinIntoString (" "),
                            exitUsage };
        }

        o.inPath = positional[0];
        o.outPath = positional[1];
        // An empty string passes the '-' test as a positional, so it is caught here. When both
        // names are empty, the message names IN.wav.
        if (o.inPath.empty() || o.outPath.empty())
            throw Failure { juce::String (o.inPath.empty() ? "IN.wav" : "OUT.wav") + ": the file name is empty", exitUsage };
        return o;
    }
}
