// jitterloom-render at its very end, where the temporary files are renamed
// onto OUT and the state file: a signal or a failed rename there, aimed at
// one chosen call by a preloaded stand-in for rename and fsync
// (RenameShim.c), and the files in a sticky folder that the user may not
// rename over.

#include "OutputFolder.h"
#include "RenderProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using outputfolder::snapshot;
    using outputfolder::wavFrames;
    using outputfolder::writeNoise;

    constexpr const char* earlier = "an earlier render";
    constexpr const char* earlierState = "an earlier state";
    constexpr int inputFrames = 2000;
    constexpr uid_t nobody = 65534;

    // One call the stand-in acts on; see RenameShim.c.
    struct ShimRule
    {
        const char* function;   // "rename" or "fsync"
        int call;               // counting from 1
        const char* action;     // "before" or "after" (sends signal `value`), "fail" (errno `value`)
        int value;

        std::string text() const
        {
            return std::string (function) + "," + std::to_string (call) + "," + action + "," + std::to_string (value);
        }
    };

    class CommitTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("jitterloom-commit-test");
            ASSERT_TRUE (root.createDirectory());
        }

        void TearDown() override { root.deleteRecursively(); }

        const std::vector<std::string> withState { "in.wav", "out.wav", "--save-state", "state.bin" };

        // A folder with the input, and OUT and the state file from an
        // earlier run.
        juce::File folderWithEarlierFiles (const juce::String& name)
        {
            const auto folder = root.getChildFile (name);
            EXPECT_TRUE (folder.createDirectory());
            writeNoise (folder.getChildFile ("in.wav"), inputFrames);
            folder.getChildFile ("out.wav").replaceWithText (earlier);
            folder.getChildFile ("state.bin").replaceWithText (earlierState);
            return folder;
        }

        // What the same render writes with nothing in its way.
        struct Written
        {
            juce::MemoryBlock audio, state;
        };

        Written undisturbedRender()
        {
            const auto folder = folderWithEarlierFiles ("undisturbed");
            const auto r = renderprocess::run (folder, withState);
            EXPECT_EQ (r.exitCode, 0) << r.err;
            Written w;
            EXPECT_TRUE (folder.getChildFile ("out.wav").loadFileAsData (w.audio));
            EXPECT_TRUE (folder.getChildFile ("state.bin").loadFileAsData (w.state));
            EXPECT_EQ (wavFrames (folder.getChildFile ("out.wav")), inputFrames);
            EXPECT_TRUE (w.state != juce::MemoryBlock (earlierState, std::strlen (earlierState)));
            return w;
        }

        // Runs the render in `folder` with the stand-in preloaded; `log`
        // gets the rules it carried out, one a line.
        renderprocess::RunResult runWithShim (const juce::File& folder, const std::vector<ShimRule>& rules,
                                              std::string& log)
        {
            std::string text;
            for (const auto& rule : rules)
                text += (text.empty() ? "" : ";") + rule.text();

            const auto logFile = root.getChildFile (folder.getFileName() + ".log");
            testsupport::ChildSettings settings;
            settings.limits = { { RLIMIT_CORE, 0 } }; // no core file among the names compared
            settings.environment = { { "LD_PRELOAD", JITTERLOOM_RENAME_SHIM },
                                     { "JITTERLOOM_SHIM_RULES", text },
                                     { "JITTERLOOM_SHIM_LOG", logFile.getFullPathName().toStdString() } };
            const auto r = renderprocess::run (folder, withState, settings);
            log = logFile.loadFileAsString().toStdString();
            return r;
        }

        // The log the stand-in writes when every rule was carried out, in
        // the order given.
        static std::string allCarriedOut (const std::vector<ShimRule>& rules)
        {
            std::string lines;
            for (const auto& rule : rules)
                lines += rule.text() + "\n";
            return lines;
        }

        // Checks that the files in `replaced` hold the undisturbed render
        // and everything else in the folder is as it was, with nothing left
        // behind.
        static void expectOnlyReplaced (const juce::File& folder, const std::map<std::string, std::string>& before,
                                        const std::vector<std::string>& replaced, const Written& undisturbed)
        {
            auto after = snapshot (folder);
            for (const auto& name : replaced)
            {
                juce::MemoryBlock content;
                EXPECT_TRUE (folder.getChildFile (name).loadFileAsData (content)) << name;
                EXPECT_TRUE (content == (name == "out.wav" ? undisturbed.audio : undisturbed.state)) << name << " is not the new render";
                after[name] = before.at (name);
            }
            EXPECT_EQ (after, before);
        }

        juce::File root;
    };
}

// A signal from the first rename on waits, so the run ends as the renames
// went; one before them still ends it with every file untouched. A rename
// that fails says whether OUT was already replaced.
TEST_F (CommitTest, TheExitStatusAndTheFilesAgreeWhateverHappensAtTheRenames)
{
    struct Case
    {
        std::vector<ShimRule> rules;
        int exitCode;
        std::string error;                  // all of stderr
        std::vector<std::string> replaced;  // with the undisturbed render; all else untouched
    };

    const std::vector<std::string> both { "out.wav", "state.bin" };
    const std::string interrupted = "jitterloom-render: interrupted\n";
    const std::string stateFailed =
        "jitterloom-render: state.bin: cannot write the file: operation not permitted; out.wav was already replaced\n";
    const std::string outFailed = "jitterloom-render: out.wav: cannot write the file: operation not permitted\n";

    // fsync: each temporary file's, before the renames begin (OUT's first).
    const Case cases[] = {
        { { { "rename", 1, "before", SIGINT } }, 0, "", both },
        { { { "rename", 1, "after", SIGINT } }, 0, "", both },
        { { { "rename", 2, "after", SIGINT } }, 0, "", both },
        { { { "rename", 1, "before", SIGTERM } }, 0, "", both },
        { { { "rename", 1, "before", SIGHUP } }, 0, "", both },
        // One that would otherwise end the process by itself.
        { { { "rename", 1, "before", SIGQUIT } }, 0, "", both },
        { { { "fsync", 1, "before", SIGINT } }, 130, interrupted, {} },
        { { { "fsync", 2, "after", SIGINT } }, 130, interrupted, {} },

        { { { "rename", 2, "fail", EPERM } }, 1, stateFailed, { "out.wav" } },
        // The failure, not the signal that waited, is what the run reports.
        { { { "rename", 1, "before", SIGINT }, { "rename", 2, "fail", EPERM } }, 1, stateFailed, { "out.wav" } },
        { { { "rename", 1, "fail", EPERM } }, 1, outFailed, {} },
        { { { "rename", 1, "before", SIGINT }, { "rename", 1, "fail", EPERM } }, 1, outFailed, {} },
    };

    const auto undisturbed = undisturbedRender();
    ASSERT_FALSE (HasFailure());

    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (allCarriedOut (c.rules));
        const auto folder = folderWithEarlierFiles ("case" + juce::String (++number));
        const auto before = snapshot (folder);

        std::string log;
        const auto r = runWithShim (folder, c.rules, log);
        ASSERT_EQ (log, allCarriedOut (c.rules)) << "the stand-in did not act where it was aimed";

        EXPECT_EQ (r.exitCode, c.exitCode) << "signal " << r.signal;
        EXPECT_EQ (r.err.toStdString(), c.error);
        expectOnlyReplaced (folder, before, c.replaced, undisturbed);
    }
}

TEST_F (CommitTest, AnotherUsersFileInAStickyFolderIsRefusedBeforeRendering)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the files and folders other owners";

    // `work` (the renderer's folder, anyone's to write) and `shared`, sticky
    // as /tmp is. Both hold a root-owned file anyone may write, each with
    // a link to it from the other folder.
    struct Case
    {
        std::vector<std::string> args;
        uid_t fileOwner;                   // of shared/theirs.wav and shared/theirs.bin
        uid_t folderOwner;                 // of shared
        const char* error;                 // the one error line; empty for a success
        std::vector<std::string> changed {}; // names written, from the case's folder; the first is a WAV
        uid_t runner = nobody;             // who runs the render
    };

    const char* refused = "cannot replace the file: operation not permitted\n";
    const Case cases[] = {
        { { "in.wav", "../shared/theirs.wav" }, 0, 0, "../shared/theirs.wav: " },
        { { "in.wav", "out.wav", "--save-state", "../shared/theirs.bin" }, 0, 0, "../shared/theirs.bin: " },
        // The link's own folder is not sticky; its target's is.
        { { "in.wav", "to-shared.wav" }, 0, 0, "to-shared.wav: " },

        // The file's owner, or the folder's, may replace it.
        { { "in.wav", "../shared/theirs.wav" }, nobody, 0, "", { "shared/theirs.wav" } },
        { { "in.wav", "out.wav", "--save-state", "../shared/theirs.bin" }, nobody, 0, "",
          { "work/out.wav", "shared/theirs.bin" } },
        { { "in.wav", "../shared/theirs.wav" }, 0, nobody, "", { "shared/theirs.wav" } },
        // A new name there is anyone's to make.
        { { "in.wav", "../shared/new.wav" }, 0, 0, "", { "shared/new.wav" } },
        // A link in the sticky folder to a file in one that is not.
        { { "in.wav", "../shared/to-work.wav" }, 0, 0, "", { "work/anyones.wav" } },
        // Root may replace anyone's file there, as cp may.
        { { "in.wav", "../shared/theirs.wav" }, nobody, 65533, "", { "shared/theirs.wav" }, 0 },
    };

    int number = 0;
    for (const auto& c : cases)
    {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE (line + "(file owner " + std::to_string (c.fileOwner) + ", folder owner "
                      + std::to_string (c.folderOwner) + ", run as " + std::to_string (c.runner) + ")");

        const auto folder = root.getChildFile ("case" + juce::String (++number));
        const auto work = folder.getChildFile ("work");
        const auto shared = folder.getChildFile ("shared");
        ASSERT_TRUE (work.createDirectory());
        ASSERT_TRUE (shared.createDirectory());
        const auto at = [&] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };

        writeNoise (work.getChildFile ("in.wav"), inputFrames);
        for (const auto* name : { "work/out.wav", "work/anyones.wav", "shared/theirs.wav", "shared/theirs.bin" })
            folder.getChildFile (name).replaceWithText (earlier);
        ASSERT_EQ (::chown (at ("work/out.wav").c_str(), nobody, nobody), 0);
        ASSERT_EQ (::chmod (at ("work/anyones.wav").c_str(), 0666), 0);
        for (const auto* name : { "shared/theirs.wav", "shared/theirs.bin" })
        {
            ASSERT_EQ (::chown (at (name).c_str(), c.fileOwner, c.fileOwner), 0);
            ASSERT_EQ (::chmod (at (name).c_str(), 0666), 0);
        }
        ASSERT_EQ (::symlink ("../shared/theirs.wav", at ("work/to-shared.wav").c_str()), 0);
        ASSERT_EQ (::symlink ("../work/anyones.wav", at ("shared/to-work.wav").c_str()), 0);
        ASSERT_EQ (::chmod (at ("work").c_str(), 0777), 0);
        ASSERT_EQ (::chown (at ("shared").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ (::chmod (at ("shared").c_str(), 01777), 0);

        const auto before = snapshot (folder);
        testsupport::ChildSettings settings;
        if (c.runner != 0)
            settings.user = c.runner;
        const auto r = renderprocess::run (work, c.args, settings);

        auto after = snapshot (folder);
        if (c.changed.empty())
        {
            EXPECT_EQ (r.exitCode, 1);
            EXPECT_EQ (r.err.toStdString(), "jitterloom-render: " + std::string (c.error) + refused);
        }
        else
        {
            EXPECT_EQ (r.exitCode, 0) << r.err;
            EXPECT_EQ (r.err.toStdString(), "");
            EXPECT_EQ (wavFrames (folder.getChildFile (c.changed.front())), inputFrames);
            for (const auto& name : c.changed)
            {
                EXPECT_EQ (after.count (name), 1u) << name << " was not written";
                const auto was = before.find (name);
                if (was == before.end())
                    after.erase (name);
                else
                {
                    EXPECT_NE (after[name], was->second) << name << " was not replaced";
                    after[name] = was->second;
                }
            }
        }
        EXPECT_EQ (after, before);
    }
}
