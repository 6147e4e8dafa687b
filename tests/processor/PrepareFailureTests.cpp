// A prepare whose memory can't be had must not throw into the host, and must
// leave no trace once a later prepare gets its memory.

#include "AllocationCounter.h"
#include "BitExact.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <random>

using namespace testutil;

namespace
{
    juce::AudioBuffer<float> noise (int samples, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> d (-0.9f, 0.9f);
        juce::AudioBuffer<float> b (2, samples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, d (rng));
        return b;
    }

    juce::AudioBuffer<float> process (BWJitterloomAudioProcessor& p, const juce::AudioBuffer<float>& in)
    {
        juce::AudioBuffer<float> out;
        out.makeCopyOf (in);
        juce::MidiBuffer midi;
        p.processBlock (out, midi);
        return out;
    }
}

TEST (processorPrepareFailure, AFailedAllocationStaysInsideAndTheNextPrepareWorksAsIfNothingHappened)
{
    if (! alloc_count::available())
        GTEST_SKIP() << "allocation counting is off in this build";

    std::mt19937 rng (5);
    const auto before = noise (256, rng), during = noise (512, rng), after = noise (2048, rng);
    TestPlayHead playHead (120.0, true);

    // Prepared at 44.1 kHz and playing, then prepared at 96 kHz with 2048-sample blocks.
    const auto run = [&] (std::size_t failingAllocation, bool& failed)
    {
        BWJitterloomAudioProcessor p;
        p.setPlayHead (&playHead);
        setRaw (p, "filterMix", 60.0f);
        p.prepareToPlay (44100.0, 256);
        process (p, before);

        {
            alloc_count::FailNth failure (failingAllocation);
            EXPECT_NO_THROW (p.prepareToPlay (96000.0, 2048));
            failed = failure.triggered();
        }

        if (failed)
        {
            // Whatever failed, a block still comes out whole and in range.
            const auto out = process (p, during);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    EXPECT_TRUE (std::abs (out.getSample (c, i)) <= 1.0f);
        }

        p.prepareToPlay (96000.0, 2048);
        return process (p, after);
    };

    bool failed = false;
    const auto expected = run (std::numeric_limits<std::size_t>::max(), failed);
    ASSERT_FALSE (failed);

    int failures = 0;
    for (std::size_t n = 1; n < 1000; ++n)
    {
        const auto out = run (n, failed);
        if (! failed)
            break;
        ++failures;
        EXPECT_TRUE (testsupport::bitIdentical (out, expected)) << "allocation " << n << " failed";
    }

    // Both the engine's storage and the processor's own buffer were reached.
    EXPECT_GE (failures, 2);
}
