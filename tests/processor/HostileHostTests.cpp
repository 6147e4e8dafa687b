// What a host breaking the rules leaves behind in the processor: a parameter
// set to NaN or an infinity for one block, a block of samples on no channels.
// The processor is held against a twin the host treated properly.
#include "BitExact.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testutil;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;

    // Every effect on, with the mix away from its ends.
    void configure (BWJitterloomAudioProcessor& p)
    {
        setRaw (p, "mix", 70.0f);
        setRaw (p, "filterMix", -60.0f);
        setRaw (p, "filterFreq", 9000.0f);
        setRaw (p, "fadeMix", 40.0f);
        setRaw (p, "fadeVol", -20.0f);
        setRaw (p, "stereoMix", 55.0f);
        setRaw (p, "input", 3.0f);
        setRaw (p, "output", -2.0f);
    }

    juce::AudioBuffer<float> signal (int channels, int block)
    {
        juce::AudioBuffer<float> b (channels, blockSize);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = block * blockSize + i;
                b.setSample (c, i, 0.5f * std::sin ((float) n * (0.021f + 0.007f * (float) c)) + 0.3f * std::sin ((float) n * 0.31f));
            }
        return b;
    }

    using testsupport::largestDifference;

    struct BadNormalised
    {
        const char* id;
        float value;
    };

    std::vector<BadNormalised> everyContinuousParameterWithEveryNonFiniteValue()
    {
        std::vector<BadNormalised> cases;
        for (const auto& row : ParameterTable::rows)
            if (row.text != ParameterTable::TextStyle::onOff)
                for (float v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
                    cases.push_back ({ row.id, v });
        return cases;
    }

    std::string name (const ::testing::TestParamInfo<BadNormalised>& info)
    {
        const auto v = info.param.value;
        return std::string (info.param.id) + (std::isnan (v) ? "_nan" : v > 0 ? "_inf" : "_minus_inf");
    }

    class ProcessorNonFiniteValue : public ::testing::TestWithParam<BadNormalised> {};
}

// The host sends the bad normalised value for one block, then the value it had.
// NaN is no value at all and changes nothing. The framework reads an
// infinity as the end of the range it points to, and the instance sounds
// exactly like a twin that was sent that end for the block: nothing more.
TEST_P (ProcessorNonFiniteValue, LeavesNoTraceBeyondTheFrameworksReading)
{
    const auto bad = GetParam();
    Hosted host, twin;
    for (auto* h : { &host, &twin })
    {
        h->p.prepareToPlay (rate, blockSize);
        configure (h->p);
    }

    auto& param = parameter (host.p, bad.id);
    auto& twinParam = parameter (twin.p, bad.id);
    const float before = param.getValue();
    const int badBlock = 22050 / blockSize; // holds the first refresh

    for (int k = 0; k < 200; ++k)
    {
        if (k == badBlock)
        {
            param.setValueNotifyingHost (bad.value);
            if (! std::isnan (bad.value))
                twinParam.setValueNotifyingHost (bad.value > 0.0f ? 1.0f : 0.0f);
        }
        if (k == badBlock + 1)
        {
            param.setValueNotifyingHost (before);
            twinParam.setValueNotifyingHost (before);
        }

        auto out = signal (2, k), expected = signal (2, k);
        process (host.p, out);
        process (twin.p, expected);
        ASSERT_TRUE (testsupport::withinUnit (out)) << "block " << k;
        ASSERT_EQ (largestDifference (out, expected), 0.0f) << "block " << k;
    }

    EXPECT_EQ (raw (host.p, bad.id), raw (twin.p, bad.id));
}

INSTANTIATE_TEST_SUITE_P (Parameters, ProcessorNonFiniteValue,
                          ::testing::ValuesIn (everyContinuousParameterWithEveryNonFiniteValue()), name);

namespace
{
    struct EmptyBlockCase
    {
        int channels;
        bool playing;
    };

    class ProcessorBlockWithoutChannels : public ::testing::TestWithParam<EmptyBlockCase> {};
}

// A host that has switched its buses off may still call with samples on no
// channels. Nothing happens, and the next block is as if it had not come.
TEST_P (ProcessorBlockWithoutChannels, ChangesNothing)
{
    const auto c = GetParam();
    Hosted host, twin;
    for (auto* h : { &host, &twin })
    {
        if (c.channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (h->p.setBusesLayout (mono));
        }
        h->p.prepareToPlay (rate, blockSize);
        configure (h->p);
    }

    for (int k = 0; k < 60; ++k)
    {
        if (k % 9 == 4)
        {
            host.head.set (120.0, c.playing);
            juce::AudioBuffer<float> none (0, blockSize);
            process (host.p, none);
            host.head.set (120.0, true);
        }

        auto out = signal (c.channels, k), expected = signal (c.channels, k);
        process (host.p, out);
        process (twin.p, expected);
        ASSERT_EQ (largestDifference (out, expected), 0.0f) << "block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, ProcessorBlockWithoutChannels,
                          ::testing::Values (EmptyBlockCase { 1, true }, EmptyBlockCase { 1, false },
                                             EmptyBlockCase { 2, true }, EmptyBlockCase { 2, false }));

// A mono block on a stereo instance is processed on its one channel; the
// stereo blocks after it are processed on both again. With the same signal on
// both channels and no width effect, both channels then come out alike.
TEST (ProcessorNarrowBlock, NarrowsOnlyItself)
{
    Hosted host;
    host.p.prepareToPlay (rate, blockSize);
    configure (host.p);
    setRaw (host.p, "stereoMix", 0.0f);

    float worst = 0.0f;
    for (int k = 0; k < 120; ++k)
    {
        auto b = signal (k == 10 ? 1 : 2, k);
        if (b.getNumChannels() == 2)
            b.copyFrom (1, 0, b, 0, 0, blockSize);
        process (host.p, b);
        if (k >= 80)
            for (int i = 0; i < blockSize; ++i)
                worst = std::max (worst, std::abs (b.getSample (0, i) - b.getSample (1, i)));
    }
    EXPECT_LT (worst, 1.0e-5f);
}
