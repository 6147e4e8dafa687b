// Hostile tempos, samples, sample rates, block sizes and channel counts: no
// crash, the model's exact output, and wherever the engine acts on the audio
// every sample is finite and within [-1, 1].
#include "EngineTestSupport.h"

#include <cfloat>
#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
    const float nanValue = std::numeric_limits<float>::quiet_NaN();
    const float infValue = std::numeric_limits<float>::infinity();

    Params effectsOn (float filterMix = 70.0f)
    {
        Params p;
        p.filterMix = filterMix;
        p.filterFreq = 12000.0f;
        p.fadeMix = 45.0f;
        p.fadeVol = -30.0f;
        p.stereoMix = -65.0f;
        p.stereoWidth = 100.0f;
        return p;
    }

    bool inRange (float x) { return std::isfinite (x) && x >= -1.0f && x <= 1.0f; }

    // Each output sample is either the untouched input or a finite value in [-1, 1].
    ::testing::AssertionResult untouchedOrBounded (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in)
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float o = out.getSample (c, i);
                if (! sameBits (o, in.getSample (c, i)) && ! inRange (o))
                    return ::testing::AssertionFailure() << "sample " << o << " at channel " << c << ", " << i;
            }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult allBounded (const juce::AudioBuffer<float>& out)
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (! inRange (out.getSample (c, i)))
                    return ::testing::AssertionFailure() << "sample " << out.getSample (c, i) << " at channel " << c << ", " << i;
        return ::testing::AssertionSuccess();
    }

    // Processes through both engines, checks they agree and returns the output.
    juce::AudioBuffer<float> run (Pair& pair, juce::AudioBuffer<float> block, float bpm, bool playing = true)
    {
        auto same = pair.process (block, bpm, playing);
        EXPECT_TRUE (same) << "bpm " << bpm << ", " << block.getNumSamples() << " samples";
        return block;
    }

    class EngineBadTempo : public ::testing::TestWithParam<float> {};
}

TEST_P (EngineBadTempo, NoCrashAndTheModelsOutput)
{
    const float bad = GetParam();
    Pair pair;
    pair.prepare (spec (44100.0, 2));
    pair.setParams (effectsOn());
    std::mt19937 rng (31);

    const float tempos[] = { 120.0f, bad, bad, 120.0f };
    for (float bpm : tempos)
        for (int done = 0; done < 26000; done += 1300)
        {
            auto in = noiseBuffer (2, 1300, rng, 0.9f);
            auto out = run (pair, in, bpm);
            ASSERT_FALSE (HasFailure());
            EXPECT_TRUE (untouchedOrBounded (out, in));
        }

    // A stopped block at the bad tempo, then playing again at a good one: the
    // engine takes the good tempo and stutters again.
    auto stopped = noiseBuffer (2, 100, rng);
    run (pair, stopped, bad, false);
    for (int done = 0; done < 30000; done += 1000)
        run (pair, noiseBuffer (2, 1000, rng, 0.9f), 120.0f);
    EXPECT_EQ (pair.engine.currentBpm, 120.0f);
    EXPECT_EQ (pair.engine.captureBuffer.getNumSamples(), 16537);
    EXPECT_EQ (pair.engine.refreshPeriodSamples, 22050);
}

INSTANTIATE_TEST_SUITE_P (Tempos, EngineBadTempo,
                          ::testing::Values (nanValue, infValue, -infValue, 0.0f, -0.0f, -120.0f, 1.0e30f, FLT_MAX, 1.0e-30f,
                                             -FLT_MAX));

namespace
{
    struct BadSampleCase
    {
        float value;
        float filterMix;
    };
    class EngineBadSamples : public ::testing::TestWithParam<BadSampleCase> {};
}

TEST_P (EngineBadSamples, OutputStaysFiniteAndRecovers)
{
    const auto c = GetParam();
    Pair pair;
    pair.prepare (spec (44100.0, 2));
    pair.setParams (effectsOn (c.filterMix));
    std::mt19937 rng (41);

    // Bad samples in the record pass (so the slice holds them) and in a burst.
    int frame = 0;
    for (int k = 0; k < 30; ++k)
    {
        auto in = noiseBuffer (2, 1024, rng, 0.9f);
        if (k >= 3 && k < 10)
            for (int i = k % 7; i < 1024; i += 7)
                in.setSample (i % 2, i, c.value);
        if (k == 12)
            for (int i = 0; i < 1024; ++i)
                in.setSample (0, i, c.value);
        auto out = run (pair, in, 120.0f);
        ASSERT_FALSE (HasFailure()) << "block " << k;
        // With the default settings the engine acts on every frame.
        EXPECT_TRUE (allBounded (out)) << "block " << k << " from frame " << frame;
        frame += 1024;
    }

    // Later blocks are real audio again, not silence.
    auto in = noiseBuffer (2, 1024, rng, 0.9f);
    auto out = run (pair, in, 120.0f);
    EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.01f);
    EXPECT_GT (out.getMagnitude (1, 0, 1024), 0.01f);
    EXPECT_TRUE (allBounded (out));
}

INSTANTIATE_TEST_SUITE_P (Values, EngineBadSamples,
                          ::testing::Values (BadSampleCase { nanValue, 70.0f }, BadSampleCase { nanValue, -100.0f },
                                             BadSampleCase { nanValue, 0.0f }, BadSampleCase { infValue, 100.0f },
                                             BadSampleCase { -infValue, -40.0f }, BadSampleCase { 1.0e30f, 70.0f },
                                             BadSampleCase { -FLT_MAX, 100.0f }, BadSampleCase { 1.0e-40f, 70.0f }));

namespace
{
    class EngineExtremeRate : public ::testing::TestWithParam<double> {};
}

TEST_P (EngineExtremeRate, RunsTheCycleWithLimitedCutoffs)
{
    const double rate = GetParam();
    Pair pair;
    pair.prepare (spec (rate, 2));
    std::mt19937 rng (51);

    const float filterMixes[] = { -100.0f, 100.0f, 60.0f };
    for (float filterMix : filterMixes)
    {
        pair.setParams (effectsOn (filterMix)); // the sweep reaches 12 kHz, above 4 kHz at 8 kHz
        for (int done = 0; done < (int) (rate * 0.6); done += 2000)
        {
            auto out = run (pair, noiseBuffer (2, 2000, rng, 0.9f), 120.0f);
            ASSERT_FALSE (HasFailure());
            EXPECT_TRUE (allBounded (out));
        }
    }
    for (auto* f : { &pair.engine.risingFilters[0], &pair.engine.fallingFilters[0] })
        for (auto v : f->coefficients->coefficients)
            EXPECT_TRUE (std::isfinite (v));
    EXPECT_GT (pair.engine.recordPosition, 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineExtremeRate, ::testing::Values (8000.0, 384000.0));

TEST (EngineBlocks, EmptyAndVeryLongBlocks)
{
    Pair pair;
    pair.prepare (spec (48000.0, 2));
    pair.setParams (effectsOn());
    std::mt19937 rng (61);
    const struct { int samples; bool playing; } blocks[] = {
        { 0, true }, { 16384, true }, { 0, true }, { 16384, true }, { 0, false },
        { 16384, false }, { 16384, true }, { 0, true }, { 16384, true },
    };
    for (const auto& b : blocks)
    {
        auto in = noiseBuffer (2, b.samples, rng, 0.9f);
        auto out = run (pair, in, 120.0f, b.playing);
        ASSERT_FALSE (HasFailure());
        EXPECT_TRUE (untouchedOrBounded (out, in));
    }
}

TEST (EngineChannels, MoreChannelsThanTheSlicePassUntilTheNextRefresh)
{
    Pair pair;
    pair.prepare (spec (44100.0, 1));
    pair.setParams (effectsOn());
    std::mt19937 rng (71);
    run (pair, noiseBuffer (1, 6000, rng, 0.9f), 120.0f);

    pair.prepare (spec (44100.0, 2)); // mid-slice: the slice still has one channel
    pair.setParams (effectsOn());
    ASSERT_EQ (pair.engine.captureBuffer.getNumChannels(), 1);

    // Frames 6000 .. 22049 belong to the old slice and pass untouched.
    const int untilRefresh = 22050 - 6000;
    for (int done = 0; done < untilRefresh; done += 1000)
    {
        const int n = juce::jmin (1000, untilRefresh - done);
        auto in = noiseBuffer (2, n, rng, 0.9f);
        auto out = run (pair, in, 120.0f);
        ASSERT_FALSE (HasFailure());
        EXPECT_TRUE (bitIdentical (out, in)) << "frame " << 6000 + done;
    }
    EXPECT_EQ (pair.engine.refreshCounter, 22050);
    EXPECT_EQ (pair.engine.recordPosition, 16537);

    // The refresh brings a two-channel slice, and the engine works again.
    auto in = noiseBuffer (2, 2000, rng, 0.9f);
    auto out = run (pair, in, 120.0f);
    EXPECT_EQ (pair.engine.captureBuffer.getNumChannels(), 2);
    EXPECT_EQ (out.getSample (0, 0), 0.0f); // the new record pass fades in from 0
    EXPECT_EQ (out.getSample (1, 0), 0.0f);
    EXPECT_FALSE (bitIdentical (out, in));
    EXPECT_TRUE (allBounded (out));
}

TEST (EngineChannels, BlockWiderThanThePreparedLayoutPassesUnchanged)
{
    Pair pair;
    pair.prepare (spec (44100.0, 1));
    pair.setParams (effectsOn());
    std::mt19937 rng (73);
    for (int k = 0; k < 30; ++k)
    {
        auto in = noiseBuffer (2, 1500, rng, 0.9f);
        auto out = run (pair, in, 120.0f, k != 20);
        ASSERT_FALSE (HasFailure());
        EXPECT_TRUE (bitIdentical (out, in)) << "block " << k;
    }
    EXPECT_GT (pair.engine.refreshCounter, 0); // the cycle itself kept running
}

TEST (EngineChannels, PreparedWithoutChannelsNeverHasASlice)
{
    Pair pair;
    pair.prepare (spec (44100.0, 0));
    pair.setParams (effectsOn());
    std::mt19937 rng (77);
    int frames = 0;
    for (int k = 0; k < 12; ++k)
    {
        const int channels = k % 3; // blocks of 0, 1 and 2 channels
        auto in = noiseBuffer (channels, 2500, rng, 0.9f);
        auto out = run (pair, in, 120.0f, k != 5);
        ASSERT_FALSE (HasFailure()) << "block " << k;
        EXPECT_TRUE (bitIdentical (out, in)) << "block " << k;
        // A block without channels changes nothing, so its frames don't count.
        frames = k > 5 ? frames + (channels > 0 ? 2500 : 0) : 0;
    }
    EXPECT_EQ (pair.engine.captureBuffer.getNumSamples(), 0);
    // With no slice every frame counts as playback, and the period still runs.
    EXPECT_EQ (pair.engine.recordPosition, 0);
    EXPECT_EQ (pair.engine.refreshCounter, frames % 22050);
}

namespace
{
    class EngineUnusableRate : public ::testing::TestWithParam<double> {};

    struct Snapshot
    {
        explicit Snapshot (const StutterEngine& e)
            : record (e.recordPosition), play (e.playPosition), counter (e.refreshCounter),
              period (e.refreshPeriodSamples), fade (e.fadeSamples), bpm (e.currentBpm),
              length (e.captureBuffer.getNumSamples()), channels (e.captureBuffer.getNumChannels()) {}

        bool operator== (const Snapshot& o) const
        {
            return record == o.record && play == o.play && counter == o.counter && period == o.period
                && fade == o.fade && sameBits (bpm, o.bpm) && length == o.length && channels == o.channels;
        }

        int record, play, counter, period, fade;
        float bpm;
        int length, channels;
    };
}

TEST_P (EngineUnusableRate, BlocksPassUntouchedUntilAUsablePrepare)
{
    const double rate = GetParam();
    std::mt19937 rng (81);

    // Never prepared at all.
    {
        StutterEngine e;
        const Snapshot before (e);
        for (bool playing : { true, false })
        {
            auto in = noiseBuffer (2, 512, rng);
            juce::AudioBuffer<float> out;
            out.makeCopyOf (in);
            e.process (out, 120.0f, playing);
            EXPECT_TRUE (bitIdentical (out, in));
            EXPECT_TRUE (Snapshot (e) == before);
        }
    }

    // Prepared with the unusable rate first, then after a working prepare.
    Pair pair;
    pair.prepare (spec (rate, 2));
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            pair.prepare (spec (44100.0, 2));
            pair.setParams (effectsOn());
            run (pair, noiseBuffer (2, 5000, rng), 120.0f);
            pair.prepare (spec (rate, 2));
            EXPECT_TRUE (sameParams (readParams (pair.engine), effectsOn())) << "params are kept";
        }
        EXPECT_TRUE (sameBits (pair.engine.sampleRate, (float) rate));
        const Snapshot before (pair.engine);
        for (bool playing : { true, false, true })
        {
            auto in = noiseBuffer (2, 700, rng);
            auto out = run (pair, in, 97.0f, playing);
            EXPECT_TRUE (bitIdentical (out, in));
            EXPECT_TRUE (Snapshot (pair.engine) == before);
        }
    }

    // A usable prepare brings the engine back.
    pair.prepare (spec (44100.0, 2));
    pair.setParams (effectsOn());
    auto in = noiseBuffer (2, 1000, rng, 0.9f);
    auto out = run (pair, in, 120.0f);
    EXPECT_FALSE (bitIdentical (out, in));
    EXPECT_TRUE (allBounded (out));
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineUnusableRate,
                          ::testing::Values (0.0, std::numeric_limits<double>::quiet_NaN(), -44100.0,
                                             std::numeric_limits<double>::infinity(),
                                             1.0e-50,   // 0 as a float
                                             1.0e300)); // infinite as a float

// A tempo near zero asks for slices of hours. Up to a minute of audio the slice
// follows the tempo; beyond that the length is unusable and the slice keeps its
// previous size, so the audio thread never asks for gigabytes.
TEST (EngineSliceLimit, SlicesBeyondAMinuteKeepThePreviousLength)
{
    const struct { float bpm; int expectedSamples; } cases[] = {
        { 120.0f, 192000 },  // "2 BARS" at 120 BPM: 4 s at 48 kHz
        { 8.0f, 2880000 },   // exactly a minute: still a slice
        { 7.99f, 2880000 },  // just past a minute: previous length kept
        { 0.1f, 2880000 },
        { 1e-6f, 2880000 },
    };

    Pair pair;
    pair.prepare (spec (48000.0, 2));
    Params p;
    p.stutterTimeBpm = 19.0f;  // "2 BARS"
    pair.setParams (p);

    for (const auto& c : cases)
    {
        // A playing block takes the tempo; the stopped block then arms a slice with it.
        juce::AudioBuffer<float> block (2, 16);
        block.clear();
        ASSERT_TRUE (pair.process (block, c.bpm, true));
        ASSERT_TRUE (pair.process (block, c.bpm, false));
        EXPECT_EQ (pair.engine.captureBuffer.getNumSamples(), c.expectedSamples) << c.bpm << " BPM";
    }
}
