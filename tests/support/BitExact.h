#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace testsupport
{
    // Bits, not values: -0 and +0 differ, and a NaN equals the same NaN.
    inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    // Index of the first sample whose bits differ, with its channel, or -1.
    // Buffers of different shapes differ at sample 0 of channel -1.
    inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& channel)
    {
        channel = -1;
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 0;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (! sameBits (a.getSample (c, i), b.getSample (c, i)))
                {
                    channel = c;
                    return i;
                }
        return -1;
    }

    // The largest difference between two buffers' samples, or infinity when
    // their shapes differ.
    inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return std::numeric_limits<float>::infinity();
        float worst = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }

    // Every sample finite and within [-1, 1]; a failure says where.
    inline ::testing::AssertionResult withinUnit (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! (std::abs (b.getSample (c, i)) <= 1.0f))
                    return ::testing::AssertionFailure() << "sample " << b.getSample (c, i) << " at channel " << c << ", " << i;
        return ::testing::AssertionSuccess();
    }

    // Same shape and the same bits in every sample; a failure says where.
    inline ::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& actual,
                                                    const juce::AudioBuffer<float>& expected)
    {
        int channel = -1;
        const int i = firstDifference (actual, expected, channel);
        if (i < 0)
            return ::testing::AssertionSuccess();
        if (channel < 0)
            return ::testing::AssertionFailure() << "buffer shapes differ: " << actual.getNumChannels() << "x"
                                                 << actual.getNumSamples() << " vs " << expected.getNumChannels()
                                                 << "x" << expected.getNumSamples();
        return ::testing::AssertionFailure() << "first difference at channel " << channel << " sample " << i << ": "
                                             << actual.getSample (channel, i) << " vs expected "
                                             << expected.getSample (channel, i);
    }
}
