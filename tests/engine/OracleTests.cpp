// Long randomised runs: the engine must produce exactly the model's samples and
// slice state through tempo changes, play/stop, parameter changes, odd block
// sizes and a second prepare.
#include "EngineTestSupport.h"

#include <limits>
#include <sstream>

using namespace enginetest;

namespace
{
    const double sampleRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0 };

    struct Random
    {
        explicit Random (unsigned seed) : rng (seed) {}

        float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }
        int integer (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); }
        bool chance (double p) { return std::bernoulli_distribution (p) (rng); }

        // Values as the host could set them: mostly on the parameter's step, sometimes between steps.
        float stepped (float lo, float hi, float step)
        {
            const float v = uniform (lo, hi);
            if (chance (0.3))
                return v;
            return juce::jlimit (lo, hi, lo + step * std::round ((v - lo) / step));
        }

        float mixValue()
        {
            return chance (0.1) ? 0.0f : stepped (-100.0f, 100.0f, 0.01f);
        }

        // Mostly slices shorter than their periods and periods short enough to
        // renew often, so runs spend their time in the effects; now and then
        // anything in the full range.
        float anywhere (float lo, float hi, float step, float likelyLo, float likelyHi)
        {
            return chance (0.8) ? stepped (likelyLo, likelyHi, step) : stepped (lo, hi, step);
        }

        void changeField (Params& p, int field)
        {
            switch (field)
            {
                case 0:  p.stutterTimeFree = anywhere (10.0f, 1000.0f, 1.0f, 10.0f, 400.0f); break;
                case 1:  p.stutterTimeBpm = anywhere (0.0f, 19.0f, 1.0f, 0.0f, 13.0f); break;
                case 2:  p.stutterSync = chance (0.5) ? 1.0f : 0.0f; break;
                case 3:  p.refreshTimeFree = anywhere (10.0f, 1000.0f, 1.0f, 150.0f, 1000.0f); break;
                case 4:  p.refreshTimeBpm = anywhere (0.0f, 19.0f, 1.0f, 7.0f, 17.0f); break;
                case 5:  p.refreshSync = chance (0.5) ? 1.0f : 0.0f; break;
                case 6:  p.input = stepped (-24.0f, 24.0f, 0.01f); break;
                case 7:  p.mix = stepped (0.0f, 100.0f, 0.01f); break;
                case 8:  p.output = stepped (-24.0f, 24.0f, 0.01f); break;
                case 9:  p.filterFreq = stepped (500.0f, 12000.0f, 1.0f); break;
                case 10: p.filterMix = mixValue(); break;
                case 11: p.fadeVol = stepped (-36.0f, 0.0f, 0.01f); break;
                case 12: p.fadeMix = mixValue(); break;
                case 13: p.stereoWidth = stepped (0.0f, 100.0f, 0.01f); break;
                default: p.stereoMix = mixValue(); break;
            }
        }

        Params params()
        {
            Params p;
            for (int f = 0; f < 15; ++f)
                changeField (p, f);
            return p;
        }

        float tempo() { return uniform (30.0f, 300.0f); }

        // Tempos a host may send that give no usable length.
        float unusableTempo()
        {
            const float tempos[] = { 0.0f, -0.0f, -120.0f, std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                     1.0e30f, std::numeric_limits<float>::max(), 1.0e-30f };
            return tempos[integer (0, 8)];
        }

        int blockSize()
        {
            if (chance (0.2))
                return integer (1, 64);
            return integer (1, 2048);
        }

        void fill (juce::AudioBuffer<float>& b)
        {
            const int kind = integer (0, 9);
            const float amplitude = uniform (0.05f, 1.25f);
            const float phaseStep = uniform (0.001f, 0.3f);
            for (int c = 0; c < b.getNumChannels(); ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                {
                    float v;
                    if (kind == 0)
                        v = 0.0f;
                    else if (kind <= 3)
                        v = amplitude * std::sin (phaseStep * (float) (i + 17 * c));
                    else
                        v = uniform (-amplitude, amplitude);
                    b.setSample (c, i, v);
                }
        }

        std::mt19937 rng;
    };

    class EngineOracle : public ::testing::TestWithParam<unsigned> {};
}

TEST_P (EngineOracle, MatchesTheModelBitForBit)
{
    const unsigned seed = GetParam();
    Random r (seed);

    double rate = sampleRates[r.integer (0, 4)];
    int channels = r.integer (1, 2);
    const int budget = (int) (rate * r.uniform (4.0f, 9.0f));
    const int reprepareAt = r.chance (0.8) ? (int) ((float) budget * r.uniform (0.3f, 0.7f)) : -1;

    Pair pair;
    pair.prepare (spec (rate, channels, r.integer (32, 2048)));
    Params params = r.params();
    pair.setParams (params);

    float bpm = r.chance (0.5) ? 120.0f : r.tempo();
    bool playing = r.chance (0.85);
    bool reprepared = false;
    long long frames = 0;

    // Now and then an episode: a long slice is captured at a slow tempo, then
    // the host sends a tempo the engine can't use, under which every frame
    // starts a slice once the running period ends. The episode ends after a
    // few hundred such frames (each clears the whole slice in the model).
    enum class Episode { none, capturing, unusable } episode = Episode::none;
    long long episodeEnd = 0;
    int restartFramesLeft = 0;

    for (int block = 0; frames < budget; ++block)
    {
        if (! reprepared && reprepareAt >= 0 && frames >= reprepareAt)
        {
            reprepared = true;
            if (r.chance (0.5))
                rate = sampleRates[r.integer (0, 4)];
            if (channels == 1 ? r.chance (0.4) : r.chance (0.15))
                channels = 3 - channels;
            pair.prepare (spec (rate, channels, r.integer (32, 2048)));
            ASSERT_TRUE (sameState (pair.engine, pair.model)) << "seed " << seed << " after second prepare";
            ASSERT_TRUE (sameParams (readParams (pair.engine), pair.model.params)) << "seed " << seed;
            if (r.chance (0.5))
                params = r.params();
            pair.setParams (params);
        }

        if (episode == Episode::none && playing && r.chance (0.02))
        {
            episode = Episode::capturing;
            episodeEnd = frames + (long long) (rate * 0.35); // past at least one refresh
            if (r.chance (0.7))
            {
                params.stutterTimeBpm = 19.0f; // "2 BARS"
                params.stutterSync = 1.0f;
                params.refreshTimeBpm = (float) r.integer (0, 5);
                params.refreshSync = 1.0f;
                pair.setParams (params);
                bpm = r.uniform (40.0f, 90.0f);
            }
        }
        else if (episode == Episode::capturing && frames >= episodeEnd)
        {
            episode = Episode::unusable;
            episodeEnd = frames + (long long) (rate * 0.5);
            restartFramesLeft = r.integer (1, 400);
            bpm = r.unusableTempo();
        }
        else if (episode == Episode::unusable && (frames >= episodeEnd || restartFramesLeft <= 0))
        {
            episode = Episode::none;
            bpm = r.tempo();
        }
        else if (episode == Episode::none && r.chance (0.1))
        {
            const int kind = r.integer (0, 3);
            if (kind == 0)
                bpm += r.uniform (-0.006f, 0.006f); // often within the same hundredth
            else if (kind == 1)
                bpm = (float) r.integer (60, 200);
            else
                bpm = r.tempo();
        }
        // Short stops now and then.
        if (episode == Episode::none && r.chance (playing ? 0.03 : 0.4))
            playing = ! playing;
        if (episode == Episode::none && r.chance (0.3))
        {
            const int n = r.integer (1, 3);
            for (int k = 0; k < n; ++k)
                r.changeField (params, r.integer (0, 14));
            pair.setParams (params);
        }

        int n = r.chance (0.02) ? 0 : r.blockSize();
        if (episode == Episode::unusable && pair.model.refreshPeriodSamples <= 0)
        {
            n = std::min (n, 64);
            restartFramesLeft -= n;
        }
        // Now and then a mono block on a stereo engine, which records no second
        // channel: what a later stereo block plays there must be silence.
        juce::AudioBuffer<float> buffer (channels == 2 && r.chance (0.1) ? 1 : channels, n);
        r.fill (buffer);

        auto same = pair.process (buffer, bpm, playing);
        ASSERT_TRUE (same) << "seed " << seed << ", block " << block << " (" << n << " samples starting at frame "
                           << frames << "), rate " << rate << ", " << channels << " ch, bpm " << bpm
                           << (playing ? ", playing" : ", stopped");
        frames += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, EngineOracle, ::testing::Range (1u, 49u));
