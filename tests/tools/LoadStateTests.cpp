// jitterloom-render --load-state reads states as the plug-in does: a block
// the plug-in would ignore is an error here, reported in one line, with OUT
// left as it was; any other file that is no state is refused too.

#include "HostileStateTexts.h"
#include "ProcessorTestUtils.h"
#include "RenderProcess.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace
{
    class LoadStateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            dir = juce::File::createTempFile ("jitterloom-load-state-test");
            ASSERT_TRUE (dir.createDirectory());

            juce::AudioBuffer<float> audio (1, 64);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (0, i, 0.5f * std::sin (0.1f * (float) i));
            ASSERT_TRUE (testsupport::writeWav (file ("in.wav"), audio, 44100.0, 16));
        }

        void TearDown() override { dir.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

        // Renders in.wav over an existing out.wav with the given state file
        // and saves the state afterwards; checks what a refusal must leave.
        renderprocess::RunResult renderWith (const juce::String& statePath, bool expectRefusal)
        {
            const juce::String before ("not audio, must stay");
            EXPECT_TRUE (file ("out.wav").replaceWithText (before));
            file ("after.bin").deleteFile();

            const auto r = renderprocess::run (dir, { "in.wav", "out.wav", "--load-state", statePath.toStdString(),
                                                      "--save-state", "after.bin" });

            if (expectRefusal)
            {
                EXPECT_EQ (r.exitCode, 1) << statePath;
                EXPECT_TRUE (r.err.startsWith ("jitterloom-render: " + statePath + ": ")) << r.err;
                EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << r.err;
                EXPECT_EQ (file ("out.wav").loadFileAsString(), before) << statePath;
                EXPECT_FALSE (file ("after.bin").exists()) << statePath;
            }

            // Nothing but the files the test made and the render wrote.
            for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
                EXPECT_TRUE (juce::StringArray ({ "in.wav", "out.wav", "after.bin", "state.bin", "folder", "fifo", "big.bin" })
                                 .contains (entry.getFile().getFileName()))
                    << entry.getFile().getFileName();
            return r;
        }

        juce::File dir;
    };
}

TEST_F (LoadStateTest, HostileStatesAreRefusedOrRestoredAsThePlugInDoes)
{
    for (const auto& c : hostilestates::cases())
    {
        const auto block = StateBlock::frame (c.text);
        ASSERT_TRUE (file ("state.bin").replaceWithData (block.getData(), block.getSize()));

        const auto ignored = c.outcome == hostilestates::Outcome::ignored;
        const auto r = renderWith ("state.bin", ignored);

        if (ignored)
        {
            EXPECT_TRUE (r.err.contains ("not a Jitterloom state file")) << c.name << ": " << r.err;
            continue;
        }

        EXPECT_EQ (r.exitCode, 0) << c.name << ": " << r.err;
        juce::MemoryBlock after;
        ASSERT_TRUE (file ("after.bin").loadFileAsData (after)) << c.name;
        BWJitterloomAudioProcessor p;
        testutil::restore (p, after);
        EXPECT_EQ (testutil::raw (p, "mix"), 7.0f) << c.name;
    }
}

TEST_F (LoadStateTest, FilesThatAreNoStateAreRefused)
{
    ASSERT_TRUE (file ("folder").createDirectory());
    ASSERT_EQ (mkfifo (file ("fifo").getFullPathName().toRawUTF8(), 0644), 0);
    // Sparse: larger than any state without taking the space.
    ASSERT_TRUE (file ("big.bin").create().wasOk());
    ASSERT_EQ (truncate (file ("big.bin").getFullPathName().toRawUTF8(), 17 * 1024 * 1024), 0);

    struct Case { const char* path; const char* message; };
    const Case cases[] = {
        { "missing.bin", "no such file" },
        { "folder", "is a folder" },
        { "fifo", "not a regular file" },
        { "big.bin", "larger than 16 MiB" },
        { "in.wav", "not a Jitterloom state file (not a saved state block)" },
    };

    for (const auto& c : cases)
    {
        const auto r = renderWith (c.path, true);
        EXPECT_TRUE (r.err.contains (c.message)) << c.path << ": " << r.err;
    }
}
