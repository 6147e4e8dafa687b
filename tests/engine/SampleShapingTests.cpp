// The block forms of the soft clipper that the processor's gain stages use
// give the bits of the sample form for every kind of input, in every lane.
#include "EngineTestSupport.h"
#include "SampleShaping.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace enginetest;

namespace
{
    // Every awkward input: NaN, infinities, signed zeros, the limits and
    // their neighbours, denormals, and ordinary values of both signs.
    std::vector<float> awkwardInputs()
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float tiny = std::numeric_limits<float>::denorm_min();
        std::vector<float> v { nan, -nan, inf, -inf, 0.0f, -0.0f, 1.0f, -1.0f,
                               std::nextafter (1.0f, 2.0f), std::nextafter (1.0f, 0.0f),
                               std::nextafter (-1.0f, -2.0f), std::nextafter (-1.0f, 0.0f),
                               tiny, -tiny, 1.0e30f, -1.0e30f, 0.5f, -0.75f, 0.123456f, -0.999f };
        // A grid through [-1.5, 1.5] whose length is not a multiple of four,
        // so the scalar tail runs too.
        for (int k = -1500; k <= 1500; k += 7)
            v.push_back ((float) k / 1000.0f);
        return v;
    }
}

TEST (SampleShapingBlocks, ScaledBlockMatchesTheSampleForm)
{
    const auto inputs = awkwardInputs();
    for (float gain : { 1.0f, 0.063f, 15.85f, 0.0f })
    {
        // Every offset, so each input passes through each vector lane and the tail.
        for (size_t offset = 0; offset < 4; ++offset)
        {
            std::vector<float> block (inputs.begin() + (long) offset, inputs.end());
            SampleShaping::softClipScaled (block.data(), (int) block.size(), gain);
            for (size_t i = 0; i < block.size(); ++i)
                ASSERT_TRUE (sameBits (block[i], SampleShaping::softClip (gain * inputs[i + offset])))
                    << "gain " << gain << " input " << inputs[i + offset];
        }
    }
}

TEST (SampleShapingBlocks, MixedBlockMatchesTheSampleForm)
{
    const auto inputs = awkwardInputs();
    const float trim = std::pow (10.0f, -0.15f);
    for (float mix : { 1.0f, 0.0f, 0.37f })
        for (float gain : { 1.0f, 3.98f })
            for (size_t offset = 0; offset < 4; ++offset)
            {
                // The wet samples run backwards through the same inputs, so NaN
                // and infinities meet ordinary values on the other side.
                std::vector<float> dry (inputs.begin() + (long) offset, inputs.end());
                std::vector<float> wet (dry.rbegin(), dry.rend());
                SampleShaping::softClipMixed (dry.data(), wet.data(), (int) dry.size(), mix, gain, trim);
                for (size_t i = 0; i < dry.size(); ++i)
                {
                    const float o = (1.0f - mix) * inputs[i + offset] + mix * wet[i];
                    ASSERT_TRUE (sameBits (dry[i], SampleShaping::softClip ((gain * o) * trim)))
                        << "mix " << mix << " gain " << gain << " sample " << i;
                }
            }
}
