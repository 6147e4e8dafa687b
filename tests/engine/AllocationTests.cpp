// Once prepared, process() must not touch the heap: not for the filter sweep,
// not for refreshes that change the slice length, not for stopped blocks.
#include "AllocationCounter.h"
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
    struct AllocCase
    {
        double sampleRate;
        int channels;
        int reprepareChannels; // > 0: prepare again with this many channels before measuring
    };

    class EngineAllocation : public ::testing::TestWithParam<AllocCase> {};
}

TEST_P (EngineAllocation, ProcessDoesNotAllocate)
{
    if (! alloc_count::available())
        GTEST_SKIP() << "allocation counting is off in this build";

    const auto c = GetParam();
    std::mt19937 rng (21);
    StutterEngine e;
    e.prepare (spec (c.sampleRate, c.channels, 8192));

    Params p;
    p.filterMix = 70.0f;
    p.fadeMix = -55.0f;
    p.stereoMix = 60.0f;
    p.stereoWidth = 100.0f;
    p.filterFreq = 9000.0f;
    writeParams (e, p);

    int channels = c.channels;
    if (c.reprepareChannels > 0)
    {
        auto warm = noiseBuffer (channels, 3000, rng);
        e.process (warm, 120.0f, true);
        channels = c.reprepareChannels;
        e.prepare (spec (c.sampleRate, channels, 8192));
        writeParams (e, p);
    }

    // All audio and all random choices are made before counting starts.
    struct Step
    {
        int samples;
        float bpm;
        bool playing;
        float stutterTimeFree, stutterTimeBpm, stutterSync, refreshTimeFree, refreshTimeBpm, refreshSync;
    };
    std::vector<Step> steps;
    // Blocks as long in time at every rate, so the periods end as often.
    const int longestBlock = 2048 * std::max (1, (int) (c.sampleRate / 48000.0));
    std::uniform_int_distribution<int> blockDist (1, longestBlock);
    std::uniform_real_distribution<float> bpmDist (60.0f, 240.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int k = 0; k < 400; ++k)
    {
        // Now and then a long slice: a playing block stores 20 BPM (the slowest
        // tempo hosts commonly offer) or 60 BPM, then a stopped block arms
        // "2 BARS" at that tempo.
        const bool longest = k % 50 < 2;
        Step s;
        s.samples = blockDist (rng);
        s.bpm = longest ? (k % 100 < 50 ? 20.0f : 60.0f) : bpmDist (rng);
        s.playing = k % 50 == 1 ? false : (k % 50 == 0 || unit (rng) > 0.05f);
        // Mostly slices shorter than the period, so the effects run.
        s.stutterTimeFree = std::round (10.0f + (unit (rng) < 0.8f ? 190.0f : 990.0f) * unit (rng));
        s.stutterTimeBpm = longest ? 19.0f : std::floor ((unit (rng) < 0.8f ? 9.0f : 20.0f) * unit (rng) * 0.9999f);
        s.stutterSync = longest || unit (rng) > 0.3f ? 1.0f : 0.0f;
        // Short periods, so the slice is renewed (and resized) often.
        s.refreshTimeFree = std::round (10.0f + 390.0f * unit (rng));
        s.refreshTimeBpm = std::floor (6.0f + 6.0f * unit (rng));
        s.refreshSync = unit (rng) > 0.5f ? 1.0f : 0.0f;
        steps.push_back (s);
    }
    auto audio = noiseBuffer (channels, longestBlock, rng, 1.2f);

    int longestSlice = 0;
    int blocksWithEffects = 0;
    alloc_count::Scope scope;
    for (const auto& s : steps)
    {
        e.params.stutterTimeFree = s.stutterTimeFree;
        e.params.stutterTimeBpm = s.stutterTimeBpm;
        e.params.stutterSync = s.stutterSync;
        e.params.refreshTimeFree = s.refreshTimeFree;
        e.params.refreshTimeBpm = s.refreshTimeBpm;
        e.params.refreshSync = s.refreshSync;
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, 0, s.samples);
        e.process (block, s.bpm, s.playing);
        longestSlice = juce::jmax (longestSlice, e.captureBuffer.getNumSamples());
        if (s.playing && e.captureBuffer.getNumSamples() < e.refreshPeriodSamples)
            ++blocksWithEffects;
    }
    const auto count = scope.count();

    EXPECT_EQ (count, 0u);
    EXPECT_EQ (longestSlice, (int) (24.0 * c.sampleRate)); // "2 BARS" at 20 BPM was reached
    EXPECT_GT (blocksWithEffects, (int) steps.size() / 2) << "too few blocks ran the effects";
    EXPECT_EQ (e.captureBuffer.getNumChannels(), channels);
}

INSTANTIATE_TEST_SUITE_P (Layouts, EngineAllocation,
                          ::testing::Values (AllocCase { 48000.0, 2, 0 }, AllocCase { 44100.0, 1, 0 },
                                             AllocCase { 48000.0, 1, 2 }, AllocCase { 96000.0, 2, 0 },
                                             AllocCase { 192000.0, 2, 0 }, AllocCase { 192000.0, 1, 2 }));
