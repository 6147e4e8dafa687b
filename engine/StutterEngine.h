#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <string>

#include "EngineParameters.h"
#include "FiniteParameters.h"
#include "SampleShaping.h"
#include "WidthDelayLine.h"

/**
    The stutter DSP core: records a slice of the incoming audio, replays it until
    the refresh period runs out, and sweeps a low-pass filter, a volume ramp and a
    stereo width across every pass, with short fades at the slice's edges and
    before each refresh.

    Held by value in the processor. Threading:
    - prepare() runs on the message thread while audio is stopped (never at the
      same time as process()); it may allocate.
    - process() and startNewSlice() run on the audio thread; once prepare() has
      run they neither allocate nor lock, for slices the parameters allow at
      20 BPM and above.
    - params may be written from any thread at any time: each value is a relaxed
      atomic, read once per block by process().
    - The other public members are the engine's state, public for the tests to
      inspect; only the engine writes them.

    The output matches, bit for bit, the plain per-sample reference model the
    tests hold it to.
*/
class StutterEngine
{
public:
    /** The number of note divisions, from "1/64 T" to "2 BARS". */
    static constexpr int numDivisions = 20;

    /** An engine that passes audio through untouched until prepare(). */
    StutterEngine();
    ~StutterEngine() = default;

    /** Sets the sample rate and channel count, designs the filters, sizes and
        clears the width delay line and reserves the capture storage for the
        longest slice at 20 BPM.

        Call on the message thread while audio is stopped. The effect
        parameters go back to their defaults and the effects' state is cleared,
        while a slice being played keeps its length and contents. Never throws:
        with a rate that is not positive and finite, or storage that cannot be
        had, the engine passes audio through until the next prepare() succeeds.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Runs one block in place, on the audio thread. A block without
        channels changes nothing, playing or not.

        While playing, records and replays slices with the effects, at the
        host's tempo bpm (a change of a hundredth of a BPM or more is taken at
        the block's first frame, for the slices and periods that start after
        it); the effect settings are read once at the start of the block.
        While not playing, leaves the audio untouched and re-arms, so the
        transport starting again records a fresh slice. Does nothing before a
        successful prepare().
    */
    void process (juce::AudioBuffer<float>& buffer, float bpm, bool playing);

    /** Starts a new slice: sizes the capture to the slice length the
        parameters and the stored tempo give, clears what was recorded and
        resets the record and play positions and the edge fade.

        Called by process() at every refresh, on the audio thread; allocates
        only for a slice longer than the storage prepare() reserved.
    */
    void startNewSlice();

    /** The index 0..19 of the division named exactly `text`, or 0. */
    int getDivisionIndex (juce::String text) const;

    /** Cubic soft clipper on input limited to [-1, 1]; NaN gives 0. */
    static float softClip (float x) noexcept { return SampleShaping::softClip (x); }

    float sampleRate = 44100.0f;
    int numChannels = 0;
    float currentBpm = 120.0f;

    /** The 15 raw parameter values, written from any thread. The engine
        takes them at the start of each block and at each refresh; a value
        that is not finite then counts as the last finite one taken from its
        field (its default after prepare()). */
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
    // The effect parameters as one block uses them, all finite.
    struct EffectSettings
    {
        explicit EffectSettings (const FiniteParameters&) noexcept;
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
    // Moves the ramp gain and the width to position e of the pass and gives
    // the low-pass cutoff there.
    float sweepTo (const EffectSettings&, float e) noexcept;

    // The filters, the delay line and the capture reserve; may throw std::bad_alloc.
    void prepareStages();
    void reserveCaptureStorage();
    float limitCutoff (float cutoffHz) const noexcept;

    // The parameters as last taken from params, every one finite.
    FiniteParameters taken;

    // False until a prepare() with a usable sample rate and channel count, and
    // after one whose storage could not be allocated; blocks then pass through
    // untouched.
    bool ready = false;
    // Storage the capture buffer already holds, so refreshes can reuse it.
    int reservedChannels = 0;
    int reservedSamples = 0;
};
