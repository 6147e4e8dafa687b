/*
 * Shared helpers for the engine tests write parameters into StutterEngine or the ReferenceEngine
 * model, build constant and noise blocks, and compare the two engines. Pair holds one of each. Its
 * prepare and setParams forward to both, and its process gives the model a copy of the same block.
 * It then checks the output audio bit for bit and, only if that matches, the slice state through
 * sameState.
 */
#pragma once

#include "BitExact.h"
#include "ModelParameters.h"
#include "ReferenceEngine.h"
#include "StutterEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace enginetest
{
    using Params = ReferenceEngine::Params;

    // What the processor does after every prepare: copy every value into the engine.
    inline void writeParams (StutterEngine& engine, const Params& p) { modelparameters::copyToEngine (engine.params, p); }
    // The model holds Params directly, so a plain assignment is enough, whereas the engine goes
    // through modelparameters.
    inline void writeParams (ReferenceEngine& engine, const Params& p) { engine.params = p; }

    // Converts the engine's parameters back into Params so sameParams can compare them.
    inline Params readParams (const StutterEngine& engine) { return modelparameters::fromEngine (engine.params); }

    using testsupport::bitIdentical;
    using testsupport::firstDifference;
    using testsupport::sameBits;

    inline bool sameParams (const Params& a, const Params& b)
    {
        // Comparison is bytewise, so -0.0 and 0.0 count as different, while identical NaN bits
        // count as equal.
        return std::memcmp (&a, &b, sizeof (Params)) == 0;
    }

    inline juce::dsp::ProcessSpec spec (double sampleRate, int channels, int maxBlock = 1024)
    {
        // The braces fill ProcessSpec in its field order: sample rate, maximum block size, channel
        // count.
        return { sampleRate, (juce::uint32) maxBlock, (juce::uint32) channels };
    }

    inline juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
        return b;
    }

    inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, std::mt19937& rng, float amplitude = 1.0f)
    {
        // Uniform noise in [-amplitude, amplitude), drawn channel by channel, so on a given
        // standard library the same seed and call order give the same blocks.
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, dist (rng));
        return b;
    }

    // The engine's observable slice state must match the model's.
    inline ::testing::AssertionResult sameState (const StutterEngine& e, const ReferenceEngine& r)
    {
        // Reports the first field that differs, with both values.
        auto fail = [] (const char* what, auto a, auto b)
        {
            return ::testing::AssertionFailure() << what << ": engine " << a << ", model " << b;
        };
        if (e.recordPosition != r.recordPosition) return fail ("recordPosition", e.recordPosition, r.recordPosition);
        if (e.playPosition != r.playPosition) return fail ("playPosition", e.playPosition, r.playPosition);
        if (e.refreshCounter != r.refreshCounter) return fail ("refreshCounter", e.refreshCounter, r.refreshCounter);
        if (e.refreshPeriodSamples != r.refreshPeriodSamples)
            return fail ("refreshPeriodSamples", e.refreshPeriodSamples, r.refreshPeriodSamples);
        if (e.fadeSamples != r.fadeSamples) return fail ("fadeSamples", e.fadeSamples, r.fadeSamples);
        if (! sameBits (e.currentBpm, r.currentBpm)) return fail ("currentBpm", e.currentBpm, r.currentBpm);
        if (! sameBits (e.sampleRate, r.sampleRate)) return fail ("sampleRate", e.sampleRate, r.sampleRate);
        if (e.numChannels != r.numChannels) return fail ("numChannels", e.numChannels, r.numChannels);
        // Only the capture buffer's size and channel count are compared here, not its contents.
        if (e.captureBuffer.getNumSamples() != r.captureBuffer.getNumSamples())
            return fail ("capture length", e.captureBuffer.getNumSamples(), r.captureBuffer.getNumSamples());
        if (e.captureBuffer.getNumChannels() != r.captureBuffer.getNumChannels())
            return fail ("capture channels", e.captureBuffer.getNumChannels(), r.captureBuffer.getNumChannels());
        return ::testing::AssertionSuccess();
    }

    // Feeds the same blocks and calls to the engine and the model and checks
    // that they stay identical.
    struct Pair
    {
        StutterEngine engine;
        ReferenceEngine model;

        void prepare (const juce::dsp::ProcessSpec& s)
        {
            engine.prepare (s);
            model.prepare (s);
        }

        void setParams (const Params& p)
        {
            writeParams (engine, p);
            writeParams (model, p);
        }

        // Returns the engine's output; fails the test on any difference.
        ::testing::AssertionResult process (juce::AudioBuffer<float>& block, float bpm, bool playing)
        {
            // The model gets an untouched copy of the input, since the engine overwrites block in
            // place.
            juce::AudioBuffer<float> copy;
            copy.makeCopyOf (block);
            engine.process (block, bpm, playing);
            model.process (copy, bpm, playing);
            auto audio = bitIdentical (block, copy);
            // A failing audio check is returned first, so the state is compared only when the
            // outputs match.
            if (! audio)
                return audio;
            return sameState (engine, model);
        }
    };
}
