// End-to-end tests of jitterloom-render: the binary runs as a child process
// on small WAV files the tests write.

#include "BitExact.h"
#include "PluginProcessor.h"
#include "RenderProcess.h"
#include "StateBlock.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>


namespace
{
    using renderprocess::RunResult;

    // Each test gets a fresh temporary folder, and the child runs with that folder, so the
    // relative names the tests pass, such as "in.wav", are the same files that file() returns.
    class RenderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // createTempFile only picks an unused name in the temporary folder, so createDirectory
            // is what makes it exist; if that fails, the test stops here.
            dir = juce::File::createTempFile ("jitterloom-render-test");
            ASSERT_TRUE (dir.createDirectory());
        }

        // Removes the inputs, the renders and any saved state, so no test sees another's files.
        void TearDown() override { dir.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

        // Converts the arguments to the std::string form that the child-process helper takes.
        RunResult run (const juce::StringArray& args) const
        {
            std::vector<std::string> all;
            for (const auto& a : args)
                all.push_back (a.toStdString());
            return renderprocess::run (dir, all);
        }

        // Uniform noise in [-0.8, 0.8], written with the given sample format.
        juce::File writeNoise (const juce::String& name, int channels, double rate, int frames, int bits = 24,
                               int seed = 1) const
        {
            // The fixed seed makes every run write the same samples. nextFloat gives [0, 1), and
            // scaling by 1.6 then subtracting 0.8 maps that onto [-0.8, 0.8).
            juce::AudioBuffer<float> b (channels, frames);
            juce::Random rng (seed);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    b.setSample (c, i, rng.nextFloat() * 1.6f - 0.8f);
            return writeWav (name, b, rate, bits);
        }

        juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& b, double rate, int bits) const
        {
            const auto f = file (name);
            // Uses EXPECT rather than ASSERT so the helper can still return the file; a failed
            // write is reported with its full path.
            EXPECT_TRUE (testsupport::writeWav (f, b, rate, bits)) << f.getFullPathName();
            return f;
        }

        static testsupport::WavContents read (const juce::File& f)
        {
            auto a = testsupport::readWav (f);
            // Records the failure without stopping the test and still returns the contents, so the
            // comparisons that follow simply fail.
            if (! a.readable)
                ADD_FAILURE() << "cannot read " << f.getFullPathName();
            return a;
        }

        // A successful render exits with 0 and prints nothing on either stream.
        static void expectQuietSuccess (const RunResult& r)
        {
            EXPECT_EQ (r.exitCode, 0) << r.err;
            EXPECT_EQ (r.err, "");
            EXPECT_EQ (r.out, "");
        }

        juce::File dir;
    };
}

// With the transport stopped, the stutter never plays, so mix 100 and mix 0 must give the same
// samples. Both runs also show that the output is 32-bit float whatever the input's format, here
// 24-bit, and keeps the input's rate, channel count and length.
TEST_F (RenderTest, StoppedTransportAtFullMixEqualsNoMix)
{
    writeNoise ("in.wav", 2, 48000.0, 30000);

    const auto full = run ({ "in.wav", "full.wav", "--stopped", "--set", "mix=100" });
    const auto none = run ({ "in.wav", "none.wav", "--stopped", "--set", "mix=0" });
    expectQuietSuccess (full);
    expectQuietSuccess (none);

    const auto a = read (file ("full.wav")), b = read (file ("none.wav"));
    EXPECT_TRUE (a.isFloat);
    EXPECT_EQ (a.bits, 32u);
    EXPECT_EQ (a.rate, 48000.0);
    EXPECT_EQ (a.samples.getNumChannels(), 2);
    EXPECT_EQ (a.samples.getNumSamples(), 30000);
    EXPECT_TRUE (testsupport::bitIdentical (a.samples, b.samples));

    // Not a copy of the input: the gain stages still clip and trim.
    EXPECT_FALSE (testsupport::bitIdentical (a.samples, read (file ("in.wav")).samples));
}

// Worked numbers: at 120 BPM the slice is (int) (0.5 * 0.75 * 44100) = 16537 and the period 22050.
// At 100 BPM they are (int) (0.6 * 0.75 * 44100) = 19845 and 26460. So in the 100 BPM case the
// second period still starts at 22050.
TEST_F (RenderTest, PlaybackStartsOneSliceAfterTheRefresh)
{
    // Default slice "1/8 D", refresh "1/4": at 44.1 kHz the slice is
    // (int) (60 / BPM * 0.75 * 44100) frames and the period (int) (60 / BPM * 44100).
    // A new instance starts at 120 BPM and takes the host's tempo only from
    // the first refresh after it, so the first period always has the 120 BPM
    // lengths.
    struct Period { int start, slice, length; };
    struct Case { const char* tempo; Period periods[2]; };
    const Case cases[] = {
        { "120", { { 0, 16537, 22050 }, { 22050, 16537, 22050 } } },
        { "100", { { 0, 16537, 22050 }, { 22050, 19845, 26460 } } },
    };
    writeNoise ("in.wav", 2, 44100.0, 50000);

    for (const auto& c : cases)
    {
        expectQuietSuccess (run ({ "in.wav", "out.wav", "--tempo", c.tempo }));
        const auto out = read (file ("out.wav")).samples;

        for (const auto& period : c.periods)
        {
            SCOPED_TRACE (juce::String (c.tempo) + " BPM, period from " + juce::String (period.start));
            // Positions clear of the 10 ms edge fades (441 frames) and the refresh fade.
            const int first = 441, last = period.length - period.slice - 441;
            int repeats = 0, repeatsOneEarly = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int p = first; p < last; ++p)
                {
                    const float recorded = out.getSample (ch, period.start + p);
                    // Playback one slice after the refresh must reproduce the recorded frame
                    // exactly, in both channels.
                    repeats += out.getSample (ch, period.start + period.slice + p) == recorded ? 1 : 0;
                    // Compared one frame early, the noise should almost never match. A few equal
                    // values can happen by chance, which is why the check below allows fewer than
                    // 10.
                    repeatsOneEarly += out.getSample (ch, period.start + period.slice - 1 + p) == recorded ? 1 : 0;
                }
            // Every compared position in both channels must repeat: 2 * (last - first) matches.
            EXPECT_EQ (repeats, 2 * (last - first));
            EXPECT_LT (repeatsOneEarly, 10);
        }
    }
}

// A mono 16-bit input and parameters given by their display texts, rendered in 300-frame blocks,
// whose size does not divide the slice or the period.
TEST_F (RenderTest, DisplayTextsSetParametersAndMonoStaysMono)
{
    writeNoise ("in.wav", 1, 44100.0, 20000, 16);
    expectQuietSuccess (run ({ "in.wav", "out.wav", "--set", "stutterTimeBpm=1/16", "--set", "refreshTimeBpm=1/4",
                              "--block", "300" }));
    const auto out = read (file ("out.wav")).samples;
    ASSERT_EQ (out.getNumChannels(), 1);

    // A "1/16" slice at 120 BPM is 5512 frames; the period stays 22050.
    int repeats = 0;
    // Worked numbers: "1/16" at 120 BPM is (int) (0.125 * 44100) = 5512 frames. Skipping 441
    // frames at each edge leaves 5512 - 882 = 4630 positions that must all repeat.
    for (int p = 441; p < 5512 - 441; ++p)
        repeats += out.getSample (0, 5512 + p) == out.getSample (0, p) ? 1 : 0;
    EXPECT_EQ (repeats, 5512 - 882);
}

TEST_F (RenderTest, BypassWritesTheInputUnchanged)
{
    // Blocks whose writes fit the output's buffer, just fill it, pass it
    // by a frame and go straight through it, and the default.
    writeNoise ("in.wav", 2, 44100.0, 100000, 16);
    // The empty entry adds no --block option, so that pass uses the binary's default block size.
    for (const char* block : { "1", "8191", "8192", "8193", "65536", "" })
    {
        SCOPED_TRACE (juce::String ("block ") + block);
        // Sets input=24 as well, so the check shows that bypass ignores the gain settings, not
        // merely that the defaults leave the samples alone.
        juce::StringArray args { "in.wav", "out.wav", "--bypass", "--set", "input=24" };
        if (*block != 0)
            args.addArray ({ "--block", block });
        expectQuietSuccess (run (args));
        const auto out = read (file ("out.wav"));
        EXPECT_TRUE (out.isFloat);
        // The output is written as float, yet it must hold exactly the values read back from the
        // 16-bit input.
        EXPECT_TRUE (testsupport::bitIdentical (out.samples, read (file ("in.wav")).samples));
    }
}

// b restores the state saved with a, so the two must match bit for bit. c uses the defaults and
// must differ, which shows the saved settings really changed the sound.
TEST_F (RenderTest, SavedStateRestoresTheSettings)
{
    writeNoise ("in.wav", 2, 44100.0, 30000);
    expectQuietSuccess (run ({ "in.wav", "a.wav", "--set", "mix=40", "--set", "filterMix=-60",
                               "--set", "filterFreq=2 kHz", "--save-state", "state.bin" }));
    expectQuietSuccess (run ({ "in.wav", "b.wav", "--load-state", "state.bin" }));
    expectQuietSuccess (run ({ "in.wav", "c.wav" }));

    EXPECT_TRUE (testsupport::bitIdentical (read (file ("a.wav")).samples, read (file ("b.wav")).samples));
    EXPECT_FALSE (testsupport::bitIdentical (read (file ("a.wav")).samples, read (file ("c.wav")).samples));

    juce::MemoryBlock state;
    ASSERT_TRUE (file ("state.bin").loadFileAsData (state));
    // The file must be larger than its 8-byte header, which starts with the little-endian magic
    // number.
    ASSERT_GT (state.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (state.getData()), StateBlock::magic);
    // Reads the XML text after the 8 header bytes and leaves out the block's last byte as well.
    const auto xml = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    // The mix set to 40 on the command line must appear in the saved tree with the value 40.0.
    EXPECT_TRUE (xml.contains ("<PARAM id=\"mix\" value=\"40.0\"/>")) << xml;
}

TEST_F (RenderTest, DescribePrintsTheRegistrationAndTheParameters)
{
    const auto r = run ({ "--describe" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.err, "");

    for (const char* text : { "Jitterloom", "Brindlewave", "com.Brindlewave.Jitterloom", "Brwl", "Jtlm", "0x2000",
                              JITTERLOOM_VERSION, "mono -> mono  native jcbb  offline jybb",
                              "stereo -> stereo  native jccc  offline jycc" })
        EXPECT_TRUE (r.out.contains (text)) << text << "\n" << r.out;

    // Every parameter the plug-in has, with its name and its default's text.
    struct Line { juce::String id, name, defaultText; };
    std::vector<Line> lines;
    // The reference list comes from a processor instance built inside the test process; every one
    // of its parameters must be a RangedAudioParameter, or the test stops.
    BWJitterloomAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        lines.push_back ({ ranged->paramID, ranged->getName (100), ranged->getText (ranged->getDefaultValue(), 0) });
    }
    // The processor and ParameterTable must agree on how many parameters there are before the
    // printed lines are matched against them.
    ASSERT_EQ (lines.size(), ParameterTable::count);

    auto outLines = juce::StringArray::fromLines (r.out);
    for (const auto& l : lines)
    {
        SCOPED_TRACE (l.id);
        int found = 0;
        for (const auto& o : outLines)
        {
            // Splits the line on spaces and drops the empty tokens, so indentation and column
            // padding do not matter; a line belongs to a parameter when its first token is that
            // parameter's id.
            auto tokens = juce::StringArray::fromTokens (o, " ", "");
            tokens.removeEmptyStrings();
            if (tokens.size() > 0 && tokens[0] == l.id)
            {
                ++found;
                EXPECT_TRUE (o.contains (l.name));
                // The default's text must be the last thing on the line, after a space; trimEnd
                // ignores trailing padding.
                EXPECT_TRUE (o.trimEnd().endsWith (juce::String (" ") + l.defaultText)) << o;
            }
        }
        // Each id must appear on exactly one line.
        EXPECT_EQ (found, 1);
    }
}

// Every failure must print one line on stderr, starting with the program's name, and nothing on
// stdout. It must also leave the existing out.wav untouched and leave no new file in the folder.
TEST_F (RenderTest, BadInputFailsWithOneLineAndLeavesOutUntouched)
{
    writeNoise ("in.wav", 2, 44100.0, 2000);
    writeNoise ("six.wav", 6, 44100.0, 2000);
    writeNoise ("three.wav", 3, 44100.0, 2000);
    file ("text.wav").replaceWithText ("these are not the samples you are looking for\n");
    file ("garbage.bin").replaceWithText ("<PARAMETERS/>");
    file ("empty.wav").create();
    file ("afolder").createDirectory();

    // Another plug-in's state: a valid block with the wrong tree.
    juce::MemoryBlock foreign;
    // copyXmlToBinary writes a well-formed block, so the loader has to reject it because of its
    // OTHER root, not because of the block's format.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), foreign);
    file ("foreign.bin").replaceWithData (foreign.getData(), foreign.getSize());

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Errors in the tempo, the block size, unknown options, missing values and missing file names
    // exit with 2; every other case here exits with 1.
    const Case cases[] = {
        { { "missing.wav", "out.wav" }, 1, "jitterloom-render: missing.wav: no such file" },
        { { "text.wav", "out.wav" }, 1, "jitterloom-render: text.wav: not an audio file" },
        { { "empty.wav", "out.wav" }, 1, "jitterloom-render: empty.wav: not an audio file" },
        { { "three.wav", "out.wav" }, 1, "three.wav: has 3 channels; Jitterloom processes mono or stereo audio" },
        { { "six.wav", "out.wav" }, 1, "six.wav: has 6 channels; Jitterloom processes mono or stereo audio" },
        { { "in.wav", "out.wav", "--set", "speed=2" }, 1, "--set speed=2: unknown parameter id \"speed\"" },
        { { "in.wav", "out.wav", "--set", "mix" }, 1, "--set mix: expected ID=VALUE" },
        { { "in.wav", "out.wav", "--set", "mix=101" }, 1, "--set mix=101: 101 is outside the range 0 to 100" },
        { { "in.wav", "out.wav", "--set", "filterFreq=20 kHz" }, 1, "outside the range 500 Hz to 12.00 kHz" },
        { { "in.wav", "out.wav", "--set", "stutterTimeBpm=1/5" }, 1, "\"1/5\" is not a value it can take" },
        { { "in.wav", "out.wav", "--set", "input=loud" }, 1, "\"loud\" is not a value it can take" },
        { { "in.wav", "out.wav", "--load-state", "nostate.bin" }, 1, "nostate.bin: no such file" },
        { { "in.wav", "out.wav", "--load-state", "garbage.bin" }, 1, "garbage.bin: not a Jitterloom state file" },
        { { "in.wav", "out.wav", "--load-state", "foreign.bin" }, 1, "foreign.bin: not a Jitterloom state file" },
        { { "in.wav", "out.wav", "--load-state", "in.wav" }, 1, "in.wav: not a Jitterloom state file" },
        { { "in.wav", "nofolder/out.wav" }, 1, "nofolder/out.wav: the folder does not exist" },
        { { "in.wav", "afolder" }, 1, "afolder: is a folder" },
        { { "afolder", "out.wav" }, 1, "afolder: is a folder" },
        { { "in.wav", "out.wav", "--save-state", "nofolder/s.bin" }, 1, "nofolder/s.bin: the folder does not exist" },
        { { "in.wav", "out.wav", "--tempo", "fast" }, 2, "--tempo fast: the tempo must be a number from 20 to 999" },
        { { "in.wav", "out.wav", "--tempo", "0" }, 2, "the tempo must be a number" },
        { { "in.wav", "out.wav", "--block", "0" }, 2, "--block 0: the block size must be a whole number" },
        { { "in.wav", "out.wav", "--block", "2.5" }, 2, "the block size must be a whole number" },
        { { "in.wav", "out.wav", "--wobble" }, 2, "--wobble: unknown option" },
        { { "in.wav" }, 2, "IN.wav and OUT.wav are required" },
        { { "in.wav", "out.wav", "--set" }, 2, "--set: missing value" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        // Rewrites out.wav with known text before each case, and takes the folder listing after
        // that write, so both checks below look only at what this run did.
        file ("out.wav").replaceWithText ("an earlier render");
        juce::Array<juce::File> before;
        dir.findChildFiles (before, juce::File::findFilesAndDirectories, false);

        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode);
        EXPECT_TRUE (r.err.startsWith ("jitterloom-render: ")) << r.err;
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
        // trimEnd drops the final newline, so an error message that is a single line counts as
        // one.
        EXPECT_EQ (juce::StringArray::fromLines (r.err.trimEnd()).size(), 1) << r.err;
        EXPECT_EQ (r.out, "");

        EXPECT_EQ (file ("out.wav").loadFileAsString(), "an earlier render");
        juce::Array<juce::File> after;
        dir.findChildFiles (after, juce::File::findFilesAndDirectories, false);
        // The same number of entries as before the run means the failed run left no temporary or
        // partial file behind.
        EXPECT_EQ (after.size(), before.size()) << "a temporary file was left behind";
    }
}
