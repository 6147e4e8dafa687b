#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <array>
#include <atomic>
#include <cmath>
#include <random>

namespace soak
{
    using testsupport::setRaw;
    using testsupport::TestPlayHead;

    // Music-like input: two tones and noise, louder than full scale at times so
    // the input stage clips, with stretches of silence.
    struct Signal
    {
        explicit Signal (unsigned seed) : random (seed) {}

        void fill (juce::AudioBuffer<float>& block)
        {
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            const bool silent = (frame / 48000) % 17 == 16;

            for (int i = 0; i < block.getNumSamples(); ++i, ++frame)
            {
                const auto t = (double) frame / 48000.0;
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                {
                    const auto tone = 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 3.0 * ch) * t)
                                    + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1760.0 * t);
                    block.setSample (ch, i, silent ? 0.0f : (float) tone + 0.3f * noise (random));
                }
            }
        }

        std::mt19937 random;
        long long frame = 0;
    };

    // Index of the first sample of `block` that is not finite or lies outside
    // [-1, 1], or -1.
    inline int firstOutOfRange (const juce::AudioBuffer<float>& block, int& channel)
    {
        for (channel = 0; channel < block.getNumChannels(); ++channel)
        {
            const auto* s = block.getReadPointer (channel);
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (s[i]) || s[i] < -1.0f || s[i] > 1.0f)
                    return i;
        }
        return -1;
    }
}
