// The swept low-pass must stay stable and quiet at every cutoff the engine can
// design. At rates up to about 26.7 kHz the sweep's 12 kHz reaches close to
// half the sample rate, where the design's poles near z = -1: there the engine
// limits the cutoff.
#include "EngineTestSupport.h"

#include <cmath>

using namespace enginetest;

namespace
{
    // The larger modulus of the two poles of the design's denominator.
    long double poleRadius (double rate, float cutoffHz, float q)
    {
        const auto d = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, cutoffHz, q);
        const long double b = (long double) d[4] / d[3], c = (long double) d[5] / d[3];
        const long double disc = b * b - 4.0L * c;
        if (disc < 0.0L)
            return std::sqrt (c);
        const long double r = std::sqrt (disc);
        return std::max (std::abs (-b - r), std::abs (-b + r)) / 2.0L;
    }
}

TEST (EngineFilterStability, EveryCutoffUpToTheLimitHasItsPolesInsideTheUnitCircle)
{
    std::vector<double> rates { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 26000.0 };
    for (double r = 1000.0; r <= 24000.0; r += 250.0)
        rates.push_back (r);

    for (const double rate : rates)
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        StutterEngine e;
        e.prepare (spec (rate, 2));
        const float limit = e.cutoffLimitHz;
        ASSERT_GT (limit, 0.0f);
        ASSERT_LT (limit, (float) rate * 0.5f);

        long double worst = 0.0L;
        float worstCutoff = 0.0f;
        auto check = [&] (float f)
        {
            const auto radius = poleRadius (rate, f, e.filterQ);
            if (radius >= worst)
            {
                worst = radius;
                worstCutoff = f;
            }
        };
        // A 0.1 % grid from the sweep's start, then every float cutoff in the
        // top percent below the limit, the limit included.
        for (float f = e.sweepStartHz; f < limit * 0.99f; f *= 1.001f)
            check (f);
        for (float f = limit * 0.99f; f <= limit; f = std::nextafter (f, limit + 1.0f))
            check (f);

        EXPECT_LT (worst, 1.0L) << "cutoff " << worstCutoff;
    }
}

namespace
{
    // Pink-ish noise (Paul Kellet's economy filter on seeded white noise),
    // about 0.16 RMS.
    juce::AudioBuffer<float> pinkNoise (int channels, int samples, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
        {
            float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
            for (int i = 0; i < samples; ++i)
            {
                const float w = white (rng);
                b0 = 0.99765f * b0 + w * 0.0990460f;
                b1 = 0.96300f * b1 + w * 0.2965164f;
                b2 = 0.57000f * b2 + w * 1.0526913f;
                b.setSample (c, i, 0.1f * (b0 + b1 + b2 + w * 0.1848f));
            }
        }
        return b;
    }

    double rms (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);
        return std::sqrt (sum / (b.getNumChannels() * b.getNumSamples()));
    }

    struct RenderCase
    {
        double rate;
        float filterMix;  // the sign sets the sweep direction
        float sliceMs;    // a free slice time, or 0 for the default "1/8 D" at 120 BPM
    };

    // Eight seconds of stereo pink noise with the filter at 12 kHz.
    double renderRms (const RenderCase& c, float filterMix)
    {
        StutterEngine e;
        e.prepare (spec (c.rate, 2, 512));
        Params p;
        p.filterFreq = 12000.0f;
        p.filterMix = filterMix;
        if (c.sliceMs > 0.0f)
        {
            p.stutterSync = 0.0f;
            p.stutterTimeFree = c.sliceMs;
        }
        writeParams (e, p);

        auto audio = pinkNoise (2, (int) (c.rate * 8.0), 7);
        for (int start = 0; start < audio.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                            std::min (512, audio.getNumSamples() - start));
            e.process (block, 120.0f, true);
        }
        return rms (audio);
    }

    class EngineFilterRender : public ::testing::TestWithParam<RenderCase> {};
}

TEST_P (EngineFilterRender, FilteredLevelStaysWithinTheResonanceOfTheUnfilteredOne)
{
    const auto c = GetParam();
    const double unfiltered = renderRms (c, 0.0f);
    const double filtered = renderRms (c, c.filterMix);

    // The design's resonance peak, times the slope of 1.5 at zero of the soft
    // clipper that the filtered path adds. A sweep that rings fills the output
    // with a tone at half the rate, several times the input's level.
    const double q = StutterEngine().filterQ;
    const double peak = q / std::sqrt (1.0 - 1.0 / (4.0 * q * q));
    ASSERT_GT (unfiltered, 0.05);
    EXPECT_LE (filtered, unfiltered * peak * 1.5) << "unfiltered RMS " << unfiltered << ", filtered " << filtered;
}

INSTANTIATE_TEST_SUITE_P (RatesDirectionsAndSlices, EngineFilterRender,
                          ::testing::Values (RenderCase { 8000.0, -100.0f, 0.0f }, RenderCase { 8000.0, 100.0f, 0.0f },
                                             RenderCase { 8000.0, -100.0f, 10.0f }, RenderCase { 8000.0, 100.0f, 50.0f },
                                             RenderCase { 11025.0, -100.0f, 0.0f }, RenderCase { 11025.0, 100.0f, 10.0f },
                                             RenderCase { 16000.0, -100.0f, 0.0f }, RenderCase { 16000.0, 100.0f, 0.0f },
                                             RenderCase { 16000.0, -100.0f, 50.0f },
                                             RenderCase { 22050.0, -100.0f, 0.0f }, RenderCase { 22050.0, 100.0f, 0.0f },
                                             RenderCase { 24000.0, -100.0f, 0.0f }, RenderCase { 24000.0, 100.0f, 10.0f }));
