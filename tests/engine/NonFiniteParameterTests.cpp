// What a host's NaN or infinity, or a block without channels, leaves behind:
// nothing. The engine is held against a twin that never saw the bad input,
// and against the model.
#include "EngineTestSupport.h"

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
    constexpr int blockSize = 700;

    // Every sweep on, a slice well inside its period.
    Params sweeping (float filterMix = -70.0f)
    {
        Params p;
        p.filterMix = filterMix;
        p.filterFreq = 9000.0f;
        p.fadeMix = 45.0f;
        p.fadeVol = -30.0f;
        p.stereoMix = -65.0f;
        p.stereoWidth = 100.0f;
        return p;
    }

    struct BadValue
    {
        size_t field;
        float value;
    };

    std::string name (const ::testing::TestParamInfo<BadValue>& info)
    {
        const auto v = info.param.value;
        return std::string (ParameterTable::rows[info.param.field].id) + (std::isnan (v) ? "_nan" : v > 0 ? "_inf" : "_minus_inf");
    }

    std::vector<BadValue> everyFieldWithEveryNonFiniteValue()
    {
        std::vector<BadValue> cases;
        for (size_t f = 0; f < ParameterTable::count; ++f)
            for (float v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
                cases.push_back ({ f, v });
        return cases;
    }

    class EngineNonFiniteParameter : public ::testing::TestWithParam<BadValue> {};
}

// The value is bad for the one block that holds the first refresh, so the
// slice and period it lays out, the sweeps and the filters all meet it.
TEST_P (EngineNonFiniteParameter, LeavesNoTrace)
{
    const auto bad = GetParam();
    const auto field = ParameterTable::rows[bad.field].field;

    Pair pair;
    StutterEngine twin;
    pair.prepare (spec (44100.0, 2));
    twin.prepare (spec (44100.0, 2));
    pair.setParams (sweeping());
    writeParams (twin, sweeping());

    const int badBlock = 22050 / blockSize; // the first refresh falls inside it
    std::mt19937 rng (83);
    for (int k = 0; k < 60; ++k)
    {
        if (k == badBlock)
        {
            pair.engine.params.*field = bad.value;
            pair.model.params = readParams (pair.engine);
        }
        if (k == badBlock + 1)
            pair.setParams (sweeping());

        const auto in = noiseBuffer (2, blockSize, rng, 0.9f);
        auto out = in, expected = in;
        ASSERT_TRUE (pair.process (out, 120.0f, true)) << "block " << k;
        twin.process (expected, 120.0f, true);
        ASSERT_TRUE (bitIdentical (out, expected)) << "block " << k;
        ASSERT_TRUE (testsupport::withinUnit (out)) << "block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Fields, EngineNonFiniteParameter, ::testing::ValuesIn (everyFieldWithEveryNonFiniteValue()), name);

TEST (EngineNonFiniteParameter, BeforeAnyFiniteValueTheDefaultsStand)
{
    StutterEngine e, twin;
    e.prepare (spec (44100.0, 2));
    twin.prepare (spec (44100.0, 2));
    for (const auto& row : ParameterTable::rows)
        e.params.*row.field = std::numeric_limits<float>::quiet_NaN();

    std::mt19937 rng (89);
    for (int k = 0; k < 40; ++k)
    {
        const auto in = noiseBuffer (2, blockSize, rng, 0.9f);
        auto out = in, expected = in;
        e.process (out, 120.0f, true);
        twin.process (expected, 120.0f, true);
        ASSERT_TRUE (bitIdentical (out, expected)) << "block " << k;
    }
}

namespace
{
    class EngineFilterBlowUp : public ::testing::TestWithParam<int> {};
}

// A cutoff of 0 Hz, from a Filter Frequency no parameter range allows, gives
// the filter a design of NaN at the first frame of a pass, and its state
// follows. Once the design is sane
// again the filter plays at once: the fully wet output is not silence, and
// soon it is what a twin that never saw the bad design gives. Stereo runs the
// staged path, three channels the frame-by-frame one.
TEST_P (EngineFilterBlowUp, FilterPlaysAgainOnceItsDesignIsFinite)
{
    const int channels = GetParam();
    Pair pair;
    StutterEngine twin;
    pair.prepare (spec (44100.0, channels));
    twin.prepare (spec (44100.0, channels));
    auto params = sweeping (-100.0f); // falling: each pass starts at the chosen frequency
    params.fadeMix = 0.0f;
    params.stereoMix = 0.0f;
    pair.setParams (params);
    writeParams (twin, params);

    // The block that holds the first frame of the first playback pass.
    const int badBlock = 16537 / blockSize;
    std::mt19937 rng (97);
    float worstLateDifference = 0.0f;
    for (int k = 0; k < 90; ++k)
    {
        auto p = params;
        if (k == badBlock)
            p.filterFreq = 0.0f;
        pair.setParams (p);

        const auto in = noiseBuffer (channels, blockSize, rng, 0.9f);
        auto out = in, expected = in;
        ASSERT_TRUE (pair.process (out, 120.0f, true)) << "block " << k;
        twin.process (expected, 120.0f, true);
        ASSERT_TRUE (testsupport::withinUnit (out));

        for (int c = 0; c < channels; ++c)
        {
            if (k > badBlock)
            {
                EXPECT_GT (out.getMagnitude (c, 0, blockSize), 0.05f) << "block " << k << ", channel " << c;
            }
            if (k >= 70)
                for (int i = 0; i < blockSize; ++i)
                    worstLateDifference = std::max (worstLateDifference, std::abs (out.getSample (c, i) - expected.getSample (c, i)));
        }
    }
    EXPECT_LT (worstLateDifference, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Channels, EngineFilterBlowUp, ::testing::Values (2, 3));

namespace
{
    struct EmptyBlockCase
    {
        int channels;
        bool playing;
    };

    class EngineBlockWithoutChannels : public ::testing::TestWithParam<EmptyBlockCase> {};
}

// A host with its buses switched off may hand over samples on no channels.
// Nothing happens, and the next block carries on as if it had not come.
TEST_P (EngineBlockWithoutChannels, ChangesNothing)
{
    const auto c = GetParam();
    Pair pair;
    StutterEngine twin;
    pair.prepare (spec (44100.0, c.channels));
    twin.prepare (spec (44100.0, c.channels));
    pair.setParams (sweeping());
    writeParams (twin, sweeping());

    std::mt19937 rng (101);
    for (int k = 0; k < 50; ++k)
    {
        if (k % 7 == 3)
        {
            juce::AudioBuffer<float> none (0, 512);
            ASSERT_TRUE (pair.process (none, 120.0f, c.playing));
        }

        const auto in = noiseBuffer (c.channels, blockSize, rng, 0.9f);
        auto out = in, expected = in;
        ASSERT_TRUE (pair.process (out, 120.0f, true)) << "block " << k;
        twin.process (expected, 120.0f, true);
        ASSERT_TRUE (bitIdentical (out, expected)) << "block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, EngineBlockWithoutChannels,
                          ::testing::Values (EmptyBlockCase { 1, true }, EmptyBlockCase { 1, false },
                                             EmptyBlockCase { 2, true }, EmptyBlockCase { 2, false }));
