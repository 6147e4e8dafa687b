// jitterloom-render's one line on stderr: names and --set texts with control
// bytes in them shown byte by byte, so no name can break the line or drive
// the terminal; a stdout it cannot write said so, not passed over; and a
// pipe or FIFO named as IN or OUT refused before anything waits on it.

#include "OutputFolder.h"
#include "RenderProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using outputfolder::snapshot;
    using outputfolder::wavFrames;
    using outputfolder::writeNoise;
    using testsupport::StandardInput;
    using testsupport::StandardOutput;

    constexpr int inputFrames = 100;

    // The arguments for the test's own output, every byte outside printable
    // ASCII as \xNN.
    std::string printable (const std::vector<std::string>& args)
    {
        std::string text;
        for (const auto& a : args)
        {
            text += "\"";
            for (const char c : a)
            {
                const auto b = (unsigned char) c;
                char escaped[5];
                std::snprintf (escaped, sizeof (escaped), "\\x%02x", b);
                text += b >= 0x20 && b < 0x7f ? std::string (1, c) : std::string (escaped);
            }
            text += "\" ";
        }
        return text;
    }

    class MessageLineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("jitterloom-message-test");
            ASSERT_TRUE (root.createDirectory());
        }

        void TearDown() override { root.deleteRecursively(); }

        // Runs the renderer to its end. A renderer that opened the FIFO to
        // read it would wait for a writer for ever: one comes and goes at
        // once, so such a run ends (with whatever it makes of no audio)
        // rather than holding up the tests.
        static renderprocess::RunResult runPastTheFifo (const juce::File& folder, const std::vector<std::string>& args,
                                                        const testsupport::ChildSettings& settings)
        {
            const auto child = renderprocess::start (folder, args, settings);
            const auto fifo = folder.getChildFile ("fifo").getFullPathName().toStdString();
            for (;;)
            {
                siginfo_t ended {};
                if (child.pid <= 0 || ::waitid (P_PID, (id_t) child.pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0
                    || ended.si_pid == child.pid)
                    break;
                const int writer = ::open (fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close (writer);
                ::usleep (1000);
            }
            return renderprocess::finish (child);
        }

        juce::File root;
    };
}

TEST_F (MessageLineTest, EachRunSaysWhatWentWrongInOneLineOrPrintsWhatWasAskedFor)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string error;              // all of stderr
        std::string printed = {};       // what stdout starts with; empty for nothing at all
        StandardOutput stdoutTo = StandardOutput::captured;
        StandardInput stdinFrom = StandardInput::devNull;
        std::string piped = {};         // what a piped stdin holds
    };

    const auto line = [] (const std::string& text) { return "jitterloom-render: " + text + "\n"; };
    const std::string takes = " is not a value it can take; it takes a number from 0 to 100";
    const std::string noSpace = line ("cannot write to standard output: no space left on device");
    const std::string badDescriptor = line ("cannot write to standard output: bad file descriptor");
    const auto pipeIn = [&] (const std::string& name)
    {
        return line (name + ": is a pipe or FIFO; the renderer reads audio only from a file it can seek in");
    };

    juce::MemoryBlock wav;
    writeNoise (root.getChildFile ("in.wav"), inputFrames);
    ASSERT_TRUE (root.getChildFile ("in.wav").loadFileAsData (wav));
    const std::string wavBytes (static_cast<const char*> (wav.getData()), wav.getSize());

    std::vector<Case> cases = {
        { { "in.wav", "dir\x1b.wav" }, 1, line ("dir\\x1b.wav: is a folder") },
        { { "in.wav", "out.wav", "--set", "mix\x1b=50" }, 1,
          line ("--set mix\\x1b=50: unknown parameter id \"mix\\x1b\" (see --describe)") },
        { { "in.wav", "out.wav", "--set", "mix=5\x1b" }, 1, line ("--set mix=5\\x1b: \"5\\x1b\"" + takes) },
        { { "in.wav", "out.wav", "--set", "mix=5\n0" }, 1, line ("--set mix=5\\x0a0: \"5\\x0a0\"" + takes) },
        // Whitespace around a value is no part of it.
        { { "in.wav", "out.wav", "--set", "mix=50\n" }, 0, "" },

        // The text asked for, or why it could not be printed.
        { { "--help" }, 0, "", "usage: jitterloom-render " },
        { { "--describe" }, 0, "", "Registration\n" },
        { { "--help" }, 1, noSpace, "", StandardOutput::devFull },
        { { "--describe" }, 1, noSpace, "", StandardOutput::devFull },
        { { "--help" }, 1, badDescriptor, "", StandardOutput::closed },
        { { "--describe" }, 1, badDescriptor, "", StandardOutput::closed },

        // Nothing to seek in, whether a WAV comes through or not.
        { { "/dev/stdin", "out.wav" }, 1, pipeIn ("/dev/stdin"), "", StandardOutput::captured, StandardInput::pipe, wavBytes },
        { { "/dev/stdin", "out.wav" }, 1, pipeIn ("/dev/stdin"), "", StandardOutput::captured, StandardInput::pipe },
        { { "/dev/fd/0", "out.wav" }, 1, pipeIn ("/dev/fd/0"), "", StandardOutput::captured, StandardInput::pipe, wavBytes },
        { { "/dev/fd/0", "out.wav" }, 1, pipeIn ("/dev/fd/0"), "", StandardOutput::captured, StandardInput::pipe },
        { { "fifo", "out.wav" }, 1, pipeIn ("fifo") },
        { { "in.wav", "/dev/stdout" }, 1, line ("/dev/stdout: is a FIFO; the renderer writes only regular files"), "",
          StandardOutput::pipe },
    };

    // Control characters, C0, DEL and C1 (two bytes each in UTF-8), shown a
    // byte at a time; their printable neighbours as they are.
    const std::pair<std::string, std::string> names[] = {
        { "\x01", "\\x01" }, { "\t", "\\x09" }, { "\n", "\\x0a" }, { "\r", "\\x0d" }, { "\x1b[31m", "\\x1b[31m" },
        { "\x1f", "\\x1f" }, { "\x7f", "\\x7f" }, { "\xc2\x80", "\\xc2\\x80" }, { "\xc2\x85", "\\xc2\\x85" },
        { "\xc2\x9f", "\\xc2\\x9f" }, { "\x1b\xff", "\\x1b\\xff" },
        { " ", " " }, { "~", "~" }, { "\xc2\xa0", "\xc2\xa0" }, { "caf\xc3\xa9", "caf\xc3\xa9" },
    };
    for (const auto& [bytes, shown] : names)
        cases.push_back ({ { "gone" + bytes + ".wav", "out.wav" }, 1, line ("gone" + shown + ".wav: no such file") });

    int number = 0;
    for (const auto& c : cases)
    {
        const auto folder = root.getChildFile ("case" + juce::String (++number));
        SCOPED_TRACE ("case " + std::to_string (number) + ": " + printable (c.args));
        ASSERT_TRUE (folder.getChildFile ("dir\x1b.wav").createDirectory());
        ASSERT_TRUE (root.getChildFile ("in.wav").copyFileTo (folder.getChildFile ("in.wav")));
        ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0644), 0);
        const auto before = snapshot (folder);

        testsupport::ChildSettings settings;
        settings.input = c.stdinFrom;
        settings.piped = c.piped;
        settings.output = c.stdoutTo;
        const auto r = runPastTheFifo (folder, c.args, settings);

        EXPECT_EQ (r.exitCode, c.exitCode) << "signal " << r.signal;
        EXPECT_EQ (r.err.toStdString(), c.error);
        if (c.printed.empty())
            EXPECT_EQ (r.out.toStdString(), "");
        else
        {
            EXPECT_TRUE (r.out.startsWith (c.printed)) << r.out.substring (0, 200);
            EXPECT_TRUE (r.out.endsWith ("\n")) << "the text stops short";
        }

        // A render that succeeds writes out.wav; nothing else changes.
        auto after = snapshot (folder);
        if (c.exitCode == 0 && c.args.size() > 1)
        {
            EXPECT_EQ (wavFrames (folder.getChildFile ("out.wav")), inputFrames);
            after.erase ("out.wav");
        }
        EXPECT_EQ (after, before);
    }
}
