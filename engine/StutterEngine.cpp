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
    taken.reset();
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
    // A refresh reads the values as they are now, also in mid-block.
    taken.take (params);

    const int synced = toInt (60.0f / currentBpm * divisionBeats[(size_t) divisionIndex (taken[&EngineParameters::stutterTimeBpm])] * sampleRate);
    const int free = toInt (taken[&EngineParameters::stutterTimeFree] / 1000.0f * sampleRate);

    const int channelsBefore = captureBuffer.getNumChannels();
    const int samplesBefore = captureBuffer.getNumSamples();

    if (numChannels > 0)
    {
        const int length = taken[&EngineParameters::stutterSync] > 0.5f ? synced : free;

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

    // Always right after startNewSlice(), which took the values.
    if (taken[&EngineParameters::refreshSync] > 0.5f)
        seconds = 60.0f / currentBpm * divisionBeats[(size_t) divisionIndex (taken[&EngineParameters::refreshTimeBpm])];
    else
        seconds = taken[&EngineParameters::refreshTimeFree] / 1000.0f;

    refreshPeriodSamples = toInt (seconds * sampleRate);
}

void StutterEngine::process (juce::AudioBuffer<float>& buffer, float bpm, bool playing)
{
    // A host that has switched its buses off may still send a block of
    // samples without channels: there is nothing to play it on.
    if (! ready || buffer.getNumChannels() <= 0)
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
    taken.take (params);
    const EffectSettings effects (taken);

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

StutterEngine::EffectSettings::EffectSettings (const FiniteParameters& p) noexcept
    : filterFreq (p[&EngineParameters::filterFreq]), filterMix (p[&EngineParameters::filterMix]),
      fadeVol (p[&EngineParameters::fadeVol]), fadeMix (p[&EngineParameters::fadeMix]),
      stereoWidth (p[&EngineParameters::stereoWidth]), stereoMix (p[&EngineParameters::stereoMix]),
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

namespace
{
    using Filter = juce::dsp::IIR::Filter<float>;

    // A fade's gain at one frame; off (and a gain of 1) where it does not apply.
    struct Fade
    {
        bool on;
        float gain;
    };

    // The slice-edge fade at position c of a slice of `length`: fade-in
    // first, so a position below F never fades out. Differences are formed
    // wide so that no sample rate can overflow them; for every real rate
    // they equal the int differences.
    forcedinline Fade edgeFadeAt (long long c, long long F, long long length) noexcept
    {
        if (c < F)
            return { true, (float) c / (float) F };

        if (c > length - F)
            return { true, 1.0f - (float) (c - (length - F)) / (float) F };

        return { false, 1.0f };
    }

    // Playback also fades out over the last F frames before the refresh, at
    // counter r of a period.
    forcedinline Fade refreshFadeAt (bool playback, long long r, long long period, long long F) noexcept
    {
        const bool on = playback && r > period - F;
        return { on, on ? 1.0f - (float) (r - (period - F)) / (float) F : 1.0f };
    }

    // The stage's frames of the slice into `out`: played back from the
    // capture, or recorded into it from the input as they pass.
    forcedinline void takeSlice (juce::AudioBuffer<float>& capture, int ch, int position,
                                 const float* in, float* out, int count, bool playback) noexcept
    {
        if (playback)
        {
            const float* captured = capture.getReadPointer (ch) + position;
            for (int k = 0; k < count; ++k)
                out[k] = captured[k];
        }
        else
        {
            float* captured = capture.getWritePointer (ch) + position;
            for (int k = 0; k < count; ++k)
                out[k] = captured[k] = in[k];
        }
    }

    // A filter whose output is not finite holds a state that is not finite
    // either, and would give nothing else from then on; cleared, it plays
    // again from the next sample its design allows.
    forcedinline float filterSample (Filter& filter, float sample) noexcept
    {
        const float y = filter.processSample (sample);
        if (! std::isfinite (y))
            filter.reset();
        return y;
    }

    // Whether every value is finite. x - x is +0 for a finite x and NaN
    // otherwise, so the bits of all of them OR to zero only when all are finite.
    forcedinline bool allFinite (const float* values, int count) noexcept
    {
        int k = 0;
        bool finite = true;
#if defined(__SSE2__)
        __m128 any = _mm_setzero_ps();
        for (; k + 4 <= count; k += 4)
        {
            const __m128 v = _mm_loadu_ps (values + k);
            any = _mm_or_ps (any, _mm_sub_ps (v, v));
        }
        finite = _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (any), _mm_setzero_si128())) == 0xffff;
#endif
        for (; k < count; ++k)
            finite = finite && std::isfinite (values[k]);
        return finite;
    }

    // The rest of a stage as filterSample would have run it, for the rare
    // stage whose filter gave a value that is not finite: from the first such
    // output on, the filter starts again from silence. The inputs are still
    // in `in`, and what the filter did after that output is thrown away.
    void refilterAfterBlowUp (Filter& filter, const float* in, float* wet, int count, const StageDesigns& designs) noexcept
    {
        int k = 0;
        while (k < count && std::isfinite (wet[k]))
            ++k;

        filter.reset();
        for (++k; k < count; ++k)
        {
            setDesign (filter, designs[k]);
            wet[k] = filterSample (filter, clampUnit (in[k]));
        }
    }

    // The filter stage at a share of 0: exactly its clamped input, so the
    // arithmetic is left out; the result is the same to the bit.
    forcedinline void clampStage (float* out, int count) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= count; k += 4)
            _mm_storeu_ps (out + k, SampleShaping::clampUnit4 (_mm_loadu_ps (out + k)));
#endif
        for (; k < count; ++k)
            out[k] = clampUnit (out[k]);
    }

    // The low-pass stage: each clamped sample through the filter, with the
    // frame's design, soft clipped and mixed into the sample by `share`.
    // The filter runs sample after sample; the soft clip and the mix after it
    // go four at a time. An output that is not finite clears the filter at
    // that sample, as in filterSample; checked once for the stage, since it
    // comes only from a design no parameter range allows.
    forcedinline void filterStage (float* out, int count, float share, Filter& filter, const StageDesigns& designs) noexcept
    {
        float wet[64];

        for (int k = 0; k < count; ++k)
        {
            setDesign (filter, designs[k]);
            wet[k] = filter.processSample (clampUnit (out[k]));
        }

        if (! allFinite (wet, count))
            refilterAfterBlowUp (filter, out, wet, count, designs);

        int k = 0;
#if defined(__SSE2__)
        const __m128 keep = _mm_set1_ps (1.0f - share), mixed = _mm_set1_ps (share);

        for (; k + 4 <= count; k += 4)
        {
            const __m128 m = SampleShaping::softClip4 (_mm_loadu_ps (wet + k));
            const __m128 s = _mm_loadu_ps (out + k);
            _mm_storeu_ps (out + k, SampleShaping::clampUnit4 (_mm_add_ps (_mm_mul_ps (keep, s), _mm_mul_ps (mixed, m))));
        }
#endif
        for (; k < count; ++k)
        {
            const float m = softClip (wet[k]);
            out[k] = clampUnit ((1.0f - share) * out[k] + share * m);
        }
    }

    // The volume ramp stage: each sample times its frame's ramp gain, mixed
    // into the sample by `share`.
    forcedinline void rampStage (float* out, int count, float share, const float* gains) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        const __m128 keep = _mm_set1_ps (1.0f - share), mixed = _mm_set1_ps (share);

        for (; k + 4 <= count; k += 4)
        {
            const __m128 s = _mm_loadu_ps (out + k);
            const __m128 r = _mm_mul_ps (s, _mm_loadu_ps (gains + k));
            _mm_storeu_ps (out + k, SampleShaping::clampUnit4 (_mm_add_ps (_mm_mul_ps (keep, s), _mm_mul_ps (mixed, r))));
        }
#endif
        for (; k < count; ++k)
        {
            const float s = out[k];
            const float r = s * gains[k];
            out[k] = clampUnit ((1.0f - share) * s + share * r);
        }
    }

    // Every channel's stage through the one delay line, frame by frame and
    // channel by channel, as the line hears them; `delayed` comes out
    // interleaved the same way.
    forcedinline void delayStage (WidthDelayLine& line, const float (*staged)[64], int channels, int count, float* delayed) noexcept
    {
        float fed[2 * 64];
        for (int k = 0; k < count; ++k)
            for (int ch = 0; ch < channels; ++ch)
                fed[k * channels + ch] = staged[ch][k];

        line.process (fed, delayed, count * channels);
    }

    // The last stage of a channel: the delayed signal (when the effects are
    // on) added to even channels and taken from odd ones by its share and the
    // frame's width, then the edge and refresh fades (when they apply).
    forcedinline void widthAndFades (float* out, const float* in, const float* fromLine, const float* width, float widthShare,
                                     bool odd, bool fades, const float* edgeGain, const float* refreshGain, int count) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        const __m128 share = _mm_set1_ps (widthShare);

        for (; k + 4 <= count; k += 4)
        {
            __m128 s = _mm_loadu_ps (in + k);

            if (fromLine != nullptr)
            {
                const __m128 o = _mm_mul_ps (_mm_mul_ps (share, _mm_loadu_ps (fromLine + k)), _mm_loadu_ps (width + k));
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

            if (fromLine != nullptr)
            {
                const float o = widthShare * fromLine[k] * width[k];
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

// Every channel of a frame shares e, the position in the pass (0 to 1), so
// each sweep is worked out once per frame: the ramp gain and the width of
// the direction their mix picks (the other holds its last value), and the
// low-pass cutoff, which the caller designs only for a filter mix with a
// direction.
forcedinline float StutterEngine::sweepTo (const EffectSettings& fx, float e) noexcept
{
    const float dspan = fx.fadeVol - fadeStartDb;

    if (fx.fadeMix > 0.0f)
        rampGainUp = juce::Decibels::decibelsToGain (fadeStartDb + dspan * (1.0f - e));
    else if (fx.fadeMix < 0.0f)
        rampGainDown = juce::Decibels::decibelsToGain (fadeStartDb + dspan * e);

    if (fx.stereoMix > 0.0f)
        widthAmount = fx.stereoWidth / 100.0f * e;
    else if (fx.stereoMix < 0.0f)
        widthAmount = fx.stereoWidth / 100.0f * (1.0f - e);

    const float span = fx.filterFreq - sweepStartHz;
    return limitCutoff (sweepStartHz + (fx.filterMix > 0.0f ? e : 1.0f - e) * span);
}

// The arithmetic of processFrame, frame for frame and channel for channel,
// with the loops turned round: first what each frame shares (the sweeps and
// the fades' gains), then each channel through the filter and ramp stages,
// then the delay line for all of it, then the width and the fades. Each loop
// is short and free of the others' work; the order of every sample's
// operations is unchanged.
void StutterEngine::processFrames (const EffectSettings& fx, float* const* channels, int blockChannels,
                                   int frame, int count, int sliceLength, bool playback, int position, int counter)
{
    const bool effectsOn = sliceLength < refreshPeriodSamples;
    const bool sweeping = effectsOn && fx.anySweep;
    const bool designing = sweeping && fx.filterMix != 0.0f;

    // What every channel of a frame shares. A gain of exactly 1 where a
    // frame has no fade: multiplying by 1 changes no sample that reaches it
    // (the edge fade's NaN is cleared by the clamp after it either way), so
    // every frame takes the same arithmetic.
    static_assert (maxStagedFrames <= 64, "the stage's arrays hold 64 frames");
    float cutoffs[maxStagedFrames], gainUp[maxStagedFrames], gainDown[maxStagedFrames], width[maxStagedFrames];
    float edgeGain[maxStagedFrames], refreshGain[maxStagedFrames];

    const long long F = fadeSamples;
    const long long length = sliceLength;
    const long long period = refreshPeriodSamples;

    // The sweeps' positions; without a sweep the values stay as they are,
    // and the plain copies vectorise.
    if (sweeping)
        for (int k = 0; k < count; ++k)
        {
            cutoffs[k] = sweepTo (fx, (float) (position + k) / (float) sliceLength);
            gainUp[k] = rampGainUp;
            gainDown[k] = rampGainDown;
            width[k] = widthAmount;
        }
    else
        for (int k = 0; k < count; ++k)
        {
            gainUp[k] = rampGainUp;
            gainDown[k] = rampGainDown;
            width[k] = widthAmount;
        }

    // The edge and refresh fades' gains.
    for (int k = 0; k < count; ++k)
    {
        edgeGain[k] = edgeFadeAt (position + k, F, length).gain;
        refreshGain[k] = refreshFadeAt (playback, (long long) counter + k, period, F).gain;
    }

    StageDesigns designs;
    if (designing)
        designLowPasses (cutoffs, count, sampleRate, filterQ, designs);

    // The slice, the filter and the ramp, channel by channel. A stage with
    // a share runs only for a mix that is not 0, so the mix's sign picks
    // the filters and the gains.
    float staged[2][maxStagedFrames];
    auto& filters = fx.filterMix > 0.0f ? risingFilters : fallingFilters;
    const float* rampGains = fx.fadeMix > 0.0f ? gainUp : gainDown;

    for (int ch = 0; ch < blockChannels; ++ch)
    {
        takeSlice (captureBuffer, ch, position, channels[ch] + frame, staged[ch], count, playback);

        if (! effectsOn)
            continue;

        if (fx.filterShare == 0.0f)
            clampStage (staged[ch], count);
        else
            filterStage (staged[ch], count, fx.filterShare, filters[(size_t) (ch & 1)], designs);

        if (fx.fadeShare != 0.0f)
            rampStage (staged[ch], count, fx.fadeShare, rampGains);
    }

    // Every design of the stage has gone to both filters of its direction,
    // as frame by frame; the last one is what stays.
    if (designing)
    {
        setDesign (filters[0], designs[count - 1]);
        setDesign (filters[1], designs[count - 1]);
    }

    float delayed[2 * maxStagedFrames];
    if (effectsOn)
        delayStage (widthDelay, staged, blockChannels, count, delayed);

    // The width and the fades, channel by channel.
    for (int ch = 0; ch < blockChannels; ++ch)
    {
        float fromLine[maxStagedFrames];
        if (effectsOn)
            for (int k = 0; k < count; ++k)
                fromLine[k] = delayed[k * blockChannels + ch];

        widthAndFades (channels[ch] + frame, staged[ch], effectsOn ? fromLine : nullptr, width, fx.widthShare,
                       (ch & 1) != 0, playback || effectsOn, edgeGain, refreshGain, count);
    }
}

// One frame, every channel: the same arithmetic as processFrames, for the
// layouts the staged path does not take.
void StutterEngine::processFrame (const EffectSettings& fx, float* const* channels, int blockChannels,
                                 int frame, int sliceLength, bool playback, int position, int counter)
{
    const bool effectsOn = sliceLength < refreshPeriodSamples;

    if (effectsOn && fx.anySweep)
    {
        const float cutoff = sweepTo (fx, (float) position / (float) sliceLength);

        if (fx.filterMix != 0.0f)
        {
            auto& filters = fx.filterMix > 0.0f ? risingFilters : fallingFilters;
            const auto design = designLowPass (sampleRate, cutoff, filterQ);
            setDesign (filters[0], design);
            setDesign (filters[1], design);
        }
    }

    const auto edgeFade = edgeFadeAt (position, fadeSamples, sliceLength);
    const auto refreshFade = refreshFadeAt (playback, counter, refreshPeriodSamples, fadeSamples);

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
                auto& filters = fx.filterMix > 0.0f ? risingFilters : fallingFilters;
                const float m = softClip (filterSample (filters[odd ? 1 : 0], clampUnit (s)));
                s = clampUnit ((1.0f - fx.filterShare) * s + fx.filterShare * m);
            }

            if (fx.fadeShare != 0.0f)
            {
                const float r = s * (fx.fadeMix > 0.0f ? gainUp : gainDown);
                s = clampUnit ((1.0f - fx.fadeShare) * s + fx.fadeShare * r);
            }

            widthDelay.pushSample (s);
            const float d = widthDelay.popSample();
            const float o = fx.widthShare * d * width;
            s = odd ? clampUnit (s - o) : clampUnit (s + o);
        }

        if (playback || effectsOn)
        {
            if (edgeFade.on)
                s = edgeFade.gain * s;

            s = clampUnit (s);

            if (refreshFade.on)
                s = refreshFade.gain * s;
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
