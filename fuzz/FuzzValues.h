#pragma once

// Shared pickers for the structured fuzzers: each turns a few input bytes into
// a value that is either one of the interesting corner cases or an arbitrary
// one from a wide range, so the fuzzer reaches both quickly.

#include <fuzzer/FuzzedDataProvider.h>

#include "ParameterTable.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzzvalues
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    template <typename T, size_t N>
    T pick (FuzzedDataProvider& in, const std::array<T, N>& table)
    {
        return table[in.ConsumeIntegralInRange<size_t> (0, N - 1)];
    }

    // Host sample rates: the usual ones, the extremes of 1 Hz and 768 kHz, and
    // anything in between. `withInvalid` adds rates no host should send.
    inline double sampleRate (FuzzedDataProvider& in, bool withInvalid)
    {
        static constexpr std::array<double, 15> usual { 1.0, 2.0, 99.0, 100.0, 8000.0, 11025.0, 22050.0, 24000.0,
                                                        44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 768000.0 };
        static constexpr std::array<double, 4> invalid { 0.0, -44100.0, (double) nan, (double) inf };

        switch (in.ConsumeIntegralInRange (0, withInvalid ? 2 : 1))
        {
            case 0:  return pick (in, usual);
            case 1:  return in.ConsumeFloatingPointInRange (1.0, 768000.0);
            default: return pick (in, invalid);
        }
    }

    // Host tempos, including the ones a broken host might send: tiny ones ask
    // for slices of hours, huge ones for slices of no length.
    inline double tempo (FuzzedDataProvider& in)
    {
        static constexpr std::array<double, 18> corner { 120.0, 120.004, 119.999, 60.0, 200.0, 1.0, 0.02, 1.0e-6,
                                                         1.0e-30, 0.0, -120.0, (double) nan, (double) inf,
                                                         -(double) inf, 1.0e9, -1.0e9, 30.0, 999.0 };
        if (in.ConsumeBool())
            return pick (in, corner);

        return in.ConsumeFloatingPointInRange (-1000.0, 1000.0);
    }

    // A raw parameter value at, inside or well beyond the range of `index`.
    inline float parameterValue (FuzzedDataProvider& in, size_t index)
    {
        const auto& r = ParameterTable::rows[index];
        const float span = r.end - r.start;

        switch (in.ConsumeIntegralInRange (0, 8))
        {
            case 0:  return r.start;
            case 1:  return r.end;
            case 2:  return r.start - span;
            case 3:  return r.end + span;
            case 4:  return in.ConsumeFloatingPointInRange (r.start, r.end);
            case 5:  return in.ConsumeFloatingPointInRange (r.start - 10.0f * span, r.end + 10.0f * span);
            case 6:  return std::nextafter (r.end, inf);
            case 7:  return std::nextafter (r.start, -inf);
            default:
            {
                static constexpr std::array<float, 7> wild { 0.0f, 1.0e9f, -1.0e9f, nan, inf, -inf,
                                                             std::numeric_limits<float>::max() };
                return pick (in, wild);
            }
        }
    }

    // Fills `count` samples of one channel: a signal chosen by the input, then a
    // few samples overwritten with NaN, infinities, huge or denormal values.
    inline void fillSamples (FuzzedDataProvider& in, float* samples, int count)
    {
        const int kind = in.ConsumeIntegralInRange (0, 4);
        uint32_t state = in.ConsumeIntegral<uint32_t>() | 1u;

        auto next = [&state]
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) (state >> 8) / (float) (1u << 23) - 1.0f; // [-1, 1)
        };

        const float step = in.ConsumeFloatingPointInRange (0.0001f, 0.5f);

        for (int i = 0; i < count; ++i)
        {
            switch (kind)
            {
                case 0:  samples[i] = 0.0f; break;
                case 1:  samples[i] = std::sin ((float) i * step); break;
                case 2:  samples[i] = next(); break;
                case 3:  samples[i] = next() * 1.0e6f; break;
                default: samples[i] = (float) ((i / 7) % 2 == 0 ? 1 : -1); break;
            }
        }

        if (count == 0)
            return;

        static constexpr std::array<float, 9> special { nan, inf, -inf, std::numeric_limits<float>::max(),
                                                        -std::numeric_limits<float>::max(),
                                                        std::numeric_limits<float>::denorm_min(), 1.0e30f,
                                                        -1.0f, 1.0f };

        for (int n = in.ConsumeIntegralInRange (0, 8); n > 0; --n)
        {
            const int at = in.ConsumeIntegralInRange (0, count - 1);
            samples[at] = pick (in, special);
        }
    }

    [[noreturn]] inline void fail (const char* what, int channel, int sample, float value)
    {
        std::fprintf (stderr, "fuzz check failed: %s (channel %d, sample %d, value %.9g)\n",
                      what, channel, sample, (double) value);
        std::abort();
    }

    // Writes one of the engine's raw values, by its place in the parameter order.
    inline void setEngineField (EngineParameters& p, size_t index, float value)
    {
        p.*ParameterTable::rows[index].field = value;
    }
}
