// The slice cycle at concrete settings: lengths, fades, positions, the tempo
// rule, the width delay and the cases where the engine leaves audio alone.
#include "EngineTestSupport.h"

#include <cmath>

using namespace enginetest;

namespace
{
    // Runs `audio` through the engine in place, in blocks of `blockSize`.
    void runBlocks (StutterEngine& e, juce::AudioBuffer<float>& audio, int blockSize, float bpm, bool playing = true)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The last block is cut short when the length is not a multiple of blockSize: 23050
            // frames in 512-frame blocks end with a 10-frame block.
            const int n = juce::jmin (blockSize, audio.getNumSamples() - start);
            // The view points into audio's own channel data from start, so the engine's in-place
            // output lands in audio itself.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            e.process (view, bpm, playing);
        }
    }

    // Gain of the 10 ms slice-edge fade at position c of a slice of length L.
    float edge (int c, int L, int F)
    {
        // Rises linearly over the first F positions and falls over the last F. With L = 16537 and
        // F = 441, c = 0 gives 0, c = 440 gives 440/441, c = 16096 gives 1 and c = 16097 gives 1 -
        // 1/441. When L < 2F the fade-in branch wins where the two ranges overlap.
        if (c < F)
            return (float) c / (float) F;
        if (c > L - F)
            return 1.0f - (float) (c - (L - F)) / (float) F;
        return 1.0f;
    }

    // Channel 1 repeats every 1000 frames, running from 0.25 up to 0.25 + 999/4000.
    juce::AudioBuffer<float> defaultCycleInput (int frames)
    {
        // Channel 0 constant so every fade factor shows; channel 1 a ramp so
        // the replayed positions show.
        juce::AudioBuffer<float> in (2, frames);
        for (int k = 0; k < frames; ++k)
        {
            in.setSample (0, k, 0.5f);
            in.setSample (1, k, 0.25f + (float) (k % 1000) / 4000.0f);
        }
        return in;
    }
}

// Traces one whole refresh period at 120 bpm, where the period R is 22050 frames (half a second at
// 44100 Hz) and the slice L is 16537, then 1000 frames of the next period.
TEST (EngineCycle, DefaultCycleAt44100And120Bpm)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 2));
    // F is 10 ms at 44100 Hz; L is three quarters of R (16537.5) with the half frame dropped.
    const int L = 16537, R = 22050, F = 441;
    const auto input = defaultCycleInput (R + 1000);
    juce::AudioBuffer<float> out;
    out.makeCopyOf (input);

    // Stopping exactly at frame R leaves the refresh pending: the counter reaches R, but the
    // refresh only comes on the following frame.
    juce::AudioBuffer<float> firstPeriod (out.getArrayOfWritePointers(), 2, 0, R);
    runBlocks (e, firstPeriod, 512, 120.0f);

    EXPECT_EQ (e.captureBuffer.getNumSamples(), L);
    EXPECT_EQ (e.captureBuffer.getNumChannels(), 2);
    EXPECT_EQ (e.refreshPeriodSamples, R);
    EXPECT_EQ (e.fadeSamples, F);
    EXPECT_EQ (e.refreshCounter, R);
    EXPECT_EQ (e.recordPosition, L);
    // After R frames the slice has been recorded in full and played back for R - L = 5513 frames.
    EXPECT_EQ (e.playPosition, R - L);
    // The raw input is what is stored, not the faded output.
    for (int k = 0; k < L; ++k)
    {
        ASSERT_EQ (e.captureBuffer.getSample (0, k), 0.5f) << k;
        ASSERT_EQ (e.captureBuffer.getSample (1, k), input.getSample (1, k)) << k;
    }

    // The first frame of this part triggers the refresh, so the counter and record position
    // restart and count that frame, ending at 1000.
    juce::AudioBuffer<float> rest (out.getArrayOfWritePointers(), 2, R, 1000);
    runBlocks (e, rest, 300, 120.0f);
    EXPECT_EQ (e.refreshCounter, 1000);
    EXPECT_EQ (e.recordPosition, 1000);

    const float* o = out.getReadPointer (0);
    // Named frames of the first period.
    EXPECT_EQ (o[0], 0.0f);
    EXPECT_EQ (o[1], 1.0f / 441.0f * 0.5f);
    EXPECT_EQ (o[440], 440.0f / 441.0f * 0.5f);
    EXPECT_EQ (o[441], 0.5f);
    EXPECT_EQ (o[16096], 0.5f);
    EXPECT_EQ (o[16097], (1.0f - 1.0f / 441.0f) * 0.5f);
    EXPECT_NEAR (o[16097], 440.0 / 441.0 * 0.5, 1e-7);
    EXPECT_EQ (o[16536], (1.0f - 440.0f / 441.0f) * 0.5f);
    EXPECT_NEAR (o[16536], 1.0 / 441.0 * 0.5, 1e-7);
    // Playback starts over at position 0 of the captured slice, so the edge fade repeats from 0.
    EXPECT_EQ (o[16537], 0.0f);                        // playback position 0
    EXPECT_EQ (o[16537 + 440], 440.0f / 441.0f * 0.5f); // position 440
    EXPECT_EQ (o[16537 + 441], 0.5f);
    // Frame 21609 is R - F, the last one before the period's own fade-out. From 21610 to 22049
    // that fade scales the output, while the playback position there (5073 to 5512) is still in
    // the slice's flat middle.
    EXPECT_EQ (o[21609], 0.5f);
    EXPECT_EQ (o[21610], (1.0f - 1.0f / 441.0f) * 0.5f);
    EXPECT_EQ (o[22049], (1.0f - 440.0f / 441.0f) * 0.5f);
    EXPECT_EQ (o[22050], 0.0f); // the next refresh starts a new record pass
    EXPECT_EQ (o[22051], 1.0f / 441.0f * 0.5f);

    // Every frame of both channels.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < R + 1000; ++k)
        {
            // There are three regions: the new record pass from R, the first record pass below L,
            // and playback in between. Playback reads captured frame k - L and, in the last F
            // frames of the period, also takes the period fade-out; e.g. k = 22000 plays position
            // 5463 at gain 1 - 391/441.
            float expected;
            if (k >= R)
                expected = edge (k - R, L, F) * input.getSample (ch, k);
            else if (k < L)
                expected = edge (k, L, F) * input.getSample (ch, k);
            else
            {
                const int p = k - L;
                expected = edge (p, L, F) * input.getSample (ch, p);
                if (k > R - F)
                    expected = (1.0f - (float) (k - (R - F)) / (float) F) * expected;
            }
            ASSERT_EQ (out.getSample (ch, k), expected) << "channel " << ch << " frame " << k;
        }
}

// After prepare the period is 0, so the very first playing frame refreshes: frame 0 is slice
// position 0 (gain 0) and frame 255 is position 255.
TEST (EngineCycle, FirstPlayingBlockAfterPrepareRefreshesAtItsFirstFrame)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 1));
    auto block = constantBuffer (1, 256, 0.5f);
    e.process (block, 120.0f, true);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 16537);
    EXPECT_EQ (e.refreshPeriodSamples, 22050);
    EXPECT_EQ (e.refreshCounter, 256);
    EXPECT_EQ (e.recordPosition, 256);
    EXPECT_EQ (block.getSample (0, 0), 0.0f);
    EXPECT_EQ (block.getSample (0, 255), 255.0f / 441.0f * 0.5f);
}

namespace
{
    // Turns every effect up from its default, for tests that expect the output to stay untouched
    // all the same.
    Params allEffectsOn()
    {
        Params p;
        p.filterMix = 75.0f;
        p.filterFreq = 3000.0f;
        p.fadeMix = -60.0f;
        p.fadeVol = -20.0f;
        p.stereoMix = 80.0f;
        p.stereoWidth = 100.0f;
        return p;
    }

    // L and R are the capture and period lengths each case should produce at 120 bpm and 44100 Hz.
    struct PassThroughCase
    {
        const char* name;
        float stutterSync, stutterTimeBpm, stutterTimeFree;
        float refreshSync, refreshTimeBpm, refreshTimeFree;
        int L, R;
    };

    class EngineSliceNotShorter : public ::testing::TestWithParam<PassThroughCase> {};
}

// With the slice at least as long as the period and every effect turned up, the output must still
// match the input bit for bit.
TEST_P (EngineSliceNotShorter, OutputEqualsInputExactly)
{
    const auto c = GetParam();
    StutterEngine e;
    e.prepare (spec (44100.0, 2));
    auto p = allEffectsOn();
    p.stutterSync = c.stutterSync;
    p.stutterTimeBpm = c.stutterTimeBpm;
    p.stutterTimeFree = c.stutterTimeFree;
    p.refreshSync = c.refreshSync;
    p.refreshTimeBpm = c.refreshTimeBpm;
    p.refreshTimeFree = c.refreshTimeFree;
    writeParams (e, p);

    std::mt19937 rng (11);
    // 3R + 77 frames cover three full periods plus a partial one, and 480-frame blocks do not line
    // up with any of the periods.
    auto input = noiseBuffer (2, 3 * c.R + 77, rng, 1.3f);
    juce::AudioBuffer<float> out;
    out.makeCopyOf (input);
    runBlocks (e, out, 480, 120.0f);

    EXPECT_EQ (e.captureBuffer.getNumSamples(), c.L);
    EXPECT_EQ (e.refreshPeriodSamples, c.R);
    EXPECT_TRUE (bitIdentical (out, input));
}

// Synced lengths come from the division table at 120 bpm: index 13 is one beat, or 22050 frames,
// and index 14 is one and a half beats, or 33075. Free lengths are milliseconds at 44100 Hz, e.g.
// 300 ms gives 13230.
INSTANTIATE_TEST_SUITE_P (Cases, EngineSliceNotShorter,
    ::testing::Values (PassThroughCase { "EqualSynced", 1, 13, 200, 1, 13, 200, 22050, 22050 },
                       PassThroughCase { "LongerSynced", 1, 14, 200, 1, 13, 200, 33075, 22050 },
                       PassThroughCase { "LongerFree", 0, 0, 300, 0, 0, 200, 13230, 8820 },
                       PassThroughCase { "EqualFree", 0, 0, 250, 0, 0, 250, 11025, 11025 }),
    [] (const auto& c) { return std::string (c.param.name); });

TEST (EngineCycle, StoppedTransportPassesAudioAndArmsAFreshSlice)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 2));
    writeParams (e, allEffectsOn());
    std::mt19937 rng (3);

    // Into playback first, so there is something to re-arm.
    auto warmup = noiseBuffer (2, 18000, rng);
    // 18000 frames pass L = 16537, so the engine is in playback when the transport stops.
    runBlocks (e, warmup, 512, 120.0f);
    ASSERT_EQ (e.recordPosition, 16537);

    e.params.stutterTimeBpm = 7.0f;  // "1/16"
    e.params.refreshTimeBpm = 10.0f; // "1/8"
    auto input = noiseBuffer (2, 700, rng, 1.5f);
    juce::AudioBuffer<float> out;
    out.makeCopyOf (input);
    // Stopped at 90 bpm, the stored tempo stays 120, so the re-armed lengths are 0.25 × 22050 =
    // 5512.5, cut to 5512, and 0.5 × 22050 = 11025.
    e.process (out, 90.0f, false);

    EXPECT_TRUE (bitIdentical (out, input));
    EXPECT_EQ (e.refreshCounter, 0);
    EXPECT_EQ (e.recordPosition, 0);
    EXPECT_EQ (e.playPosition, 0);
    EXPECT_EQ (e.currentBpm, 120.0f); // stopped blocks do not take the tempo
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 5512);
    EXPECT_EQ (e.refreshPeriodSamples, 11025);
    // The re-armed capture holds only zeros.
    EXPECT_EQ (e.captureBuffer.getMagnitude (0, e.captureBuffer.getNumSamples()), 0.0f);

    // Stopped again and again: the same, and still the audio is untouched.
    for (int k = 0; k < 5; ++k)
    {
        auto again = noiseBuffer (2, 333, rng);
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf (again);
        e.process (again, 120.0f, false);
        EXPECT_TRUE (bitIdentical (again, copy));
        EXPECT_EQ (e.refreshCounter, 0);
    }
}

TEST (EngineTempo, HundredthsDecideWhetherTheStoredTempoChanges)
{
    // A host tempo replaces the stored one only when it differs in the hundredths, with further
    // digits dropped. 120.0099 still reads 120.00 and is ignored, while 119.999 reads 119.99 and
    // is stored as given, not rounded.
    const struct { float host; float stored; } cases[] = {
        { 120.004f, 120.0f }, { 120.0099f, 120.0f }, { 119.999f, 119.999f }, { 120.01f, 120.01f },
    };
    for (const auto& c : cases)
    {
        StutterEngine e;
        e.prepare (spec (44100.0, 1));
        auto first = constantBuffer (1, 1000, 0.5f);
        e.process (first, 120.0f, true);
        auto block = constantBuffer (1, 1000, 0.5f);
        e.process (block, c.host, true);
        EXPECT_EQ (e.currentBpm, c.stored) << "host " << c.host;
        // Even a stored change leaves the running slice and period at their 120 bpm lengths.
        EXPECT_EQ (e.captureBuffer.getNumSamples(), 16537);
        EXPECT_EQ (e.refreshPeriodSamples, 22050);
    }
}

TEST (EngineTempo, LengthsFollowANewTempoOnlyAtTheNextRefresh)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 1));
    auto a = constantBuffer (1, 5000, 0.5f);
    e.process (a, 120.0f, true);

    // 5000 + 17050 = 22050 frames end exactly at the refresh point without crossing it.
    auto b = constantBuffer (1, 17050, 0.5f); // up to frame 22050, just before the refresh
    e.process (b, 100.0f, true);
    EXPECT_EQ (e.currentBpm, 100.0f);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 16537);
    EXPECT_EQ (e.refreshPeriodSamples, 22050);
    EXPECT_EQ (e.refreshCounter, 22050);

    // The refresh on this block's first frame takes the new tempo: the period becomes 44100 × 60 /
    // 100 = 26460 and the slice 0.75 × 26460 = 19845.
    auto c = constantBuffer (1, 10, 0.5f);
    e.process (c, 100.0f, true);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 19845);
    EXPECT_EQ (e.refreshPeriodSamples, 26460);
    EXPECT_EQ (e.refreshCounter, 10);
}

TEST (EngineTempo, ATempoChangedWhileStoppedAppliesFromTheFirstRefreshAfterTheStart)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 1));
    auto a = constantBuffer (1, 3000, 0.5f);
    e.process (a, 120.0f, true);

    // A stopped block re-arms the slice with the stored 120 bpm and does not store the host's 90.
    auto stopped = constantBuffer (1, 512, 0.5f);
    e.process (stopped, 90.0f, false);
    EXPECT_EQ (e.currentBpm, 120.0f);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 16537);
    EXPECT_EQ (e.refreshPeriodSamples, 22050);

    // The first playing frame continues the armed slice: a record frame, no refresh.
    auto b = constantBuffer (1, 22050, 0.5f);
    e.process (b, 90.0f, true);
    EXPECT_EQ (b.getSample (0, 0), 0.0f);
    // The tempo is stored on the first playing block, but the armed lengths hold until the period
    // runs out.
    EXPECT_EQ (e.currentBpm, 90.0f);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 16537);
    EXPECT_EQ (e.refreshPeriodSamples, 22050);

    // 22050 frames brought the counter to R, so this single frame refreshes at 90 bpm, giving a
    // 29400-frame period and a 22050-frame slice.
    auto c = constantBuffer (1, 1, 0.5f);
    e.process (c, 90.0f, true);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 22050);
    EXPECT_EQ (e.refreshPeriodSamples, 29400);
}

namespace
{
    // L is the slice at 120 bpm and F the fade length at that rate: 18000 and 480 at 48000 Hz,
    // 16537 and 441 at 44100 Hz.
    struct WidthCase
    {
        double sampleRate;
        int L, F;
        bool blend; // each delayed copy is the mean of one left and one right sample
    };

    class EngineStereoWidth : public ::testing::TestWithParam<WidthCase> {};
}

TEST_P (EngineStereoWidth, DelayedCopyComesFromTheExpectedChannels)
{
    const auto c = GetParam();
    StutterEngine e;
    e.prepare (spec (c.sampleRate, 2));
    Params p;
    p.stereoMix = 100.0f;
    p.stereoWidth = 100.0f;
    writeParams (e, p);

    const float left = 0.25f, right = -0.125f;
    juce::AudioBuffer<float> out (2, c.L);
    juce::FloatVectorOperations::fill (out.getWritePointer (0), left, c.L);
    juce::FloatVectorOperations::fill (out.getWritePointer (1), right, c.L);
    runBlocks (e, out, 256, 120.0f);
    ASSERT_EQ (e.captureBuffer.getNumSamples(), c.L);
    ASSERT_EQ (e.fadeSamples, c.F);

    // With blending, both copies are (0.25 - 0.125) / 2 = 0.0625; without it, each channel's copy
    // is its own constant.
    const float d0 = c.blend ? 0.0625f : left;
    const float d1 = c.blend ? 0.0625f : right;
    // The range starts well past the fade-in and the width delay and stops where the fade-out
    // begins, so only the width term moves the constants.
    for (int k = 2000; k <= c.L - c.F; ++k)
    {
        // Width ramps up with the slice position. At k = 9000 of 18000 it is 0.5, giving 0.25 +
        // 0.125 on the left and -0.125 + 0.0625 on the right.
        const float w = 100.0f / 100.0f * ((float) k / (float) c.L);
        ASSERT_EQ (out.getSample (0, k), left + 1.0f * d0 * w) << "frame " << k;
        ASSERT_EQ (out.getSample (1, k), right - 1.0f * d1 * w) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineStereoWidth,
                          ::testing::Values (WidthCase { 48000.0, 18000, 480, false },
                                             WidthCase { 44100.0, 16537, 441, true }));

TEST (EngineMono, WidthTermIsAlwaysAdded)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 1));
    Params p;
    p.stereoMix = -100.0f; // falling: width runs from 1 down toward 0
    p.stereoWidth = 100.0f;
    writeParams (e, p);

    const float a = 0.25f;
    auto out = constantBuffer (1, 16537, a);
    runBlocks (e, out, 128, 120.0f);
    // With one channel the delayed copy is the constant itself and is still added; at k = 1000 the
    // weight is 1 - 1000/16537.
    for (int k = 1000; k <= 16537 - 441; ++k)
    {
        const float w = 100.0f / 100.0f * (1.0f - (float) k / 16537.0f);
        ASSERT_EQ (out.getSample (0, k), a + 1.0f * a * w) << "frame " << k;
    }
}

TEST (EngineMono, OnlyTheEvenChannelFiltersRunInMono)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        StutterEngine e;
        e.prepare (spec (44100.0, channels));
        std::mt19937 rng (5);
        // A positive filter mix drives the rising filters and a negative one the falling filters,
        // so the two blocks give both sets a chance to build state.
        e.params.filterMix = 50.0f;
        auto a = noiseBuffer (channels, 4000, rng, 0.5f);
        e.process (a, 120.0f, true);
        e.params.filterMix = -50.0f;
        auto b = noiseBuffer (channels, 4000, rng, 0.5f);
        e.process (b, 120.0f, true);

        EXPECT_NE (e.risingFilters[0].processSample (0.0f), 0.0f);
        EXPECT_NE (e.fallingFilters[0].processSample (0.0f), 0.0f);
        // In mono the filters at index 1 must keep a clear state.
        if (channels == 1)
        {
            EXPECT_EQ (e.risingFilters[1].processSample (0.0f), 0.0f);
            EXPECT_EQ (e.fallingFilters[1].processSample (0.0f), 0.0f);
        }
        else
        {
            EXPECT_NE (e.risingFilters[1].processSample (0.0f), 0.0f);
            EXPECT_NE (e.fallingFilters[1].processSample (0.0f), 0.0f);
        }
    }
}

TEST (EngineWidth, ZeroStereoMixStillFeedsTheDelayLine)
{
    StutterEngine e;
    e.prepare (spec (48000.0, 1));
    Params p;
    p.stereoMix = 0.0f;
    p.stereoWidth = 100.0f;
    writeParams (e, p);

    const float a = 0.25f;
    auto first = constantBuffer (1, 5000, a);
    e.process (first, 120.0f, true);
    // From F = 480 on, frames come out unchanged while the stereo mix is 0.
    for (int k = 480; k < 5000; ++k)
        ASSERT_EQ (first.getSample (0, k), a) << k;

    // Turning the mix up on the next block shows delayed samples at once, so the delay line was
    // filled during the zero-mix block. The width weight continues from slice position 5000 of
    // 18000.
    e.params.stereoMix = 100.0f;
    auto second = constantBuffer (1, 100, a);
    e.process (second, 120.0f, true);
    for (int k = 0; k < 100; ++k)
    {
        const float w = 1.0f * ((float) (5000 + k) / 18000.0f);
        ASSERT_EQ (second.getSample (0, k), a + 1.0f * a * w) << k;
    }
}

TEST (EngineCycle, EmptyPlayingBlockChangesNothing)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 2));
    writeParams (e, allEffectsOn());
    std::mt19937 rng (9);
    // 22050 frames leave the counter exactly at the period, so any processed frame would refresh.
    auto a = noiseBuffer (2, 22050, rng); // exactly at the refresh point
    e.process (a, 120.0f, true);
    ASSERT_EQ (e.refreshCounter, e.refreshPeriodSamples);

    juce::AudioBuffer<float> capture;
    capture.makeCopyOf (e.captureBuffer);
    const float rampUp = e.rampGainUp, rampDown = e.rampGainDown, width = e.widthAmount;

    juce::AudioBuffer<float> empty (2, 0);
    // Zero frames at a new tempo bring no refresh and no tempo store, and the ramp and width
    // values stay put.
    e.process (empty, 90.0f, true);

    EXPECT_EQ (e.currentBpm, 120.0f);
    EXPECT_EQ (e.refreshCounter, 22050);
    EXPECT_EQ (e.recordPosition, 16537);
    EXPECT_EQ (e.playPosition, 5513);
    EXPECT_EQ (e.refreshPeriodSamples, 22050);
    EXPECT_TRUE (bitIdentical (e.captureBuffer, capture));
    EXPECT_EQ (e.rampGainUp, rampUp);
    EXPECT_EQ (e.rampGainDown, rampDown);
    EXPECT_EQ (e.widthAmount, width);
}

TEST (EngineCycle, NonPositivePeriodPassesBlocksUnchanged)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 2));
    writeParams (e, allEffectsOn());
    std::mt19937 rng (13);

    auto one = noiseBuffer (2, 1, rng);
    // 0 differs from 120 in the hundredths, so even a one-frame block stores it.
    e.process (one, 0.0f, true); // the stored tempo becomes 0
    ASSERT_EQ (e.currentBpm, 0.0f);
    auto stop = noiseBuffer (2, 64, rng);
    e.process (stop, 0.0f, false); // arms a slice at tempo 0: no usable period
    EXPECT_LE (e.refreshPeriodSamples, 0);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 16537); // a length <= 0 keeps the old size

    for (int k = 0; k < 4; ++k)
    {
        auto input = noiseBuffer (2, 1024, rng, 1.2f);
        juce::AudioBuffer<float> out;
        out.makeCopyOf (input);
        e.process (out, 0.0f, true);
        EXPECT_TRUE (bitIdentical (out, input));
        EXPECT_EQ (e.refreshCounter, 1); // every frame refreshed
        EXPECT_EQ (e.recordPosition, 1);
    }
}

namespace
{
    // L is the capture length for ms milliseconds at 44100 Hz: 10 ms gives 441 and 15 ms gives
    // 661.
    struct ShortSliceCase
    {
        float ms;
        int L;
    };
    class EngineShortSlice : public ::testing::TestWithParam<ShortSliceCase> {};
}

TEST_P (EngineShortSlice, PositionsBelowTheFadeOnlyFadeIn)
{
    const auto c = GetParam();
    const int F = 441, R = 22050;
    StutterEngine e;
    e.prepare (spec (44100.0, 1));
    Params p;
    p.stutterSync = 0.0f;
    p.stutterTimeFree = c.ms;
    writeParams (e, p);

    auto out = constantBuffer (1, R, 0.5f);
    runBlocks (e, out, 1000, 120.0f);
    ASSERT_EQ (e.captureBuffer.getNumSamples(), c.L);

    // The check stops at R - F to stay out of the period's closing fade.
    for (int k = 0; k <= R - F; ++k)
    {
        // After the first pass the playback position wraps every L frames.
        const int pos = k < c.L ? k : (k - c.L) % c.L;
        // Below F only the fade-in applies, even where the position is also within F of the slice
        // end; for L = 661, position 300 gets 300/441 and no fade-out.
        const float expected = (pos < F ? (float) pos / (float) F
                                        : 1.0f - (float) (pos - (c.L - F)) / (float) F) * 0.5f;
        ASSERT_EQ (out.getSample (0, k), expected) << "frame " << k;
    }
    if (c.L == F)
    {
        // Every pass is one fade-in from 0 with no fade-out.
        EXPECT_EQ (out.getSample (0, 440), 440.0f / 441.0f * 0.5f);
        EXPECT_EQ (out.getSample (0, 441), 0.0f);
        EXPECT_EQ (out.getSample (0, 881), 440.0f / 441.0f * 0.5f);
        EXPECT_EQ (out.getSample (0, 882), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (FreeSlices, EngineShortSlice,
                          ::testing::Values (ShortSliceCase { 10.0f, 441 }, ShortSliceCase { 15.0f, 661 }));
