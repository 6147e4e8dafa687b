// jitterloom-render and the files it writes: the paths it refuses, links it
// writes through, and what an interrupted render leaves behind. The binary
// runs as a child process in a folder of its own.

#include "RenderProcess.h"
#include "WavFiles.h"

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
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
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

        static void writeNoise (const juce::File& f, int frames, int bits = 16)
        {
            juce::AudioBuffer<float> b (1, 4096);
            juce::Random rng (7);
            const auto w = testsupport::openWavWriter (f, 44100.0, 1, bits);
            ASSERT_NE (w, nullptr);
            for (int done = 0; done < frames; done += b.getNumSamples())
            {
                const int n = std::min (b.getNumSamples(), frames - done);
                for (int i = 0; i < n; ++i)
                    b.setSample (0, i, rng.nextFloat() * 1.6f - 0.8f);
                ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, n));
            }
        }

        static juce::int64 wavFrames (const juce::File& f)
        {
            const auto r = testsupport::openWavReader (f);
            return r == nullptr ? -1 : r->lengthInSamples;
        }

        static std::vector<std::string> namesIn (const std::string& folder)
        {
            std::vector<std::string> names;
            if (auto* d = ::opendir (folder.c_str()))
            {
                while (const auto* entry = ::readdir (d))
                    if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                        names.push_back (entry->d_name);
                ::closedir (d);
            }
            return names;
        }

        // Every name in the folder and one level below, with what it is: the
        // content of a small file (the size of a large one), the target of a
        // link, the kind of anything else.
        static std::map<std::string, std::string> snapshot (const juce::File& folder)
        {
            std::map<std::string, std::string> described;
            const auto top = folder.getFullPathName().toStdString() + "/";
            std::vector<std::string> pending = namesIn (top);

            while (! pending.empty())
            {
                const auto name = pending.back();
                pending.pop_back();
                const auto path = top + name;
                struct stat info;
                if (::lstat (path.c_str(), &info) != 0)
                {
                    described[name] = "vanished";
                    continue;
                }

                auto& what = described[name];
                if (S_ISLNK (info.st_mode))
                {
                    char target[4096] = {};
                    what = "link to " + std::string (target, (size_t) std::max (0L, (long) ::readlink (path.c_str(), target, sizeof (target) - 1)));
                }
                else if (S_ISDIR (info.st_mode))
                {
                    what = "folder";
                    if (name.find ('/') == std::string::npos)
                        for (const auto& inner : namesIn (path))
                            pending.push_back (name + "/" + inner);
                }
                else if (S_ISREG (info.st_mode) && info.st_size <= (1 << 20))
                {
                    juce::MemoryBlock content;
                    juce::File (path).loadFileAsData (content);
                    what = "file " + content.toString().toStdString();
                }
                else if (S_ISREG (info.st_mode))
                    what = "file of " + std::to_string (info.st_size) + " bytes";
                else
                    what = "special " + std::to_string (info.st_mode & S_IFMT) + " " + std::to_string (info.st_rdev);
            }
            return described;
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

TEST_F (OutputPathTest, InterruptedRenderRemovesItsTemporaryFileAndLeavesOutUntouched)
{
    const struct { int signal; int exitCode; } cases[] = { { SIGINT, 130 }, { SIGTERM, 143 } };

    const auto folder = root.getChildFile ("work");
    ASSERT_TRUE (folder.createDirectory());
    // Twenty minutes in one-frame blocks: seconds of rendering, time enough
    // to see the temporary file appear; 8-bit keeps the file small.
    writeNoise (folder.getChildFile ("long.wav"), 44100 * 1200, 8);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.signal);
        folder.getChildFile ("out.wav").replaceWithText (earlier);
        folder.getChildFile ("state.bin").replaceWithText ("an earlier state");
        const auto before = snapshot (folder);

        const auto child = renderprocess::start (folder, { "long.wav", "out.wav", "--block", "1", "--save-state", "state.bin" });
        ASSERT_GT (child.pid, 0);

        bool tempSeen = false;
        while (! tempSeen)
        {
            int status = 0;
            if (::waitpid (child.pid, &status, WNOHANG) == child.pid)
                break;
            tempSeen = namesIn (folder.getFullPathName().toStdString()).size() > before.size();
            if (! tempSeen)
                ::usleep (1000);
        }
        ASSERT_TRUE (tempSeen) << "the render ended before its temporary file was seen";

        ASSERT_EQ (::kill (child.pid, c.signal), 0);
        const auto r = renderprocess::finish (child);
        EXPECT_EQ (r.exitCode, c.exitCode);
        EXPECT_EQ (r.err, "jitterloom-render: interrupted\n");
        EXPECT_EQ (snapshot (folder), before);
    }
}
