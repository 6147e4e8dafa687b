#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <string>

#include "EngineParameters.h"
#include "SampleShaping.h"
#include "WidthDelayLine.h"

// The stutter DSP core: records a slice of the incoming audio, replays it until
// the refresh period runs out, and sweeps a low-pass filter, a volume ramp and a
// stereo width across every pass. Held by value in the processor; only the
// audio thread calls process(), and nothing in it allocates or locks once
// prepare() has run (for slices the parameters allow at 20 BPM and above).
class StutterEngine
{
public:
    static constexpr int numDivisions = 20;

    StutterEngine();
    ~StutterEngine() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<float>& buffer, float bpm, bool playing);
    void startNewSlice();

    // Index 0..19 of the division named exactly `text`, or 0.
    int getDivisionIndex (juce::String text) const;

    // Cubic soft clipper on input limited to [-1, 1]; NaN gives 0.
    static float softClip (float x) noexcept { return SampleShaping::softClip (x); }

    float sampleRate = 44100.0f;
    int numChannels = 0;
    float currentBpm = 120.0f;

    EngineParameters params;

    std::array<std::string, numDivisions> divisionNames;
    std::array<float, numDivisions> divisionBeats;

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
    // Set by prepare(): the highest cutoff the sweep may use at the rate.
    float cutoffLimitHz = 0.0f;
    float fadeStartDb = 0.0f;
    float rampGainUp = 0.0f;
    float rampGainDown = 0.0f;

    WidthDelayLine widthDelay;
    float widthDelaySeconds = 0.015f;
    float widthAmount = 0.0f;

private:
    void computeRefreshPeriod();
    // The effect parameters as one block uses them.
    struct EffectSettings
    {
        explicit EffectSettings (const EngineParameters&) noexcept;
        float filterFreq, filterMix, fadeVol, fadeMix, stereoWidth, stereoMix;
        float filterShare, fadeShare, widthShare;
        bool anySweep;  // whether any sweep needs the position in the pass
    };

    // The rest of a block when every frame of it starts a slice.
    void restartOnEveryFrame (float* const* channels, int blockChannels, int lastFrame);
    // Frames [frame, frame + count) of one pass: no refresh falls inside
    // them and the slice, the mode and the stepping of the positions stay as
    // they are. Starts from the members' positions and counter.
    void processRun (const EffectSettings&, float* const* channels, int blockChannels,
                     int frame, int count, int sliceLength, bool playback);
    // Up to maxStagedFrames frames of a run, stage by stage over all of them.
    void processFrames (const EffectSettings&, float* const* channels, int blockChannels,
                        int frame, int count, int sliceLength, bool playback, int position, int counter);
    // One frame at a time, for layouts the staged path does not take.
    void processFrame (const EffectSettings&, float* const* channels, int blockChannels,
                       int frame, int sliceLength, bool playback, int position, int counter);
    static constexpr int maxStagedFrames = 64;

    // The filters, the delay line and the capture reserve; may throw std::bad_alloc.
    void prepareStages (const juce::dsp::ProcessSpec&);
    void reserveCaptureStorage();
    float limitCutoff (float cutoffHz) const noexcept;

    // False until a prepare() with a usable sample rate and channel count, and
    // after one whose storage could not be allocated; blocks then pass through
    // untouched.
    bool ready = false;
    // Storage the capture buffer already holds, so refreshes can reuse it.
    int reservedChannels = 0;
    int reservedSamples = 0;
};
