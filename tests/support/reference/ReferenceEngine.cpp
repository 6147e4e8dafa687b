/*
 * Reproduces a slice-repeat effect in plain, step-by-step form. `process` walks each sample, and
 * every refresh period `startNewSlice` sizes `captureBuffer` from a tempo-synced or millisecond
 * length and resets both positions. `channelStep` first records the raw input into the slice, then
 * loops it back until the next refresh. While the slice is shorter than the refresh period, a
 * swept low-pass, a gain ramp and a width offset act on it, each following the progress through
 * the slice. `prepare` must succeed, setting `ready`, before `process` does anything.
 */
#include "ReferenceEngine.h"

#include <climits>
#include <cmath>
#include <cstring>

using Coefficients = juce::dsp::IIR::Coefficients<float>;

ReferenceEngine::ReferenceEngine()
{
    // Quarter-note lengths: triplet, straight and dotted forms of 1/64 .. 1/2,
    // then one and two bars. Each is the correctly rounded float of the fraction.
    const int fractions[20][2] = { { 1, 24 }, { 1, 16 }, { 3, 32 },
                                   { 1, 12 }, { 1, 8 },  { 3, 16 },
                                   { 1, 6 },  { 1, 4 },  { 3, 8 },
                                   { 1, 3 },  { 1, 2 },  { 3, 4 },
                                   { 2, 3 },  { 1, 1 },  { 3, 2 },
                                   { 4, 3 },  { 2, 1 },  { 3, 1 },
                                   { 4, 1 },  { 8, 1 } };

    // Both operands are small integers held exactly, so the float division is correctly rounded,
    // e.g. 3/32 gives exactly 0.09375.
    for (size_t i = 0; i < divisionBeats.size(); ++i)
        divisionBeats[i] = (float) fractions[i][0] / (float) fractions[i][1];
}

// The tests are ordered so that NaN fails every one and yields 0, while infinities clamp to ±1.
float ReferenceEngine::clamp (float x)
{
    if (x > 1.0f)
        return 1.0f;
    if (x >= -1.0f)
        return x;
    if (x < -1.0f)
        return -1.0f;
    return 0.0f; // NaN
}

int ReferenceEngine::toInt (float x)
{
    // 2147483648.0f is exactly 2^31, so the range is half-open. NaN and out-of-range values give
    // INT_MIN instead of an undefined cast, and in-range values truncate toward zero (-2.9 gives
    // -2).
    if (! (x >= -2147483648.0f && x < 2147483648.0f))
        return INT_MIN;
    return (int) x;
}

float ReferenceEngine::softClip (float x)
{
    const float c = clamp (x);
    // The cubic is computed in double: c = 0.5 gives 0.75 - 0.0625 = 0.6875, and c = 1 gives
    // exactly 1. The final limit guards the rounding back to float.
    const double y = (1.5 * (double) c) - (((0.5 * (double) c) * (double) c) * (double) c);
    const float yf = (float) y;
    return yf > 1.0f ? 1.0f : (yf < -1.0f ? -1.0f : yf);
}

int ReferenceEngine::divisionIndex (float field)
{
    // Truncates, then limits to the 20 divisions: 7.9 gives 7, and NaN (INT_MIN) gives 0.
    return juce::jlimit (0, 19, toInt (field));
}

float ReferenceEngine::gain (float db)
{
    // Decibels to linear, e.g. -6 dB gives about 0.501. At -100 dB or below the result is exactly
    // 0.
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

float ReferenceEngine::limitCutoff (float cutoffHz) const
{
    // At most 0.9 of half the sample rate, where the swept filter still
    // settles quickly.
    const float highest = 0.9f * (sampleRate * 0.5f);
    // At 44100 Hz the ceiling is 19845 Hz.
    return cutoffHz > highest ? highest : cutoffHz;
}

void ReferenceEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    numChannels = (int) spec.numChannels;

    // A zero, negative or non-finite rate leaves `ready` false, so `process` returns at once.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0f))
    {
        ready = false;
        return;
    }

    for (auto* filters : { &risingFilters, &fallingFilters })
        for (auto& f : *filters)
            f.prepare (spec);

    for (auto* filters : { &risingFilters, &fallingFilters })
        for (auto& f : *filters)
            f.reset();

    for (auto* filters : { &risingFilters, &fallingFilters })
        for (auto& f : *filters)
        {
            // The design is copied into each filter's own coefficient object rather than replacing
            // its pointer.
            auto design = Coefficients::makeLowPass ((double) sampleRate, limitCutoff (prepareCutoffHz), filterQ);
            *f.coefficients = *design;
        }

    auto delaySpec = spec;
    // The delay always has a channel 0, which `channelStep` pushes into even for a buffer with no
    // channels.
    delaySpec.numChannels = juce::jmax (1u, spec.numChannels);
    widthDelay.prepare (delaySpec);
    widthDelay.reset();
    widthDelay.setMaximumDelayInSamples (toInt (sampleRate));
    widthDelay.setDelay (widthDelaySeconds * sampleRate);

    // Clearing `used` as well means `takeParams` falls back to the defaults for any value that is
    // not finite.
    params = Params {};
    used = Params {};
    rampGainUp = 0.0f;
    rampGainDown = 0.0f;
    widthAmount = 0.0f;
    ready = true;
}

void ReferenceEngine::takeParams()
{
    float live[15], kept[15];
    // The 15 floats are the `Params` fields in order. A non-finite live value keeps the last
    // finite one, so a NaN never reaches the engine.
    std::memcpy (live, &params, sizeof (live));
    std::memcpy (kept, &used, sizeof (kept));
    for (int i = 0; i < 15; ++i)
        if (std::isfinite (live[i]))
            kept[i] = live[i];
    std::memcpy (&used, kept, sizeof (kept));
}

void ReferenceEngine::startNewSlice()
{
    takeParams();

    // At 120 bpm a quarter-note division (0.25) at 48000 Hz gives 60/120 * 0.25 * 48000 = 6000
    // samples. A free length of 250 ms gives 12000.
    const int synced = toInt (60.0f / currentBpm * divisionBeats[(size_t) divisionIndex (used.stutterTimeBpm)] * sampleRate);
    const int free = toInt (used.stutterTimeFree / 1000.0f * sampleRate);

    if (numChannels > 0)
    {
        const int length = used.stutterSync > 0.5f ? synced : free;

        // Lengths past a minute of audio (or 2^26 samples) are unusable, like those <= 0.
        const int limit = toInt (60.0f * sampleRate);
        // At 48000 Hz the limit is 2,880,000 samples. Only an overflowed limit (INT_MIN) falls
        // back to 2^26.
        const int longest = limit > 0 ? std::min (limit, 1 << 26) : (1 << 26);

        // An unusable length keeps the previous buffer size, which is still cleared and recorded
        // afresh.
        if (length > 0 && length <= longest)
            captureBuffer.setSize (numChannels, length);
    }

    captureBuffer.clear();
    recordPosition = 0;
    playPosition = 0;
    // Ten milliseconds: 480 samples at 48000 Hz.
    fadeSamples = toInt (sampleRate * 0.01f);
}

void ReferenceEngine::computeRefreshPeriod()
{
    float seconds;

    if (used.refreshSync > 0.5f)
        seconds = 60.0f / currentBpm * divisionBeats[(size_t) divisionIndex (used.refreshTimeBpm)];
    else
        seconds = used.refreshTimeFree / 1000.0f;

    refreshPeriodSamples = toInt (seconds * sampleRate);
}

void ReferenceEngine::process (juce::AudioBuffer<float>& buffer, float bpm, bool playing)
{
    if (! ready || buffer.getNumChannels() == 0)
        return;

    if (! playing)
    {
        // While stopped, the buffer passes unchanged and the slice and refresh restart, so playing
        // resumes with a fresh recording.
        startNewSlice();
        computeRefreshPeriod();
        refreshCounter = 0;
        return;
    }

    const int numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
        return;

    takeParams();
    // Tempos are compared in truncated hundredths: 120.004 and 120.0 both give 12000, so the
    // current tempo is kept. An adopted tempo first shapes a slice at the next refresh.
    const int hostHundredths = toInt (bpm * 100.0f);

    for (int j = 0; j < numSamples; ++j)
    {
        if (refreshCounter >= refreshPeriodSamples)
        {
            startNewSlice();
            computeRefreshPeriod();
            refreshCounter = 0;
        }

        const int L = captureBuffer.getNumSamples();

        if (playPosition >= L)
            playPosition = 0;

        if (toInt (currentBpm * 100.0f) != hostHundredths)
            currentBpm = bpm;

        // Recording fills the slice once, then playback loops over it through the wrap above. With
        // `L` at 0, samples pass unchanged but the counters still advance.
        const bool playback = recordPosition >= L;
        const bool usable = L > 0 && buffer.getNumChannels() <= captureBuffer.getNumChannels();

        if (usable)
            for (int i = 0; i < buffer.getNumChannels(); ++i)
                channelStep (buffer.getWritePointer (i), i, j, L, playback);

        if (playback)
            ++playPosition;
        else
            ++recordPosition;

        ++refreshCounter;
    }
}

float ReferenceEngine::filtered (juce::dsp::IIR::Filter<float>& filter, float sample)
{
    const float y = filter.processSample (sample);
    // A state that is not finite starts again from silence.
    if (! std::isfinite (y))
        filter.reset();
    // The non-finite value itself is still returned, and `softClip` turns NaN into 0 and
    // infinities into ±1.
    return y;
}

float ReferenceEngine::sliceEdgeFade (float s, int position, int sliceLength) const
{
    const int F = fadeSamples;

    // With F = 480 and a slice of 6000, position 240 scales by 0.5 and position 5880 by 1 -
    // 360/480 = 0.25. With F = 0 neither branch runs, so nothing is divided by zero.
    if (position < F)
        return (float) position / (float) F * s;

    if (position > sliceLength - F)
        return (1.0f - (float) (position - (sliceLength - F)) / (float) F) * s;

    return s;
}

void ReferenceEngine::channelStep (float* block, int i, int j, int L, bool playback)
{
    const float b = block[j];
    const int pos = playback ? playPosition : recordPosition;
    // Progress through the slice, from 0 up to just under 1. It drives the cutoff sweeps, the gain
    // ramps and the width.
    const float e = (float) pos / (float) L;

    // Cutoffs: four fresh designs, copied into the filters' own coefficient objects.
    {
        const float span = used.filterFreq - sweepStartHz;
        const float rising = sweepStartHz + e * span;
        const float falling = sweepStartHz + (1.0f - e) * span;

        auto rising0 = Coefficients::makeLowPass ((double) sampleRate, limitCutoff (rising), filterQ);
        auto rising1 = Coefficients::makeLowPass ((double) sampleRate, limitCutoff (rising), filterQ);
        auto falling0 = Coefficients::makeLowPass ((double) sampleRate, limitCutoff (falling), filterQ);
        auto falling1 = Coefficients::makeLowPass ((double) sampleRate, limitCutoff (falling), filterQ);

        *risingFilters[0].coefficients = *rising0;
        *risingFilters[1].coefficients = *rising1;
        *fallingFilters[0].coefficients = *falling0;
        *fallingFilters[1].coefficients = *falling1;
    }

    {
        const float dspan = used.fadeVol - fadeStartDb;
        rampGainUp = gain (fadeStartDb + dspan * (1.0f - e));
        rampGainDown = gain (fadeStartDb + dspan * e);
    }

    // A zero `stereoMix` leaves `widthAmount` as it was.
    if (used.stereoMix > 0.0f)
        widthAmount = used.stereoWidth / 100.0f * e;
    else if (used.stereoMix < 0.0f)
        widthAmount = used.stereoWidth / 100.0f * (1.0f - e);

    float s;

    if (! playback)
    {
        // The raw input is stored, so playback applies the effects to the dry slice again.
        captureBuffer.setSample (i, recordPosition, b);
        s = b;
    }
    else
    {
        s = captureBuffer.getSample (i, playPosition);
    }

    // The effects run only while the slice is shorter than the refresh period.
    const bool effects = L < refreshPeriodSamples;
    const bool even = (i % 2) == 0;

    if (effects)
    {
        float m = clamp (s);

        if (used.filterMix > 0.0f)
            m = softClip (filtered (even ? risingFilters[0] : risingFilters[1], m));
        else if (used.filterMix < 0.0f)
            m = softClip (filtered (even ? fallingFilters[0] : fallingFilters[1], m));

        // The magnitude of `filterMix` sets the wet share (50 gives half), and its sign picks the
        // rising or falling sweep.
        const float g = std::abs (used.filterMix) / 100.0f;
        s = clamp ((1.0f - g) * s + g * m);

        float r = s;

        if (used.fadeMix > 0.0f)
            r = s * rampGainUp;
        else if (used.fadeMix < 0.0f)
            r = s * rampGainDown;

        const float h = std::abs (used.fadeMix) / 100.0f;
        s = clamp ((1.0f - h) * s + h * r);

        widthDelay.pushSample (0, s);
        const float d = widthDelay.popSample (0);
        const float o = std::abs (used.stereoMix) / 100.0f * d * widthAmount;
        // The delayed offset is added on even channels and subtracted on odd ones.
        s = even ? clamp (s + o) : clamp (s - o);
    }

    if (playback)
    {
        s = clamp (sliceEdgeFade (s, playPosition, L));

        const int R = refreshPeriodSamples;
        const int F = fadeSamples;

        // Fades out over the last F samples of the refresh period: with R = 12000 and F = 480,
        // counter 11760 scales by 0.5.
        if (refreshCounter > R - F)
            s = (1.0f - (float) (refreshCounter - (R - F)) / (float) F) * s;
    }
    else if (effects)
    {
        // Without effects, the recording pass outputs the input unfaded.
        s = clamp (sliceEdgeFade (s, recordPosition, L));
    }

    block[j] = s;
}
