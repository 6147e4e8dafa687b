// Construction, the division tables, name lookup, the soft clipper and prepare().
#include "EngineTestSupport.h"

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
    // A division's name and its length in beats, where "1/4" is 1.0 and "1 BAR" is 4.0. T entries
    // are two thirds of the plain value and D entries one and a half times it.
    struct Division
    {
        const char* name;
        float beats;
    };

    // The stored lengths are the nearest floats of the exact fractions.
    const Division divisions[20] = {
        { "1/64 T", 0.0416666679f }, { "1/64", 0.0625f }, { "1/64 D", 0.09375f },
        { "1/32 T", 0.0833333358f }, { "1/32", 0.125f },  { "1/32 D", 0.1875f },
        { "1/16 T", 0.166666672f },  { "1/16", 0.25f },   { "1/16 D", 0.375f },
        { "1/8 T", 0.333333343f },   { "1/8", 0.5f },     { "1/8 D", 0.75f },
        { "1/4 T", 0.666666687f },   { "1/4", 1.0f },     { "1/4 D", 1.5f },
        { "1/2 T", 1.33333337f },    { "1/2", 2.0f },     { "1/2 D", 3.0f },
        { "1 BAR", 4.0f },           { "2 BARS", 8.0f },
    };
}

// A fresh engine holds default parameters, 120 bpm and 44100 Hz, with no channels and an empty
// capture buffer; every slice counter is 0.
TEST (EngineConstruction, StartsWithDefaultsAndNoSlice)
{
    StutterEngine e;
    EXPECT_EQ (e.sampleRate, 44100.0f);
    EXPECT_EQ (e.numChannels, 0);
    EXPECT_EQ (e.currentBpm, 120.0f);
    EXPECT_TRUE (sameParams (readParams (e), Params {}));
    EXPECT_EQ ((float) e.params.stereoWidth, 0.0f);
    EXPECT_EQ ((float) e.params.fadeVol, -12.0f);
    EXPECT_EQ (e.captureBuffer.getNumChannels(), 0);
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 0);
    EXPECT_EQ (e.recordPosition, 0);
    EXPECT_EQ (e.playPosition, 0);
    EXPECT_EQ (e.refreshPeriodSamples, 0);
    EXPECT_EQ (e.refreshCounter, 0);
    EXPECT_EQ (e.fadeSamples, 0);
    EXPECT_EQ (e.sweepStartHz, 200.0f);
    EXPECT_EQ (e.filterQ, 1.39999998f);
    EXPECT_EQ (e.prepareCutoffHz, 1000.0f);
    EXPECT_EQ (e.fadeStartDb, 0.0f);
    EXPECT_EQ (e.rampGainUp, 0.0f);
    EXPECT_EQ (e.rampGainDown, 0.0f);
    EXPECT_EQ (e.widthDelaySeconds, 0.0149999997f);
    EXPECT_EQ (e.widthAmount, 0.0f);
}

// Checks the engine and the reference model against the same table, name and float length for each
// index.
TEST (EngineDivisions, NamesAndLengthsMatchTheTable)
{
    StutterEngine e;
    ReferenceEngine model;
    for (size_t i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (divisions[i].name);
        EXPECT_EQ (e.divisionNames[i], divisions[i].name);
        EXPECT_EQ (e.divisionBeats[i], divisions[i].beats);
        EXPECT_EQ (model.divisionBeats[i], divisions[i].beats);
    }
    EXPECT_EQ (e.divisionBeats[9], 0.333333343f);
    EXPECT_EQ (e.divisionBeats[0], 0.0416666679f);
    EXPECT_EQ (e.divisionBeats[19], 8.0f);
}

TEST (EngineDivisions, IndexLookupIsExact)
{
    const StutterEngine e;
    // Matching is exact and sensitive to case and spaces. Any text without a match gives 0, the
    // same index as "1/64 T".
    const struct { const char* text; int index; } cases[] = {
        { "1/8 D", 11 }, { "1/4", 13 }, { "2 BARS", 19 }, { "1/64 T", 0 }, { "1 BAR", 18 },
        { "1/8 d", 0 },  { " 1/4", 0 }, { "1/4 ", 0 },    { "1/3", 0 },    { "", 0 },
        { "2 bars", 0 }, { "1/4 T", 12 }, { "1/4 TT", 0 }, { "1/6", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (e.getDivisionIndex (juce::String (c.text)), c.index) << '"' << c.text << '"';

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (e.getDivisionIndex (juce::String (divisions[i].name)), i) << divisions[i].name;
}

TEST (EngineSoftClip, GoldenValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Inside [-1, 1] the values follow 1.5x - 0.5x³: 0.5 gives 0.75 - 0.0625 = 0.6875. Beyond that
    // range, infinities included, the output is held at ±1.
    const struct { float in, out; } cases[] = {
        { 0.5f, 0.6875f }, { -0.5f, -0.6875f }, { 0.25f, 0.3671875f }, { 1.0f, 1.0f }, { -1.0f, -1.0f },
        { 0.0f, 0.0f },    { 2.0f, 1.0f },      { -3.0f, -1.0f },      { inf, 1.0f },  { -inf, -1.0f },
        { 1.0e30f, 1.0f }, { 0.75f, 0.9140625f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (StutterEngine::softClip (c.in), c.out) << "softClip(" << c.in << ")";
        EXPECT_EQ (ReferenceEngine::softClip (c.in), c.out) << "model softClip(" << c.in << ")";
    }
    // NaN comes out as 0.
    EXPECT_EQ (StutterEngine::softClip (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (EngineSoftClip, MatchesTheDoublePrecisionCubicEverywhere)
{
    // Walk a dense grid (with values just off the grid) through [-1.5, 1.5].
    for (int k = -150000; k <= 150000; ++k)
        for (float x : { (float) k / 100000.0f, std::nextafter ((float) k / 100000.0f, 2.0f) })
            ASSERT_TRUE (sameBits (StutterEngine::softClip (x), ReferenceEngine::softClip (x))) << x;
}

namespace
{
    // delay is the width delay in samples for 15 ms at sampleRate, and maxDelay is one second of
    // samples.
    struct PrepareCase
    {
        double sampleRate;
        float delay;
        int maxDelay;
        int channels;
    };

    class EnginePrepare : public ::testing::TestWithParam<PrepareCase> {};

    // Builds a fresh low-pass at the same rate and cutoff with Q 1.4 and requires the filter's
    // coefficients to match it exactly.
    void expectLowPass (const juce::dsp::IIR::Filter<float>& f, double sampleRate, float cutoff, const char* which)
    {
        auto fresh = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cutoff, 1.4f);
        ASSERT_EQ (f.coefficients->coefficients.size(), fresh->coefficients.size()) << which;
        for (int k = 0; k < fresh->coefficients.size(); ++k)
            EXPECT_EQ (f.coefficients->coefficients[k], fresh->coefficients[k]) << which << " coefficient " << k;
    }
}

TEST_P (EnginePrepare, SetsRateDelayFiltersAndDefaults)
{
    const auto c = GetParam();
    StutterEngine e;
    Params changed;
    changed.filterMix = 50.0f;
    changed.stereoWidth = 100.0f;
    changed.refreshTimeBpm = 3.0f;
    // Parameters changed before prepare must read back as defaults afterwards.
    writeParams (e, changed);

    e.prepare (spec (c.sampleRate, c.channels));

    EXPECT_EQ (e.sampleRate, (float) c.sampleRate);
    EXPECT_EQ (e.numChannels, c.channels);
    EXPECT_EQ (e.widthDelay.getDelay(), c.delay);
    EXPECT_EQ (e.widthDelay.getMaximumDelayInSamples(), c.maxDelay);
    expectLowPass (e.risingFilters[0], c.sampleRate, 1000.0f, "rising 0");
    expectLowPass (e.risingFilters[1], c.sampleRate, 1000.0f, "rising 1");
    expectLowPass (e.fallingFilters[0], c.sampleRate, 1000.0f, "falling 0");
    expectLowPass (e.fallingFilters[1], c.sampleRate, 1000.0f, "falling 1");
    EXPECT_TRUE (sameParams (readParams (e), Params {}));
    // Prepare does not start a slice.
    EXPECT_EQ (e.captureBuffer.getNumSamples(), 0);
    EXPECT_EQ (e.refreshPeriodSamples, 0);
    EXPECT_EQ (e.fadeSamples, 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, EnginePrepare,
                          ::testing::Values (PrepareCase { 44100.0, 661.5f, 44100, 2 },
                                             PrepareCase { 48000.0, 720.0f, 48000, 2 },
                                             PrepareCase { 96000.0, 1440.0f, 96000, 2 },
                                             PrepareCase { 44100.0, 661.5f, 44100, 1 }));

namespace
{
    float zeroResponse (juce::dsp::IIR::Filter<float>& f) { return f.processSample (0.0f); }
}

TEST (EnginePrepare, SecondPrepareMidSliceKeepsTheSliceAndClearsTheEffects)
{
    StutterEngine e;
    e.prepare (spec (44100.0, 2));
    Params p;
    p.filterMix = 80.0f;
    p.fadeMix = -60.0f;
    p.stereoMix = 70.0f;
    p.stereoWidth = 90.0f;
    writeParams (e, p);

    std::mt19937 rng (7);
    // Into the playback part of the first slice, running the rising filters...
    for (int k = 0; k < 18; ++k)
    {
        // 18 blocks with a positive filter mix, then one with a negative mix, make 19000 frames,
        // past the 16537-frame slice.
        auto block = noiseBuffer (2, 1000, rng, 0.8f);
        e.process (block, 120.0f, true);
    }
    // ...and then the falling ones, so all four filters have state.
    e.params.filterMix = -80.0f;
    auto block = noiseBuffer (2, 1000, rng, 0.8f);
    e.process (block, 120.0f, true);
    ASSERT_GT (e.recordPosition, 0);
    ASSERT_EQ (e.recordPosition, e.captureBuffer.getNumSamples()); // playing back
    ASSERT_GT (e.playPosition, 0);
    ASSERT_NE (e.rampGainDown, 0.0f);
    ASSERT_NE (e.widthAmount, 0.0f);
    // popSample with updateReadPointer false peeks at the current delay without moving the read
    // position.
    ASSERT_NE (e.widthDelay.popSample (-1.0f, false), 0.0f);

    juce::AudioBuffer<float> capture;
    capture.makeCopyOf (e.captureBuffer);
    const int record = e.recordPosition, play = e.playPosition, counter = e.refreshCounter,
              period = e.refreshPeriodSamples, fade = e.fadeSamples;
    const float bpm = e.currentBpm;

    // A filter answers 0 to a 0 input only when its state is clear.
    for (auto* f : { &e.risingFilters[0], &e.risingFilters[1], &e.fallingFilters[0], &e.fallingFilters[1] })
        ASSERT_NE (zeroResponse (*f), 0.0f);

    // A different rate on the second prepare.
    e.prepare (spec (48000.0, 2));

    // The captured slice, positions, counters, fade length and tempo are kept as they were.
    EXPECT_TRUE (bitIdentical (e.captureBuffer, capture));
    EXPECT_EQ (e.recordPosition, record);
    EXPECT_EQ (e.playPosition, play);
    EXPECT_EQ (e.refreshCounter, counter);
    EXPECT_EQ (e.refreshPeriodSamples, period);
    EXPECT_EQ (e.fadeSamples, fade);
    EXPECT_EQ (e.currentBpm, bpm);
    EXPECT_EQ (e.sampleRate, 48000.0f);
    EXPECT_TRUE (sameParams (readParams (e), Params {}));
    EXPECT_EQ (e.rampGainUp, 0.0f);
    EXPECT_EQ (e.rampGainDown, 0.0f);
    EXPECT_EQ (e.widthAmount, 0.0f);
    // The width delay follows the new rate: 15 ms at 48000 Hz.
    EXPECT_EQ (e.widthDelay.getDelay(), 720.0f);
    // Peeking at several delays, up to near the one-second maximum, checks that the whole line was
    // zeroed.
    for (float delay : { 1.0f, 100.0f, 720.0f, 5000.0f, 47000.0f })
        EXPECT_EQ (e.widthDelay.popSample (delay, false), 0.0f) << "delay line not cleared at " << delay;
    for (auto* f : { &e.risingFilters[0], &e.risingFilters[1], &e.fallingFilters[0], &e.fallingFilters[1] })
        EXPECT_EQ (zeroResponse (*f), 0.0f) << "filter state not cleared";
}
