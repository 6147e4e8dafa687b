#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// A second, deliberately plain implementation of the stutter engine's cycle,
// kept apart from the engine so the tests can hold the two against each other
// sample for sample. It aims to be obviously right, not fast: every channel of
// every frame designs its four low-passes on the heap, as the straightforward
// reading of the cycle does, and nothing is cached.
class ReferenceEngine
{
public:
    struct Params
    {
        float stutterTimeFree = 200.0f;
        float stutterTimeBpm  = 11.0f;
        float stutterSync     = 1.0f;
        float refreshTimeFree = 200.0f;
        float refreshTimeBpm  = 13.0f;
        float refreshSync     = 1.0f;
        float input           = 0.0f;
        float mix             = 100.0f;
        float output          = 0.0f;
        float filterFreq      = 8000.0f;
        float filterMix       = 0.0f;
        float fadeVol         = -12.0f;
        float fadeMix         = 0.0f;
        float stereoWidth     = 0.0f;
        float stereoMix       = 0.0f;
    };

    ReferenceEngine();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<float>& buffer, float bpm, bool playing);
    void startNewSlice();

    static float softClip (float x);
    // Limits to [-1, 1]; NaN becomes 0.
    static float clamp (float x);
    // Truncates toward zero; NaN, infinities and values outside the int range give INT_MIN.
    static int toInt (float x);

    float sampleRate = 44100.0f;
    int numChannels = 0;
    float currentBpm = 120.0f;
    Params params;
    // The values the cycle uses: params as taken at each block and refresh,
    // where one that is not finite keeps the last finite value taken.
    Params used;
    std::array<float, 20> divisionBeats {};

    juce::AudioBuffer<float> captureBuffer;
    int recordPosition = 0;
    int playPosition = 0;
    int refreshPeriodSamples = 0;
    int refreshCounter = 0;
    int fadeSamples = 0;

    std::array<juce::dsp::IIR::Filter<float>, 2> risingFilters;
    std::array<juce::dsp::IIR::Filter<float>, 2> fallingFilters;

    float sweepStartHz = 200.0f;
    float filterQ = 1.4f;
    float prepareCutoffHz = 1000.0f;
    float fadeStartDb = 0.0f;
    float rampGainUp = 0.0f;
    float rampGainDown = 0.0f;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> widthDelay;
    float widthDelaySeconds = 0.015f;
    float widthAmount = 0.0f;

    bool ready = false;

private:
    void computeRefreshPeriod();
    void channelStep (float* block, int channel, int frame, int sliceLength, bool playback);
    void takeParams();
    static float filtered (juce::dsp::IIR::Filter<float>& filter, float sample);
    float limitCutoff (float cutoffHz) const;
    float sliceEdgeFade (float s, int position, int sliceLength) const;
    static int divisionIndex (float field);
    static float gain (float db);
};
