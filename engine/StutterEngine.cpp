#include "StutterEngine.h"

#include <cmath>
#include <limits>
#include <new>

namespace
{
    // Truncates toward zero; anything that is not finite or does not fit an int
    // becomes the most negative int, so odd tempos and rates stay defined.
    template <typename Float>
    int toInt (Float value) noexcept
    {
        constexpr Float lowest = static_cast<Float> (-2147483648.0);
        constexpr Float limit = static_cast<Float> (2147483648.0);

        if (value >= lowest && value < limit)
            return static_cast<int> (value);

        return std::numeric_limits<int>::min();
    }

    using SampleShaping::clampUnit;
    using SampleShaping::softClip;

    // Storage reserved at prepare for the longest division ("2 BARS") at 20 BPM,
    // the slowest tempo hosts commonly offer, in seconds: no refresh at 20 BPM
    // or above allocates. 24 s costs 9 MiB per stereo instance at 48 kHz and
    // 36 MiB at 192 kHz, against an allocation of that size on the audio thread.
    constexpr float longestReservedSliceSeconds = 24.0f;

    // A host tempo near zero would ask for a slice of hours and gigabytes on the
    // audio thread. Past a minute of audio ("2 BARS" at 8 BPM), or 2^26 samples
    // at absurd rates, a slice length counts as unusable, like one <= 0.
    constexpr float longestSliceSeconds = 60.0f;
    constexpr int longestSliceSamples = 1 << 26;

    using LowPassDesign = std::array<float, 6>;

    // The framework's low-pass design (ArrayCoefficients<float>::makeLowPass),
    // the same operations in the same order, written out so that the sweeps'
    // design for every frame inlines instead of being a call. b0 b1 b2 a0 a1 a2.
    inline LowPassDesign designLowPass (float sampleRate, float cutoffHz, float q) noexcept
    {
        const float n = 1.0f / std::tan (juce::MathConstants<float>::pi * cutoffHz / sampleRate);
        const float nSquared = n * n;
        const float invQ = 1.0f / q;
        const float c1 = 1.0f / (1.0f + invQ * n + nSquared);

        return { { c1, c1 * 2.0f, c1,
                   1.0f, c1 * 2.0f * (1.0f - nSquared),
                   c1 * (1.0f - invQ * n + nSquared) } };
    }

    // What assigning the design to the filter's coefficients stores (each
    // value times 1 / a0, and a0 is 1), written in place: the framework's
    // assignment rebuilds its array every time.
    inline void setDesign (juce::dsp::IIR::Filter<float>& filter, const LowPassDesign& design) noexcept
    {
        auto& stored = filter.coefficients->coefficients;

        if (stored.size() == 5)
        {
            auto* c = stored.getRawDataPointer();
            c[0] = design[0];
            c[1] = design[1];
            c[2] = design[2];
            c[3] = design[4];
            c[4] = design[5];
        }
        else
        {
            *filter.coefficients = design;
        }
    }

    // A stage's designs, one per frame, as b0 (= b2), b1, a1, a2.
    struct StageDesigns
    {
        float b0[64], b1[64], a1[64], a2[64];

        LowPassDesign operator[] (int k) const noexcept
        {
            return { { b0[k], b1[k], b0[k], 1.0f, a1[k], a2[k] } };
        }
    };

    // designLowPass for each cutoff, four frames at a time after the scalar
    // tangents: the same operations in the same order in every lane, so the
    // divisions of four frames overlap instead of waiting on each other.
    inline void designLowPasses (const float* cutoffHz, int count, float sampleRate, float q, StageDesigns& out) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
        const __m128 invQ = _mm_set1_ps (1.0f / q);

        for (; k + 4 <= count; k += 4)
        {
            alignas (16) float t[4];
            for (int i = 0; i < 4; ++i)
                t[i] = std::tan (juce::MathConstants<float>::pi * cutoffHz[k + i] / sampleRate);

            const __m128 n = _mm_div_ps (one, _mm_load_ps (t));
            const __m128 nSquared = _mm_mul_ps (n, n);
            const __m128 invQn = _mm_mul_ps (invQ, n);
            const __m128 c1 = _mm_div_ps (one, _mm_add_ps (_mm_add_ps (one, invQn), nSquared));
            const __m128 c1Twice = _mm_mul_ps (c1, two);

            _mm_storeu_ps (out.b0 + k, c1);
            _mm_storeu_ps (out.b1 + k, c1Twice);
            _mm_storeu_ps (out.a1 + k, _mm_mul_ps (c1Twice, _mm_sub_ps (one, nSquared)));
            _mm_storeu_ps (out.a2 + k, _mm_mul_ps (c1, _mm_add_ps (_mm_sub_ps (one, invQn), nSquared)));
        }
#endif
        for (; k < count; ++k)
        {
            const auto d = designLowPass (sampleRate, cutoffHz[k], q);
            out.b0[k] = d[0];
            out.b1[k] = d[1];
            out.a1[k] = d[4];
            out.a2[k] = d[5];
        }
    }
}

StutterEngine::StutterEngine()
    : divisionNames { "1/64 T", "1/64", "1/64 D",
                      "1/32 T", "1/32", "1/32 D",
                      "1/16 T", "1/16", "1/16 D",
                      "1/8 T",  "1/8",  "1/8 D",
                      "1/4 T",  "1/4",  "1/4 D",
                      "1/2 T",  "1/2",  "1/2 D",
                      "1 BAR",  "2 BARS" },
      // Each a single correctly rounded division: the nearest float to the fraction.
      divisionBeats { 1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f,
                      1.0f / 12.0f, 1.0f / 8.0f,  3.0f / 16.0f,
                      1.0f / 6.0f,  1.0f / 4.0f,  3.0f / 8.0f,
                      1.0f / 3.0f,  1.0f / 2.0f,  3.0f / 4.0f,
                      2.0f / 3.0f,  1.0f,         3.0f / 2.0f,
                      4.0f / 3.0f,  2.0f,         3.0f,
                      4.0f,         8.0f }
{
}

void StutterEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
    numChannels = static_cast<int> (spec.numChannels);

    // The framework's filter design and delay line need a positive, finite rate;
    // without one the engine stays idle and passes audio through.
    ready = std::isfinite (sampleRate) && sampleRate > 0.0f;
    if (! ready)
        return;

    // Absurd rates ask for gigabytes; a host must never see that fail. Without
    // its storage the engine stays idle, and the next prepare tries again.
    try
    {
        prepareStages();
    }
    catch (const std::bad_alloc&)
    {
        ready = false;
        return;
    }

    params = EngineParameters();
    rampGainUp = 0.0f;
    rampGainDown = 0.0f;
    widthAmount = 0.0f;
}

void StutterEngine::prepareStages()
{
    cutoffLimitHz = sampleRate * 0.45f;
    const auto design = designLowPass (sampleRate, limitCutoff (prepareCutoffHz), filterQ);

    for (auto* filters : { &risingFilters, &fallingFilters })
        for (auto& f : *filters)
        {
            *f.coefficients = design;
            // Clears the state and sizes it for the design's order now, rather
            // than on the first sample on the audio thread.
            f.reset();
        }

    // Sizing the line clears it.
    widthDelay.setMaximumDelayInSamples (std::max (0, toInt (sampleRate)));
    widthDelay.setDelay (widthDelaySeconds * sampleRate);

    reserveCaptureStorage();
}

void StutterEngine::reserveCaptureStorage()
{
    const int frames = toInt (longestReservedSliceSeconds * sampleRate);

    if (frames <= 0 || numChannels <= 0)
        return;

    if (numChannels <= reservedChannels && frames <= reservedSamples)
        return;

    // Grow the storage while keeping the running slice's size and contents:
    // a prepare must not disturb the slice being played.
    const int sliceChannels = captureBuffer.getNumChannels();
    const int sliceSamples = captureBuffer.getNumSamples();

    const int channels = std::max (numChannels, sliceChannels);
    const int samples = std::max (frames, sliceSamples);

    // Allocates before it changes anything, so a failure leaves the buffer and
    // the reserve counts as they were.
    captureBuffer.setSize (channels, samples, true, true, false);
    captureBuffer.setSize (sliceChannels, sliceSamples, true, false, true);

    reservedChannels = channels;
    reservedSamples = samples;
}

float StutterEngine::limitCutoff (float cutoffHz) const noexcept
{
    // Near half the sample rate the design's poles close in on z = -1. Each
    // design alone stays stable up to about 0.9999 of half the rate, but the sweep
    // changes the design every frame, and every change kicks that slowly dying
    // mode until it builds up to a loud tone at half the rate. Up to 0.9 of
    // half the rate the poles' radius stays below 0.9, the mode dies within
    // about ten samples, and the sweep sounds at 8 kHz as it does at 48 kHz.
    // Only rates below about 26.7 kHz reach the limit.
    return cutoffHz > cutoffLimitHz ? cutoffLimitHz : cutoffHz;
}

namespace
{
    inline int divisionIndex (float value) noexcept
    {
        return juce::jlimit (0, StutterEngine::numDivisions - 1, toInt (value));
    }
}

void StutterEngine::startNewSlice()
{
    const int synced = toInt (60.0f / currentBpm * divisionBeats[(size_t) divisionIndex (params.stutterTimeBpm)] * sampleRate);
    const int free = toInt (params.stutterTimeFree / 1000.0f * sampleRate);

    const int channelsBefore = captureBuffer.getNumChannels();
    const int samplesBefore = captureBuffer.getNumSamples();

    if (numChannels > 0)
    {
        const int length = params.stutterSync > 0.5f ? synced : free;

        const int limit = toInt (longestSliceSeconds * sampleRate);
        const int longest = limit > 0 ? std::min (limit, longestSliceSamples) : longestSliceSamples;

        // Reuses the reserved storage; only a slice longer than any reserved allocates.
        if (length > 0 && length <= longest)
            captureBuffer.setSize (numChannels, length, false, false, true);
    }

    // Only the frames recorded since the last clear can hold audio, unless the
    // buffer was just laid out anew. An unusable tempo starts a slice on every
    // frame, and clearing a long slice whole each time would swamp the block.
    if (captureBuffer.getNumChannels() == channelsBefore && captureBuffer.getNumSamples() == samplesBefore)
        captureBuffer.clear (0, std::min (recordPosition, samplesBefore));
    else
        captureBuffer.clear();

    recordPosition = 0;
    playPosition = 0;
    fadeSamples = toInt (sampleRate * 0.01f);
}

void StutterEngine::computeRefreshPeriod()
{
    float seconds;

    if (params.refreshSync > 0.5f)
        seconds = 60.0f / currentBpm * divisionBeats[(size_t) divisionIndex (params.refreshTimeBpm)];
    else
        seconds = params.refreshTimeFree / 1000.0f;

    refreshPeriodSamples = toInt (seconds * sampleRate);
}

void StutterEngine::process (juce::AudioBuffer<float>& buffer, float bpm, bool playing)
{
    if (! ready)
        return;

    if (! playing)
    {
        startNewSlice();
        computeRefreshPeriod();
        refreshCounter = 0;
        return;
    }

    const int numSamples = buffer.getNumSamples();
    const int blockChannels = buffer.getNumChannels();

    if (numSamples <= 0)
        return;

    const int bpmHundredths = toInt (bpm * 100.0f);
    float* const* channels = buffer.getArrayOfWritePointers();

    // The effect settings are taken once per block: a change made on the
    // message thread during a block is heard from the next block on.
    const EffectSettings effects (params);

    for (int frame = 0; frame < numSamples;)
    {
        if (refreshCounter >= refreshPeriodSamples)
        {
            startNewSlice();
            computeRefreshPeriod();
            refreshCounter = 0;

            // Past the first frame the tempo stays as it is for the block, so
            // a period of no length (an unusable tempo) starts a slice on every
            // frame left.
            if (refreshPeriodSamples <= 0 && frame > 0)
            {
                restartOnEveryFrame (channels, blockChannels, numSamples - 1);
                return;
            }
        }

        const int sliceLength = captureBuffer.getNumSamples();

        if (playPosition >= sliceLength)
            playPosition = 0;

        // Only the first frame can see a difference: once taken, the stored
        // tempo has the block's hundredths for the rest of the block.
        if (frame == 0 && toInt (currentBpm * 100.0f) != bpmHundredths)
            currentBpm = bpm;

        const bool playback = recordPosition >= sliceLength;

        // A slice that has no samples yet, or fewer channels than the block
        // (after a prepare raised the count), can't be used: the frame passes
        // through until a refresh sizes a usable one.
        int run = 1;

        if (sliceLength > 0 && blockChannels <= captureBuffer.getNumChannels())
        {
            // The checks above change nothing until the next refresh, the end
            // of the pass or the end of the block, so the frames up to there
            // run together.
            const long long position = playback ? playPosition : recordPosition;
            const long long untilRefresh = (long long) refreshPeriodSamples - refreshCounter;
            const long long untilPassEnds = (long long) sliceLength - position;
            run = (int) std::max (1LL, std::min ({ (long long) (numSamples - frame), untilRefresh, untilPassEnds }));
            processRun (effects, channels, blockChannels, frame, run, sliceLength, playback);
        }

        if (playback)
            playPosition += run;
        else
            recordPosition += run;

        refreshCounter += run;
        frame += run;
    }
}

// What the frame loop does when every frame starts a slice: each frame is
// recorded as the first of its slice, with the effects off, and passes
// unchanged; the next start clears it again. Only the last one stays.
void StutterEngine::restartOnEveryFrame (float* const* channels, int blockChannels, int lastFrame)
{
    const int sliceLength = captureBuffer.getNumSamples();

    if (sliceLength <= 0)
    {
        // An empty slice counts as played.
        playPosition = 1;
    }
    else
    {
        if (blockChannels <= captureBuffer.getNumChannels())
            for (int ch = 0; ch < blockChannels; ++ch)
                captureBuffer.getWritePointer (ch)[0] = channels[ch][lastFrame];

        recordPosition = 1;
    }

    refreshCounter = 1;
}

StutterEngine::EffectSettings::EffectSettings (const EngineParameters& p) noexcept
    : filterFreq (p.filterFreq), filterMix (p.filterMix),
      fadeVol (p.fadeVol), fadeMix (p.fadeMix),
      stereoWidth (p.stereoWidth), stereoMix (p.stereoMix),
      filterShare (std::abs (filterMix) / 100.0f),
      fadeShare (std::abs (fadeMix) / 100.0f),
      widthShare (std::abs (stereoMix) / 100.0f),
      anySweep (filterMix != 0.0f || fadeMix != 0.0f || stereoMix != 0.0f)
{
}

void StutterEngine::processRun (const EffectSettings& fx, float* const* channels, int blockChannels,
                                int frame, int count, int sliceLength, bool playback)
{
    const int position = playback ? playPosition : recordPosition;
    const int counter = refreshCounter;

    // The staged path takes each of a frame's channels through its own filter
    // (mono and stereo), and feeds the delay line a whole stage at once,
    // which a line shorter than the stage can't take.
    const int staged = blockChannels <= 2 ? std::min (maxStagedFrames, widthDelay.getLongestRun() / blockChannels) : 0;

    if (staged < 1)
    {
        for (int k = 0; k < count; ++k)
            processFrame (fx, channels, blockChannels, frame + k, sliceLength, playback, position + k, counter + k);
        return;
    }

    for (int done = 0; done < count;)
    {
        const int n = std::min (staged, count - done);
        processFrames (fx, channels, blockChannels, frame + done, n, sliceLength, playback, position + done, counter + done);
        done += n;
    }
}

// The arithmetic of processFrame, frame for frame and channel for channel,
// with the loops turned round: first what each frame shares, then each
// channel through the filter and ramp stages, then the delay line for all
// of it, then the width and the fades. Each loop is short and free of the
// others' work; the order of every sample's operations is unchanged.
void StutterEngine::processFrames (const EffectSettings& fx, float* const* channels, int blockChannels,
                                   int frame, int count, int sliceLength, bool playback, int position, int counter)
{
    const bool effectsOn = sliceLength < refreshPeriodSamples;
    const bool sweeping = effectsOn && fx.anySweep;

    static_assert (maxStagedFrames <= 64, "StageDesigns holds 64 frames");
    StageDesigns designs;
    float cutoffs[maxStagedFrames];
    const bool designing = sweeping && (fx.filterMix > 0.0f || fx.filterMix < 0.0f);
    float gainUp[maxStagedFrames], gainDown[maxStagedFrames], width[maxStagedFrames];
    // A gain of exactly 1 where a frame has no fade: multiplying by 1 changes
    // no sample that reaches it (the edge fade's NaN is cleared by the clamp
    // after it either way), so every frame takes the same arithmetic.
    float edgeGain[maxStagedFrames], refreshGain[maxStagedFrames];

    const long long F = fadeSamples;
    const long long length = sliceLength;
    const long long period = refreshPeriodSamples;

    for (int k = 0; k < count; ++k)
    {
        if (sweeping)
        {
            const float e = (float) (position + k) / (float) sliceLength;
            const float span = fx.filterFreq - sweepStartHz;

            if (fx.filterMix > 0.0f)
                cutoffs[k] = limitCutoff (sweepStartHz + e * span);
            else if (fx.filterMix < 0.0f)
                cutoffs[k] = limitCutoff (sweepStartHz + (1.0f - e) * span);

            const float dspan = fx.fadeVol - fadeStartDb;

            if (fx.fadeMix > 0.0f)
                rampGainUp = juce::Decibels::decibelsToGain (fadeStartDb + dspan * (1.0f - e));
            else if (fx.fadeMix < 0.0f)
                rampGainDown = juce::Decibels::decibelsToGain (fadeStartDb + dspan * e);

            if (fx.stereoMix > 0.0f)
                widthAmount = fx.stereoWidth / 100.0f * e;
            else if (fx.stereoMix < 0.0f)
                widthAmount = fx.stereoWidth / 100.0f * (1.0f - e);
        }

        gainUp[k] = rampGainUp;
        gainDown[k] = rampGainDown;
        width[k] = widthAmount;

        const long long c = position + k;
        edgeGain[k] = 1.0f;

        if (c < F)
            edgeGain[k] = (float) c / (float) F;
        else if (c > length - F)
            edgeGain[k] = 1.0f - (float) (c - (length - F)) / (float) F;

        const long long r = (long long) counter + k;
        const bool refreshFade = playback && r > period - F;
        refreshGain[k] = refreshFade ? 1.0f - (float) (r - (period - F)) / (float) F : 1.0f;
    }

    if (designing)
        designLowPasses (cutoffs, count, sampleRate, filterQ, designs);

    float staged[2][maxStagedFrames];

    for (int ch = 0; ch < blockChannels; ++ch)
    {
        const float* in = channels[ch] + frame;
        float* out = staged[ch];
        const bool odd = (ch & 1) != 0;

        if (playback)
        {
            const float* captured = captureBuffer.getReadPointer (ch) + position;
            for (int k = 0; k < count; ++k)
                out[k] = captured[k];
        }
        else
        {
            float* captured = captureBuffer.getWritePointer (ch) + position;
            for (int k = 0; k < count; ++k)
                out[k] = captured[k] = in[k];
        }

        if (! effectsOn)
            continue;

        if (fx.filterShare == 0.0f)
        {
            int k = 0;
#if defined(__SSE2__)
            for (; k + 4 <= count; k += 4)
                _mm_storeu_ps (out + k, SampleShaping::clampUnit4 (_mm_loadu_ps (out + k)));
#endif
            for (; k < count; ++k)
                out[k] = clampUnit (out[k]);
        }
        else
        {
            auto& filter = fx.filterMix > 0.0f ? risingFilters[odd ? 1 : 0] : fallingFilters[odd ? 1 : 0];
            // Neither direction for a NaN mix: the stage then mixes the clamped input.
            const bool filtering = fx.filterMix > 0.0f || fx.filterMix < 0.0f;

            // The filter runs sample after sample; the soft clip and the mix
            // after it go four at a time.
            float wet[maxStagedFrames];

            for (int k = 0; k < count; ++k)
            {
                wet[k] = clampUnit (out[k]);

                if (filtering)
                {
                    setDesign (filter, designs[k]);
                    wet[k] = filter.processSample (wet[k]);
                }
            }

            int k = 0;
#if defined(__SSE2__)
            const __m128 keep = _mm_set1_ps (1.0f - fx.filterShare), share = _mm_set1_ps (fx.filterShare);

            for (; k + 4 <= count; k += 4)
            {
                __m128 m = _mm_loadu_ps (wet + k);
                if (filtering)
                    m = SampleShaping::softClip4 (m);
                const __m128 s = _mm_loadu_ps (out + k);
                _mm_storeu_ps (out + k, SampleShaping::clampUnit4 (_mm_add_ps (_mm_mul_ps (keep, s), _mm_mul_ps (share, m))));
            }
#endif
            for (; k < count; ++k)
            {
                const float m = filtering ? softClip (wet[k]) : wet[k];
                out[k] = clampUnit ((1.0f - fx.filterShare) * out[k] + fx.filterShare * m);
            }
        }

        if (fx.fadeShare != 0.0f)
        {
            int k = 0;
#if defined(__SSE2__)
            if (fx.fadeMix > 0.0f || fx.fadeMix < 0.0f)
            {
                const float* gains = fx.fadeMix > 0.0f ? gainUp : gainDown;
                const __m128 keep = _mm_set1_ps (1.0f - fx.fadeShare), share = _mm_set1_ps (fx.fadeShare);

                for (; k + 4 <= count; k += 4)
                {
                    const __m128 s = _mm_loadu_ps (out + k);
                    const __m128 r = _mm_mul_ps (s, _mm_loadu_ps (gains + k));
                    _mm_storeu_ps (out + k, SampleShaping::clampUnit4 (_mm_add_ps (_mm_mul_ps (keep, s), _mm_mul_ps (share, r))));
                }
            }
#endif
            for (; k < count; ++k)
            {
                const float s = out[k];
                const float r = fx.fadeMix > 0.0f ? s * gainUp[k]
                              : fx.fadeMix < 0.0f ? s * gainDown[k]
                                                  : s;
                out[k] = clampUnit ((1.0f - fx.fadeShare) * s + fx.fadeShare * r);
            }
        }
    }

    // Every design of the stage has gone to both filters of its direction,
    // as frame by frame; the last one is what stays.
    if (designing)
    {
        auto& filters = fx.filterMix > 0.0f ? risingFilters : fallingFilters;
        setDesign (filters[0], designs[count - 1]);
        setDesign (filters[1], designs[count - 1]);
    }

    float delayed[2 * maxStagedFrames];

    if (effectsOn)
    {
        // Frame by frame, channel by channel, as the line hears them.
        float fed[2 * maxStagedFrames];
        for (int k = 0; k < count; ++k)
            for (int ch = 0; ch < blockChannels; ++ch)
                fed[k * blockChannels + ch] = staged[ch][k];

        widthDelay.process (fed, delayed, count * blockChannels);
    }

    const bool fades = playback || effectsOn;

    for (int ch = 0; ch < blockChannels; ++ch)
    {
        float* out = channels[ch] + frame;
        const float* in = staged[ch];
        const bool odd = (ch & 1) != 0;

        float fromLine[maxStagedFrames];
        if (effectsOn)
            for (int k = 0; k < count; ++k)
                fromLine[k] = delayed[k * blockChannels + ch];

        int k = 0;
#if defined(__SSE2__)
        const __m128 widthShare = _mm_set1_ps (fx.widthShare);

        for (; k + 4 <= count; k += 4)
        {
            __m128 s = _mm_loadu_ps (in + k);

            if (effectsOn)
            {
                const __m128 o = _mm_mul_ps (_mm_mul_ps (widthShare, _mm_loadu_ps (fromLine + k)), _mm_loadu_ps (width + k));
                s = SampleShaping::clampUnit4 (odd ? _mm_sub_ps (s, o) : _mm_add_ps (s, o));
            }

            if (fades)
            {
                s = SampleShaping::clampUnit4 (_mm_mul_ps (_mm_loadu_ps (edgeGain + k), s));
                s = _mm_mul_ps (_mm_loadu_ps (refreshGain + k), s);
            }

            _mm_storeu_ps (out + k, s);
        }
#endif
        for (; k < count; ++k)
        {
            float s = in[k];

            if (effectsOn)
            {
                const float o = fx.widthShare * fromLine[k] * width[k];
                s = odd ? clampUnit (s - o) : clampUnit (s + o);
            }

            if (fades)
            {
                s = clampUnit (edgeGain[k] * s);
                s = refreshGain[k] * s;
            }

            out[k] = s;
        }
    }
}

void StutterEngine::processFrame (const EffectSettings& fx, float* const* channels, int blockChannels,
                                 int frame, int sliceLength, bool playback, int position, int counter)
{
    const bool effectsOn = sliceLength < refreshPeriodSamples;

    // Every channel of a frame shares e, so each setting below is worked out
    // once per frame; each is only computed where the audio uses it.
    if (effectsOn && fx.anySweep)
    {
        const float e = (float) position / (float) sliceLength;
        const float span = fx.filterFreq - sweepStartHz;

        if (fx.filterMix > 0.0f)
        {
            const auto design = designLowPass (sampleRate, limitCutoff (sweepStartHz + e * span), filterQ);
            setDesign (risingFilters[0], design);
            setDesign (risingFilters[1], design);
        }
        else if (fx.filterMix < 0.0f)
        {
            const auto design = designLowPass (sampleRate, limitCutoff (sweepStartHz + (1.0f - e) * span), filterQ);
            setDesign (fallingFilters[0], design);
            setDesign (fallingFilters[1], design);
        }

        const float dspan = fx.fadeVol - fadeStartDb;

        if (fx.fadeMix > 0.0f)
            rampGainUp = juce::Decibels::decibelsToGain (fadeStartDb + dspan * (1.0f - e));
        else if (fx.fadeMix < 0.0f)
            rampGainDown = juce::Decibels::decibelsToGain (fadeStartDb + dspan * e);

        if (fx.stereoMix > 0.0f)
            widthAmount = fx.stereoWidth / 100.0f * e;
        else if (fx.stereoMix < 0.0f)
            widthAmount = fx.stereoWidth / 100.0f * (1.0f - e);
    }

    // Slice-edge fade: fade-in first, so a position below F never fades out.
    // Differences are formed wide so that no sample rate can overflow them;
    // for every real rate they equal the int differences.
    const long long F = fadeSamples;
    const long long c = position;
    const long long length = sliceLength;
    bool edgeFade = false;
    float edgeGain = 1.0f;

    if (c < F)
    {
        edgeFade = true;
        edgeGain = (float) c / (float) F;
    }
    else if (c > length - F)
    {
        edgeFade = true;
        edgeGain = 1.0f - (float) (c - (length - F)) / (float) F;
    }

    // Playback also fades out over the last F frames before the refresh.
    const long long period = refreshPeriodSamples;
    const bool refreshFade = playback && counter > period - F;
    const float refreshGain = refreshFade ? 1.0f - (float) (counter - (period - F)) / (float) F : 1.0f;

    // Local copies: the sample stores below could otherwise alias these members
    // and force a reload for every channel.
    const float gainUp = rampGainUp;
    const float gainDown = rampGainDown;
    const float width = widthAmount;

    for (int ch = 0; ch < blockChannels; ++ch)
    {
        float& sample = channels[ch][frame];
        float s;

        if (playback)
        {
            s = captureBuffer.getReadPointer (ch)[position];
        }
        else
        {
            captureBuffer.getWritePointer (ch)[position] = sample;
            s = sample;
        }

        const bool odd = (ch & 1) != 0;

        if (effectsOn)
        {
            // With a zero share a stage gives exactly its clamped input, so
            // the arithmetic is left out; the result is the same to the bit.
            if (fx.filterShare == 0.0f)
            {
                s = clampUnit (s);
            }
            else
            {
                float m = clampUnit (s);

                if (fx.filterMix > 0.0f)
                    m = softClip (risingFilters[odd ? 1 : 0].processSample (m));
                else if (fx.filterMix < 0.0f)
                    m = softClip (fallingFilters[odd ? 1 : 0].processSample (m));

                s = clampUnit ((1.0f - fx.filterShare) * s + fx.filterShare * m);
            }

            if (fx.fadeShare != 0.0f)
            {
                const float r = fx.fadeMix > 0.0f ? s * gainUp
                              : fx.fadeMix < 0.0f ? s * gainDown
                                                  : s;
                s = clampUnit ((1.0f - fx.fadeShare) * s + fx.fadeShare * r);
            }

            widthDelay.pushSample (s);
            const float d = widthDelay.popSample();
            const float o = fx.widthShare * d * width;
            s = odd ? clampUnit (s - o) : clampUnit (s + o);
        }

        if (playback || effectsOn)
        {
            if (edgeFade)
                s = edgeGain * s;

            s = clampUnit (s);

            if (refreshFade)
                s = refreshGain * s;
        }

        sample = s;
    }
}

int StutterEngine::getDivisionIndex (juce::String text) const
{
    for (int i = 0; i < numDivisions; ++i)
        if (juce::String::fromUTF8 (divisionNames[(size_t) i].c_str()) == text)
            return i;

    return 0;
}
