// Drives the stutter engine on its own with sequences of prepares, blocks,
// tempos, transport changes and raw parameter values, including values no
// parameter range allows. The engine either passes a sample through untouched
// or writes one it produced itself, which is always finite and within [-1, 1];
// a stopped block comes back unchanged.

#include "FuzzerEntryPoints.h"
#include "FuzzValues.h"
#include "StutterEngine.h"

#include <vector>

namespace
{
    // Keeps one input's run short enough for the fuzzer to try many.
    constexpr long long frameBudget = 1 << 18;

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    StutterEngine engine;

    int channels = 2;
    int maxBlock = 512;
    long long budget = frameBudget;
    juce::AudioBuffer<float> block, original;

    while (in.remaining_bytes() > 0 && budget > 0)
    {
        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:
            {
                channels = in.ConsumeIntegralInRange (1, 2);
                maxBlock = in.ConsumeIntegralInRange (0, 16384);
                const double rate = fuzzvalues::sampleRate (in, true);
                engine.prepare ({ rate, (juce::uint32) maxBlock, (juce::uint32) channels });
                break;
            }

            case 1:
            {
                const int numSamples = in.ConsumeIntegralInRange (0, 2 * std::max (1, maxBlock));
                const float bpm = (float) fuzzvalues::tempo (in);
                const bool playing = in.ConsumeBool();

                block.setSize (channels, numSamples, false, false, true);
                for (int ch = 0; ch < channels; ++ch)
                    fuzzvalues::fillSamples (in, block.getWritePointer (ch), numSamples);
                original.makeCopyOf (block, true);

                engine.process (block, bpm, playing);
                budget -= numSamples;

                for (int ch = 0; ch < channels; ++ch)
                {
                    const float* out = block.getReadPointer (ch);
                    const float* before = original.getReadPointer (ch);

                    for (int i = 0; i < numSamples; ++i)
                    {
                        if (sameBits (out[i], before[i]))
                            continue;
                        if (! playing)
                            fuzzvalues::fail ("a stopped block changed", ch, i, out[i]);
                        if (! std::isfinite (out[i]) || std::abs (out[i]) > 1.0f)
                            fuzzvalues::fail ("engine wrote a sample outside [-1, 1]", ch, i, out[i]);
                    }
                }
                break;
            }

            default:
            {
                const auto index = in.ConsumeIntegralInRange<size_t> (0, ParameterTable::count - 1);
                fuzzvalues::setEngineField (engine.params, index, fuzzvalues::parameterValue (in, index));
                break;
            }
        }
    }

    return 0;
}
