// The width delay line must give exactly what the framework's linear delay
// line gives through its channel 0, for every delay the engine can set.
#include "BitExact.h"
#include "WidthDelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using testsupport::sameBits;

TEST (WidthDelayLine, MatchesTheFrameworkDelayLineBitForBit)
{
    // Rates give whole, half and odd fractional delays; tiny rates hit the 4-sample minimum.
    const double rates[] = { 1.0, 100.0, 8000.0, 44100.0, 48000.0, 22050.0, 96000.0, 7.0 };
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (double rate : rates)
    {
        const float sr = (float) rate;
        const juce::dsp::ProcessSpec spec { rate, 64, 2 };

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> framework;
        WidthDelayLine ours;

        framework.prepare (spec);
        framework.reset();
        framework.setMaximumDelayInSamples ((int) sr);
        framework.setDelay (0.015f * sr);
        ours.setMaximumDelayInSamples ((int) sr);
        ours.setDelay (0.015f * sr);

        ASSERT_EQ (ours.getMaximumDelayInSamples(), framework.getMaximumDelayInSamples()) << rate;
        ASSERT_EQ (ours.getDelay(), framework.getDelay()) << rate;

        // Several times round the ring, so every wrap of both pointers is crossed.
        const int steps = 3 * (framework.getMaximumDelayInSamples() + 1) + 17;
        for (int i = 0; i < steps; ++i)
        {
            const float x = sample (rng);
            framework.pushSample (0, x);
            ours.pushSample (x);
            const float a = framework.popSample (0);
            const float b = ours.popSample();
            ASSERT_TRUE (sameBits (a, b)) << "rate " << rate << " step " << i << ": " << a << " vs " << b;
        }

        // Reading at other delays without moving the read pointer, as a test probe does.
        for (float d : { 0.0f, 0.5f, 1.25f, (float) framework.getMaximumDelayInSamples() })
            ASSERT_TRUE (sameBits (framework.popSample (0, d, false), ours.popSample (d, false))) << rate << " at " << d;
    }
}

TEST (WidthDelayLine, ProcessingAStageGivesWhatAlternatePushesAndPopsGive)
{
    // Tiny rates make rings of a few samples, where stages meet the wrap at
    // every turn; the longer ones cross it with stages of every length.
    const double rates[] = { 1.0, 7.0, 100.0, 8000.0, 44100.0, 48000.0 };
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (double rate : rates)
    {
        const float sr = (float) rate;
        WidthDelayLine staged, single;
        for (auto* line : { &staged, &single })
        {
            line->setMaximumDelayInSamples ((int) sr);
            line->setDelay (0.015f * sr);
        }

        // Now and then one push without its pop, as nothing in the engine
        // does, so the stage must fall back to taking turns.
        const int longest = staged.getLongestRun();
        std::uniform_int_distribution<int> length (0, longest + 2);
        int done = 0;
        for (int stage = 0; done < 3 * (staged.getMaximumDelayInSamples() + 1) + 300; ++stage)
        {
            if (stage % 17 == 16)
            {
                const float x = sample (rng);
                staged.pushSample (x);
                single.pushSample (x);
            }

            const int n = std::min (length (rng), 130);
            std::vector<float> in ((size_t) n), out ((size_t) n);
            for (auto& x : in)
                x = sample (rng);

            staged.process (in.data(), out.data(), n);
            for (int i = 0; i < n; ++i)
            {
                single.pushSample (in[(size_t) i]);
                const float expected = single.popSample();
                ASSERT_TRUE (sameBits (out[(size_t) i], expected)) << "rate " << rate << " stage " << stage << " sample " << i;
            }
            done += n;
        }

        ASSERT_TRUE (sameBits (staged.popSample (-1.0f, false), single.popSample (-1.0f, false))) << rate;
    }
}
