// jitterloom-render and the files it writes: the paths it refuses, links it
// writes through, the names it fits, and what a render ended by a signal or a
// failed write leaves behind. The binary runs as a child process in a folder
// of its own.

#include "OutputFolder.h"
#include "RenderProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using outputfolder::namesIn;
    using outputfolder::snapshot;
    using outputfolder::wavFrames;
    using outputfolder::writeNoise;

    constexpr const char* earlier = "an earlier render";
    constexpr int inputFrames = 2000;

    class OutputPathTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("jitterloom-output-test");
            ASSERT_TRUE (root.createDirectory());
        }

        void TearDown() override { root.deleteRecursively(); }

        // Waits until the folder holds more than `namesBefore` names (the
        // running render's temporary file); false if the render ends first.
        static bool temporaryFileAppears (pid_t pid, const juce::File& folder, size_t namesBefore)
        {
            for (;;)
            {
                int status = 0;
                if (::waitpid (pid, &status, WNOHANG) == pid)
                    return false;
                if (namesIn (folder.getFullPathName().toStdString()).size() > namesBefore)
                    return true;
                ::usleep (1000);
            }
        }

        static bool devNullIsIntact()
        {
            struct stat info;
            return ::lstat ("/dev/null", &info) == 0 && S_ISCHR (info.st_mode)
                && info.st_rdev == makedev (1, 3);
        }

        juce::File root;
    };
}

TEST_F (OutputPathTest, RefusesFilesItShouldLeaveAloneAndWritesThroughLinks)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;              // in the one error line; empty for a success
        std::vector<std::string> changed {}; // names that may change or appear; the first is the WAV written
        bool systemDevice = false;        // names the real /dev/null
    };

    // Paths the renderer must refuse come with an input it cannot read: a
    // renderer that failed to refuse them still fails before writing anything.
    const Case cases[] = {
        { { "text.wav", "fifo" }, 1, "jitterloom-render: fifo: is a FIFO; the renderer writes only regular files" },
        { { "text.wav", "out.wav", "--save-state", "fifo" }, 1, "fifo: is a FIFO" },
        { { "text.wav", "device" }, 1, "jitterloom-render: device: is a character device" },
        { { "text.wav", "/dev/null" }, 1, "/dev/null: is a character device", {}, true },
        { { "text.wav", "null-link.wav" }, 1, "null-link.wav: is a character device", {}, true },
        { { "text.wav", "out.wav", "--save-state", "/dev/null" }, 1, "/dev/null: is a character device", {}, true },
        { { "text.wav", "sub/" }, 1, "sub/: names a folder" },
        { { "text.wav", "lost.wav" }, 1, "lost.wav: links to", },
        { { "text.wav", "loop.wav" }, 1, "loop.wav: too many levels of symbolic links" },

        // OUT, IN and the state files as one file, however spelt.
        { { "in.wav", "./in.wav" }, 1, "jitterloom-render: ./in.wav: is the input file" },
        { { "in.wav", "sub/../in.wav" }, 1, "sub/../in.wav: is the input file" },
        { { "in.wav", "hard.wav" }, 1, "hard.wav: is the input file" },
        { { "in.wav", "in-link.wav" }, 1, "in-link.wav: is the input file" },
        { { "in.wav", "out.wav", "--save-state", "./out.wav" }, 1, "./out.wav: is also the output file" },
        { { "in.wav", "new.wav", "--save-state", "sub/../new.wav" }, 1, "sub/../new.wav: is also the output file" },
        { { "in.wav", "out.wav", "--save-state", "hard.wav" }, 1, "hard.wav: is the input file" },
        { { "in.wav", "out.wav", "--save-state", "in-link.wav" }, 1, "in-link.wav: is the input file" },
        { { "in.wav", "./preset.bin", "--load-state", "preset.bin" }, 1, "./preset.bin: is the --load-state file" },

        // Empty names are command-line errors.
        { { "", "out.wav" }, 2, "jitterloom-render: IN.wav: the file name is empty" },
        { { "in.wav", "" }, 2, "jitterloom-render: OUT.wav: the file name is empty" },
        { { "in.wav", "out.wav", "--load-state", "" }, 2, "jitterloom-render: --load-state: the file name is empty" },
        { { "in.wav", "out.wav", "--save-state", "" }, 2, "jitterloom-render: --save-state: the file name is empty" },

        // Written: through links to their targets, new or not; a preset
        // loaded and saved again.
        { { "in.wav", "out.wav" }, 0, "", { "out.wav" } },
        { { "in.wav", "link.wav" }, 0, "", { "target.wav" } },
        { { "in.wav", "dangling.wav" }, 0, "", { "made.wav" } },
        { { "in.wav", "sub/up.wav" }, 0, "", { "made-above.wav" } },
        { { "in.wav", "out.wav", "--load-state", "preset.bin", "--save-state", "preset.bin" }, 0, "",
          { "out.wav", "preset.bin" } },
    };

    int number = 0;
    for (const auto& c : cases)
    {
        juce::String line;
        for (const auto& a : c.args)
            line << "\"" << a << "\" ";
        SCOPED_TRACE (line.toStdString());

        if (c.systemDevice && HasFailure())
        {
            ADD_FAILURE() << "not run on the real /dev/null after an earlier failure";
            continue;
        }

        const auto folder = root.getChildFile ("case" + juce::String (++number));
        ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
        const auto at = [&] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };

        writeNoise (folder.getChildFile ("in.wav"), inputFrames);
        folder.getChildFile ("text.wav").replaceWithText ("not audio");
        folder.getChildFile ("out.wav").replaceWithText (earlier);
        folder.getChildFile ("target.wav").replaceWithText (earlier);
        ASSERT_EQ (::mkfifo (at ("fifo").c_str(), 0644), 0);
        ASSERT_EQ (::link (at ("in.wav").c_str(), at ("hard.wav").c_str()), 0);
        for (const auto& [name, target] : { std::pair { "null-link.wav", "/dev/null" }, { "link.wav", "target.wav" },
                                            { "dangling.wav", "made.wav" }, { "sub/up.wav", "../made-above.wav" },
                                            { "lost.wav", "nofolder/x.wav" }, { "loop.wav", "loop.wav" },
                                            { "in-link.wav", "in.wav" } })
            ASSERT_EQ (::symlink (target, at (name).c_str()), 0);

        // A null device of this folder's own: should it be replaced, nothing
        // else is. Making one needs the privilege to; without it, no case.
        const bool haveDevice = ::mknod (at ("device").c_str(), S_IFCHR | 0666, makedev (1, 3)) == 0;
        if (! haveDevice && c.args[1] == "device")
            continue;

        if (c.args.size() > 2 && c.args[2] == "--load-state")
        {
            ASSERT_EQ (renderprocess::run (folder, { "in.wav", "first.wav", "--save-state", "preset.bin" }).exitCode, 0);
            folder.getChildFile ("first.wav").deleteFile();
        }

        const auto before = snapshot (folder);
        const auto r = renderprocess::run (folder, c.args);

        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0)
            EXPECT_EQ (r.err, "");
        else
        {
            EXPECT_TRUE (r.err.startsWith ("jitterloom-render: ")) << r.err;
            EXPECT_TRUE (r.err.contains (c.message)) << r.err;
            EXPECT_EQ (juce::StringArray::fromLines (r.err.trimEnd()).size(), 1) << r.err;
        }

        EXPECT_TRUE (devNullIsIntact());
        if (! c.changed.empty())
        {
            EXPECT_EQ (wavFrames (folder.getChildFile (c.changed.front())), inputFrames);
        }

        // Everything else as it was, links still links, no temporary file.
        const auto after = snapshot (folder);
        for (const auto& [name, what] : after)
        {
            if (std::find (c.changed.begin(), c.changed.end(), name) != c.changed.end())
                continue;
            const auto was = before.find (name);
            if (was == before.end())
                ADD_FAILURE() << "left behind: " << name;
            else
                EXPECT_EQ (what, was->second) << name;
        }
        for (const auto& [name, what] : before)
            EXPECT_EQ (after.count (name), 1u) << "removed: " << name;
    }
}

TEST_F (OutputPathTest, EverySignalThatEndsARenderRemovesItsTemporaryFileAndLeavesOutUntouched)
{
    struct Case
    {
        int signal;
        int exitCode;                 // -1: ended by the signal itself
        bool ignoredAtStart = false;  // then a SIGTERM follows it
    };

    // Interrupts end with 128 + the signal and a line, as documented; any
    // other signal that ends a program ends it as that signal would.
    std::vector<Case> cases { { SIGINT, 130 }, { SIGTERM, 143 }, { SIGHUP, 129 } };
    for (const int s : { SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGIO, SIGPROF, SIGVTALRM, SIGXCPU,
                         SIGSTKFLT, SIGPWR, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX })
        cases.push_back ({ s, -1 });
    // One ignored when the program starts stays ignored: the SIGTERM after
    // it ends the render.
    cases.push_back ({ SIGUSR1, 143, true });

    const auto folder = root.getChildFile ("work");
    ASSERT_TRUE (folder.createDirectory());
    // Twenty minutes in one-frame blocks: seconds of rendering, time enough
    // to see the temporary file appear; 8-bit keeps the file small.
    writeNoise (folder.getChildFile ("long.wav"), 44100 * 1200, 8);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (strsignal (c.signal)) + (c.ignoredAtStart ? ", ignored at the start" : ""));
        folder.getChildFile ("out.wav").replaceWithText (earlier);
        folder.getChildFile ("state.bin").replaceWithText ("an earlier state");
        const auto before = snapshot (folder);

        testsupport::ChildSettings settings;
        settings.limits = { { RLIMIT_CORE, 0 } }; // no core file among the names compared
        if (c.ignoredAtStart)
            settings.ignoredSignals = { c.signal };
        const auto child = renderprocess::start (folder, { "long.wav", "out.wav", "--block", "1", "--save-state", "state.bin" },
                                                 settings);
        ASSERT_GT (child.pid, 0);

        ASSERT_TRUE (temporaryFileAppears (child.pid, folder, before.size()))
            << "the render ended before its temporary file was seen";

        ASSERT_EQ (::kill (child.pid, c.signal), 0);
        if (c.ignoredAtStart)
        {
            ASSERT_EQ (::kill (child.pid, SIGTERM), 0);
        }
        const auto r = renderprocess::finish (child);
        if (c.exitCode >= 0)
        {
            EXPECT_EQ (r.exitCode, c.exitCode);
            EXPECT_EQ (r.err.toStdString(), "jitterloom-render: interrupted\n");
        }
        else
        {
            EXPECT_EQ (r.signal, c.signal) << "exit code " << r.exitCode;
            EXPECT_EQ (r.err.toStdString(), "");
        }
        EXPECT_EQ (snapshot (folder), before);
    }
}

TEST_F (OutputPathTest, WriteProtectedFilesAreLeftAloneForOrdinaryUsers)
{
    // As root, the renderer runs as nobody; otherwise as this user, who may
    // not write a 0444 file of their own either.
    const bool isRoot = ::geteuid() == 0;
    testsupport::ChildSettings asUser;
    if (isRoot)
        asUser.user = 65534;

    struct Case
    {
        std::vector<std::string> args;
        const char* error;                    // the one error line; empty for a success
        std::vector<std::string> changed {};  // names written; the first is the WAV
    };

    const Case cases[] = {
        { { "in.wav", "locked.wav" }, "jitterloom-render: locked.wav: cannot replace the file: permission denied" },
        { { "in.wav", "out.wav", "--save-state", "locked.bin" },
          "jitterloom-render: locked.bin: cannot replace the file: permission denied" },
        { { "in.wav", "link.wav" }, "jitterloom-render: link.wav: cannot replace the file: permission denied" },
        // The user's own files are replaced as ever.
        { { "in.wav", "out.wav", "--save-state", "state.bin" }, "", { "out.wav", "state.bin" } },
    };

    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : std::string()));
        const auto folder = root.getChildFile ("case" + juce::String (++number));
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
        const auto at = [&] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };

        writeNoise (folder.getChildFile ("in.wav"), inputFrames);
        for (const auto* name : { "locked.wav", "locked.bin", "out.wav", "state.bin" })
            folder.getChildFile (name).replaceWithText (earlier);
        for (const auto* name : { "locked.wav", "locked.bin" })
            ASSERT_EQ (::chmod (at (name).c_str(), 0444), 0);
        if (isRoot)
        {
            for (const auto* name : { "out.wav", "state.bin" })
                ASSERT_EQ (::chown (at (name).c_str(), asUser.user, asUser.user), 0);
        }
        ASSERT_EQ (::symlink ("locked.wav", at ("link.wav").c_str()), 0);

        const auto before = snapshot (folder);
        const auto r = renderprocess::run (folder, c.args, asUser);

        if (c.changed.empty())
        {
            EXPECT_EQ (r.exitCode, 1);
            EXPECT_EQ (r.err.toStdString(), c.error + std::string ("\n"));
        }
        else
        {
            EXPECT_EQ (r.exitCode, 0) << r.err;
            EXPECT_EQ (r.err.toStdString(), "");
            EXPECT_EQ (wavFrames (folder.getChildFile (c.changed.front())), inputFrames);
        }

        auto after = snapshot (folder);
        for (const auto& name : c.changed)
            after[name] = before.at (name);
        EXPECT_EQ (after, before);
    }
}

TEST_F (OutputPathTest, AnOutputChangedDuringTheRenderIsLeftAlone)
{
    const bool isRoot = ::geteuid() == 0;
    testsupport::ChildSettings asUser;
    if (isRoot)
        asUser.user = 65534;

    // What happens to OUT while the render is stopped, so it surely comes
    // before the end: it is write-protected; it becomes a link, whose owner
    // a new file must not take, to a file the render must not reach; or
    // another file, which the render never checked, takes its name (as
    // another user could in /tmp), also where OUT was a new name.
    struct Case
    {
        const char* what;
        const char* outName;
        void (*change) (const std::string& out, const std::string& elsewhere);
        const char* error;
    };
    // Made beside it and renamed over it, as a program saving a file does
    // (a file made after the old one is gone may reuse its inode).
    const auto fileInItsPlace = [] (const std::string& out, const std::string&)
    {
        const auto made = out + ".made";
        ASSERT_TRUE (juce::File (made).replaceWithText ("another user's file"));
        if (::geteuid() == 0)
        {
            ASSERT_EQ (::chown (made.c_str(), 65533, 65533), 0);
        }
        ASSERT_EQ (::chmod (made.c_str(), 0666), 0);
        ASSERT_EQ (::rename (made.c_str(), out.c_str()), 0);
    };
    const Case cases[] = {
        { "protected", "out.wav", [] (const std::string& out, const std::string&) { ASSERT_EQ (::chmod (out.c_str(), 0444), 0); },
          "jitterloom-render: out.wav: cannot write the file: permission denied\n" },
        { "a link", "out.wav", [] (const std::string& out, const std::string& elsewhere)
          {
              ASSERT_EQ (::unlink (out.c_str()), 0);
              ASSERT_EQ (::symlink (elsewhere.c_str(), out.c_str()), 0);
          },
          "jitterloom-render: out.wav: cannot write the file: it is no longer a regular file\n" },
        { "another file in its place", "out.wav", fileInItsPlace,
          "jitterloom-render: out.wav: cannot write the file: another file took its name during the render\n" },
        { "a file made at a new name", "new.wav", fileInItsPlace,
          "jitterloom-render: new.wav: cannot write the file: another file took its name during the render\n" },
    };

    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = root.getChildFile ("case" + juce::String (++number));
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
        // Two minutes in one-frame blocks: the render is held while it runs.
        writeNoise (folder.getChildFile ("long.wav"), 44100 * 120, 8);
        const auto out = folder.getChildFile (c.outName).getFullPathName().toStdString();
        const auto elsewhere = folder.getChildFile ("elsewhere.wav");
        for (const auto& f : { folder.getChildFile ("out.wav"), elsewhere })
        {
            f.replaceWithText (earlier);
            if (isRoot)
            {
                ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), asUser.user, asUser.user), 0);
            }
        }

        const auto child = renderprocess::start (folder, { "long.wav", c.outName, "--block", "1" }, asUser);
        ASSERT_GT (child.pid, 0);
        ASSERT_TRUE (temporaryFileAppears (child.pid, folder, 3))
            << "the render ended before its temporary file was seen";

        ASSERT_EQ (::kill (child.pid, SIGSTOP), 0);
        c.change (out, elsewhere.getFullPathName().toStdString());
        const auto before = snapshot (folder);
        ASSERT_EQ (::kill (child.pid, SIGCONT), 0);

        const auto r = renderprocess::finish (child);
        EXPECT_EQ (r.exitCode, 1);
        EXPECT_EQ (r.err.toStdString(), c.error);
        // The change was the test's; nothing else may differ, and the
        // temporary file seen while it was stopped is gone.
        auto expected = before;
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first.find (".tmp-") != std::string::npos ? expected.erase (it) : std::next (it);
        EXPECT_EQ (expected.size() + 1, before.size());
        EXPECT_EQ (snapshot (folder), expected);
    }
}

TEST_F (OutputPathTest, RootStillReplacesWriteProtectedFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";

    const auto folder = root.getChildFile ("work");
    ASSERT_TRUE (folder.createDirectory());
    writeNoise (folder.getChildFile ("in.wav"), inputFrames);
    for (const auto* name : { "locked.wav", "locked.bin" })
    {
        folder.getChildFile (name).replaceWithText (earlier);
        ASSERT_EQ (::chmod (folder.getChildFile (name).getFullPathName().toRawUTF8(), 0444), 0);
    }

    const auto r = renderprocess::run (folder, { "in.wav", "locked.wav", "--save-state", "locked.bin" });
    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (wavFrames (folder.getChildFile ("locked.wav")), inputFrames);
    EXPECT_NE (folder.getChildFile ("locked.bin").loadFileAsString(), earlier);

    // Replaced, still protected.
    for (const auto* name : { "locked.wav", "locked.bin" })
    {
        struct stat info;
        ASSERT_EQ (::stat (folder.getChildFile (name).getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0444u) << name;
    }
}

TEST_F (OutputPathTest, NamesUpToTheFoldersLimitAreWritten)
{
    // The temporary file beside each must fit the limit too, also for a name
    // of two-byte characters.
    std::string accented = "c";
    while (accented.size() < 255)
        accented += "\xc3\xa9";
    struct Case { std::string out, state; };
    const Case cases[] = {
        { std::string (246, 'a') + ".wav", "" },
        { std::string (251, 'b') + ".wav", std::string (255, 's') },
        { accented, "" },
    };

    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        const auto folder = root.getChildFile ("case" + juce::String (++number));
        ASSERT_TRUE (folder.createDirectory());
        writeNoise (folder.getChildFile ("in.wav"), inputFrames);

        std::vector<std::string> args { "in.wav", c.out };
        std::vector<std::string> expected { "in.wav", c.out };
        if (! c.state.empty())
        {
            args.insert (args.end(), { "--save-state", c.state });
            expected.push_back (c.state);
        }

        const auto r = renderprocess::run (folder, args);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        EXPECT_EQ (r.err.toStdString(), "");
        EXPECT_EQ (wavFrames (folder.getChildFile (juce::String::fromUTF8 (c.out.c_str()))), inputFrames);

        auto names = namesIn (folder.getFullPathName().toStdString());
        std::sort (names.begin(), names.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (names, expected);
    }
}

TEST_F (OutputPathTest, AWriteFailureSaysWhyAndLeavesNoTemporaryFile)
{
    // A file-size limit makes the write fail after the temporary file
    // exists: halfway through the audio, at its very last byte (written out
    // only when the header is rewritten), or in the state file.
    struct Case
    {
        int frames;
        juce::int64 (*limit) (juce::int64 wholeOutput);
        bool saveState;
        const char* error;
    };

    const Case cases[] = {
        { 44100, [] (juce::int64 whole) { return whole / 2; }, false, "out.wav: cannot write the file: file too large" },
        { 44100, [] (juce::int64 whole) { return whole - 1; }, false, "out.wav: cannot write the file: file too large" },
        // A state is longer than the audio of ten frames.
        { 10, [] (juce::int64 whole) { return whole; }, true, "state.bin: cannot write the file: file too large" },
    };

    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (++number);
        const auto folder = root.getChildFile ("case" + juce::String (number));
        ASSERT_TRUE (folder.createDirectory());
        writeNoise (folder.getChildFile ("in.wav"), c.frames);

        // The size of the whole output, from a render without a limit.
        ASSERT_EQ (renderprocess::run (folder, { "in.wav", "whole.wav" }).exitCode, 0);
        const auto whole = folder.getChildFile ("whole.wav").getSize();
        ASSERT_TRUE (folder.getChildFile ("whole.wav").deleteFile());

        folder.getChildFile ("out.wav").replaceWithText (earlier);
        folder.getChildFile ("state.bin").replaceWithText ("an earlier state");
        const auto before = snapshot (folder);

        testsupport::ChildSettings limited;
        limited.limits = { { RLIMIT_FSIZE, (rlim_t) c.limit (whole) } };
        std::vector<std::string> args { "in.wav", "out.wav" };
        if (c.saveState)
            args.insert (args.end(), { "--save-state", "state.bin" });
        const auto r = renderprocess::run (folder, args, limited);

        EXPECT_EQ (r.exitCode, 1) << "signal " << r.signal;
        EXPECT_EQ (r.err.toStdString(), "jitterloom-render: " + std::string (c.error) + "\n");
        EXPECT_EQ (snapshot (folder), before);
    }
}
