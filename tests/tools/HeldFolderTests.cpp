// jitterloom-render works in the folder it checked OUT's name in, whatever
// path led there: a folder renamed while a render is held still gets its
// files (or, if the render is interrupted, is left as it was), and a folder
// deeper than the system's limit on paths, reached through links, is written
// and checked like any other.

#include "OutputFolder.h"
#include "RenderProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using outputfolder::describeContent;
    using outputfolder::namesIn;
    using outputfolder::snapshot;
    using outputfolder::wavFrames;
    using outputfolder::writeNoise;

    constexpr const char* earlier = "an earlier render";
    constexpr const char* earlierState = "an earlier state";
    constexpr int inputFrames = 2000;

    // Removes `name` in the folder `at` and everything below it, one folder
    // descriptor at a time: the path to the bottom of a tree deeper than
    // PATH_MAX is too long for the calls that take one (the framework's
    // deleteRecursively, nftw).
    void removeTree (int at, const char* name)
    {
        struct stat info;
        if (::fstatat (at, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (! S_ISDIR (info.st_mode))
        {
            ::unlinkat (at, name, 0);
            return;
        }

        const int folder = ::openat (at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return;
        if (auto* d = ::fdopendir (folder))
        {
            // All the names first: a folder read while it changes may skip some.
            std::vector<std::string> names;
            while (const auto* entry = ::readdir (d))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.push_back (entry->d_name);
            for (const auto& inner : names)
                removeTree (::dirfd (d), inner.c_str());
            ::closedir (d);
        }
        else
            ::close (folder);
        ::unlinkat (at, name, AT_REMOVEDIR);
    }

    // Twenty folders of 250-byte names below `top`, some 5000 bytes of path,
    // and a short way down to the last: top/l1 links to the tenth, which
    // holds l2, linking to the last. Returns the short path, or an empty
    // string when the tree could not be made.
    std::string makeDeepFolder (const std::string& top)
    {
        const std::string level (250, 'a');
        std::string half;
        for (int i = 0; i < 10; ++i)
            half += (i == 0 ? "" : "/") + level;

        bool made = ::symlink (half.c_str(), (top + "/l1").c_str()) == 0;
        int at = ::open (top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int depth = 1; depth <= 20 && made && at >= 0; ++depth)
        {
            made = ::mkdirat (at, level.c_str(), 0755) == 0;
            const int below = ::openat (at, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close (at);
            at = below;
            if (depth == 10 && made)
                made = ::symlinkat (half.c_str(), at, "l2") == 0;
        }
        made = made && at >= 0;
        if (at >= 0)
            ::close (at);
        return made ? top + "/l1/l2" : std::string();
    }

    // Waits for the render's temporary file to appear in `folder` (more than
    // `namesBefore` names), then stops the render. True when it is stopped
    // with that file still there, so it has not reached its renames; the
    // child is left to finish() either way.
    bool heldWhileWriting (pid_t pid, const juce::File& folder, size_t namesBefore)
    {
        const auto path = folder.getFullPathName().toStdString();
        for (;;)
        {
            siginfo_t ended {};
            if (::waitid (P_PID, (id_t) pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == pid)
                return false;
            if (namesIn (path).size() > namesBefore)
                break;
            ::usleep (1000);
        }

        siginfo_t state {};
        return ::kill (pid, SIGSTOP) == 0
            && ::waitid (P_PID, (id_t) pid, &state, WSTOPPED | WEXITED | WNOWAIT) == 0
            && state.si_code == CLD_STOPPED
            && namesIn (path).size() > namesBefore;
    }

    class HeldFolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("jitterloom-held-test");
            ASSERT_TRUE (root.createDirectory());
        }

        void TearDown() override { removeTree (AT_FDCWD, root.getFullPathName().toRawUTF8()); }

        // The state a render saves with every parameter at its default,
        // whatever it renders.
        juce::MemoryBlock defaultState()
        {
            const auto folder = root.getChildFile ("reference");
            EXPECT_TRUE (folder.createDirectory());
            writeNoise (folder.getChildFile ("in.wav"), inputFrames);
            const auto r = renderprocess::run (folder, { "in.wav", "out.wav", "--save-state", "state.bin" });
            EXPECT_EQ (r.exitCode, 0) << r.err;
            juce::MemoryBlock state;
            EXPECT_TRUE (folder.getChildFile ("state.bin").loadFileAsData (state));
            return state;
        }

        juce::File root;
    };
}

TEST_F (HeldFolderTest, AFolderRenamedWhileTheRenderIsHeldGetsItsFilesOrIsLeftAsItWas)
{
    struct Case
    {
        const char* what;
        bool interrupted;   // SIGTERM while held, delivered as it goes on
    };
    const Case cases[] = { { "let go on", false }, { "interrupted", true } };

    // Two minutes in one-frame blocks: time enough to hold the render
    // before its end; 8-bit keeps the file small.
    constexpr int frames = 44100 * 120;
    const auto state = defaultState();
    ASSERT_FALSE (HasFailure());

    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto base = root.getChildFile ("run" + juce::String (++number));
        const auto project = base.getChildFile ("project");
        const auto moved = base.getChildFile ("project-old");
        ASSERT_TRUE (project.createDirectory());
        writeNoise (project.getChildFile ("long.wav"), frames, 8);
        project.getChildFile ("out.wav").replaceWithText (earlier);
        project.getChildFile ("state.bin").replaceWithText (earlierState);
        const auto before = snapshot (project);

        const auto child = renderprocess::start (project, { "long.wav", "out.wav", "--block", "1", "--save-state", "state.bin" });
        ASSERT_GT (child.pid, 0);
        if (! heldWhileWriting (child.pid, project, before.size()))
        {
            ::kill (child.pid, SIGKILL);
            renderprocess::finish (child);
            FAIL() << "the render ended before it was held with its temporary file";
        }

        const bool renamed = std::rename (project.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()) == 0;
        if (c.interrupted)
        {
            EXPECT_EQ (::kill (child.pid, SIGTERM), 0);
        }
        EXPECT_EQ (::kill (child.pid, SIGCONT), 0);
        const auto r = renderprocess::finish (child);
        ASSERT_TRUE (renamed);

        EXPECT_FALSE (project.exists()) << "the folder's old name was made again";
        auto after = snapshot (moved);
        if (c.interrupted)
        {
            EXPECT_EQ (r.exitCode, 143) << "signal " << r.signal;
            EXPECT_EQ (r.err.toStdString(), "jitterloom-render: interrupted\n");
        }
        else
        {
            EXPECT_EQ (r.exitCode, 0) << "signal " << r.signal;
            EXPECT_EQ (r.err.toStdString(), "");
            EXPECT_EQ (wavFrames (moved.getChildFile ("out.wav")), frames);
            juce::MemoryBlock saved;
            EXPECT_TRUE (moved.getChildFile ("state.bin").loadFileAsData (saved));
            EXPECT_EQ (describeContent (saved), describeContent (state));
            for (const auto* name : { "out.wav", "state.bin" })
                if (after.count (name) == 1)
                    after[name] = before.at (name);
        }
        // Nothing else changed, nothing left behind.
        EXPECT_EQ (after, before);
    }
}

TEST_F (HeldFolderTest, AFolderDeeperThanThePathLimitIsCheckedAndWrittenLikeAnyOther)
{
    struct Case
    {
        std::vector<std::string> args;   // the deep folder's short path stands for @
        int exitCode;
        std::string error;               // all of stderr, @ again the short path
        bool written = false;            // out.wav and state.bin
    };

    // OUT or the state file as IN, spelt through the links: the same file
    // all the same.
    const Case cases[] = {
        { { "in.wav", "@/in.wav" }, 1, "jitterloom-render: @/in.wav: is the input file; write the output to another file\n" },
        { { "in.wav", "out.wav", "--save-state", "@/in.wav" }, 1,
          "jitterloom-render: @/in.wav: is the input file; save the state to another file\n" },
        { { "in.wav", "out.wav", "--save-state", "state.bin" }, 0, "", true },
    };

    const auto state = defaultState();
    ASSERT_FALSE (HasFailure());

    int number = 0;
    for (const auto& c : cases)
    {
        const auto top = root.getChildFile ("case" + juce::String (++number));
        ASSERT_TRUE (top.createDirectory());
        const auto deep = makeDeepFolder (top.getFullPathName().toStdString());
        ASSERT_NE (deep, "") << std::strerror (errno);
        const auto spelt = [&] (std::string text)
        {
            for (auto at = text.find ('@'); at != std::string::npos; at = text.find ('@'))
                text.replace (at, 1, deep);
            return text;
        };

        std::vector<std::string> args;
        for (const auto& a : c.args)
            args.push_back (spelt (a));
        SCOPED_TRACE (args.back());

        const juce::File folder (deep);
        writeNoise (folder.getChildFile ("in.wav"), inputFrames);
        const auto before = snapshot (folder);

        const auto r = renderprocess::run (folder, args);

        EXPECT_EQ (r.exitCode, c.exitCode) << "signal " << r.signal;
        EXPECT_EQ (r.err.toStdString(), spelt (c.error));
        auto after = snapshot (folder);
        if (c.written)
        {
            EXPECT_EQ (wavFrames (folder.getChildFile ("out.wav")), inputFrames);
            juce::MemoryBlock saved;
            EXPECT_TRUE (folder.getChildFile ("state.bin").loadFileAsData (saved));
            EXPECT_EQ (describeContent (saved), describeContent (state));
            for (const auto* name : { "out.wav", "state.bin" })
                after.erase (name);
        }
        // IN untouched; nothing else made or left behind.
        EXPECT_EQ (after, before);
    }
}
