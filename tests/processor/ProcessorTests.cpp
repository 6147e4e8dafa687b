/*
 * Tests the audio processor the way a host drives it: its fixed identity and bus answers, how
 * stored parameter values reach the engine's parameter block on prepare and on each change, and
 * the audio path of input gain and clipper, engine, dry/wet mix, output gain, trim and clipper.
 * Most audio tests build a Hosted processor whose test play head supplies tempo and transport.
 * They prepare it, set raw values with setRaw, then run blocks in place through process. The
 * helper expectEngineOutputBlendedWithDry rebuilds every expected sample by feeding the same
 * signal through a second engine with copied settings.
 */
#include "AllocationCounter.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testutil;

namespace
{
    // Every prepare here uses 44.1 kHz, so the sample counts checked below (441, 16537, 22050) are
    // worked out at this rate.
    constexpr double rate = 44100.0;

    // Values of the engine block in parameter order, for whole-block checks.
    std::vector<float> engineFields (const BWJitterloomAudioProcessor& p)
    {
        std::vector<float> values;
        // Each table row holds a pointer to a member of the engine's parameter block, so this
        // reads the fields in table order; comparing with parameterValues only works while that
        // order matches the processor's parameter order.
        for (const auto& row : ParameterTable::rows)
            values.push_back (p.engine.params.*row.field);
        return values;
    }

    std::vector<float> parameterValues (BWJitterloomAudioProcessor& p)
    {
        std::vector<float> values;
        // Walks the processor's parameters in registration order and reads each one's raw,
        // unnormalised value by its id, so the result lines up index by index with engineFields.
        for (auto* param : p.getParameters())
            values.push_back (raw (p, dynamic_cast<juce::RangedAudioParameter*> (param)->paramID));
        return values;
    }

    // A stereo test signal with some of everything: a sine, steps and silence.
    juce::AudioBuffer<float> testSignal (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, 0.8f * std::sin (0.013f * (float) i * (float) (c + 1)) + ((i / 700) % 2 == 0 ? 0.1f : -0.05f));
        return b;
    }

    // Plays p, its layout already set and its host playing at 140 BPM, against
    // a second engine prepared and set the same way and fed the input stage's
    // output: every output sample must be the output stage applied to the
    // blend of that engine's output and the dry signal that the mix (in
    // percent) asks for.
    void expectEngineOutputBlendedWithDry (BWJitterloomAudioProcessor& p, float mixPercent = 50.0f)
    {
        const auto numChannels = p.getTotalNumOutputChannels();
        p.prepareToPlay (rate, 512);
        setRaw (p, "mix", mixPercent);
        setRaw (p, "input", 6.0f);
        setRaw (p, "output", -4.0f);
        // A short stutter at 140 BPM makes the wet signal differ from the dry one within the
        // twelve blocks played; wetDiffers checks that it does.
        setRaw (p, "stutterTimeBpm", 7.0f);
        setRaw (p, "fadeMix", 70.0f);

        StutterEngine reference;
        // The reference gets the same rate, block size and channel count as the processor, so both
        // engines start from the same state.
        reference.prepare ({ rate, 512, (juce::uint32) numChannels });
        reference.params = p.engine.params;

        auto b = testSignal (512 * 12, numChannels);
        const auto input = juce::Decibels::decibelsToGain (6.0f);
        const auto output = juce::Decibels::decibelsToGain (-4.0f);
        // The fixed trim of 10^-0.15 is about 0.7079458, the same factor the gain tests below
        // trace by hand.
        const auto trim = std::pow (10.0f, -0.15f);
        const auto wetShare = mixPercent / 100.0f;
        auto wetDiffers = false;

        for (int start = 0; start < b.getNumSamples(); start += 512)
        {
            // This buffer refers to b's own samples from start onward without copying them, so
            // processing it writes the result straight into b.
            juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), numChannels, start, 512);
            juce::AudioBuffer<float> dry (numChannels, 512), wet (numChannels, 512);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < 512; ++i)
                    dry.setSample (c, i, StutterEngine::softClip (input * block.getSample (c, i)));
            wet.makeCopyOf (dry);
            // The reference is run with 140 BPM and a playing transport, which are the values the
            // host's play head reports.
            reference.process (wet, 140.0f, true);

            process (p, block);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    wetDiffers = wetDiffers || wet.getSample (c, i) != dry.getSample (c, i);
                    // A linear blend by the mix share: at 25 % a sample is 0.75 × dry + 0.25 ×
                    // wet.
                    const float o = (1.0f - wetShare) * dry.getSample (c, i) + wetShare * wet.getSample (c, i);
                    // The comparison is exact, so the processor must apply the output gain, the
                    // trim and the clipper in exactly this order and precision.
                    ASSERT_EQ (block.getSample (c, i), StutterEngine::softClip ((output * o) * trim))
                        << "channel " << c << ", sample " << start + i;
                }
        }

        // The stutter did change the wet signal, so the blend above was tested.
        EXPECT_TRUE (wetDiffers);
    }
}

//==============================================================================
TEST (processorClass, FixedAnswers)
{
    BWJitterloomAudioProcessor p;
    EXPECT_EQ (p.getName(), "Jitterloom");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (&editor->processor, &p);
    }
    EXPECT_EQ (p.getNumPrograms(), 1);
    // A program index that does not exist is ignored and the current program stays 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "renamed");
    // Program names are empty for any index, and renaming has no effect.
    EXPECT_EQ (p.getProgramName (7), "");
    EXPECT_EQ (p.getProgramName (0), "");

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // With no layout set, both buses start as stereo.
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (processorClass, IdentityFromTheBuildSettings)
{
    // These macros come from the build settings, so the test fails when the plugin's project
    // configuration drifts from these fixed values.
    EXPECT_STREQ (JucePlugin_Name, "Jitterloom");
    EXPECT_STREQ (JucePlugin_Desc, "Jitterloom");
    EXPECT_STREQ (JucePlugin_Manufacturer, "Brindlewave");
    EXPECT_STREQ (JUCE_STRINGIFY (JucePlugin_AAXIdentifier), "com.Brindlewave.Jitterloom");
    EXPECT_EQ (JucePlugin_ManufacturerCode, 0x4272776C);
    EXPECT_EQ (JucePlugin_PluginCode, 0x4A746C6D);
    EXPECT_EQ (JucePlugin_AAXCategory, 0x2000);
    // The version macros are checked against the project's own version constants rather than
    // against literals, so a version bump needs no change here.
    EXPECT_EQ (JucePlugin_VersionCode, JITTERLOOM_VERSION_CODE);
    EXPECT_STREQ (JucePlugin_VersionString, JITTERLOOM_VERSION);
    EXPECT_EQ (JucePlugin_IsSynth, 0);
    EXPECT_EQ (JucePlugin_WantsMidiInput, 0);
    EXPECT_EQ (JucePlugin_ProducesMidiOutput, 0);
    EXPECT_EQ (JucePlugin_IsMidiEffect, 0);
    EXPECT_EQ (JucePlugin_AAXDisableBypass, 0);
    EXPECT_EQ (JucePlugin_AAXDisableMultiMono, 0);
    EXPECT_EQ (JucePlugin_EditorRequiresKeyboardFocus, 0);
    EXPECT_EQ (JucePlugin_Enable_ARA, 0);
    EXPECT_STREQ (JucePlugin_Vst3Category, "Fx");
    EXPECT_STREQ (JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier), "com.Brindlewave.Jitterloom");
    EXPECT_STREQ (JucePlugin_LV2URI, "urn:com.Brindlewave.Jitterloom");
    // The AAX client registers the offline (AudioSuite) component unless this is set.
   #if defined (JucePlugin_AAXDisableAudioSuite) && JucePlugin_AAXDisableAudioSuite
    ADD_FAILURE() << "the build turns off offline processing";
   #endif
}

// Nothing is delayed, so a host must not shift the track to line it up, live
// or offline, whatever the layout and rate.
TEST (processorClass, ReportsNoLatency)
{
    struct Case { juce::AudioChannelSet layout; double sampleRate; bool offline; };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), 44100.0, false },
        { juce::AudioChannelSet::stereo(), 96000.0, true },
        { juce::AudioChannelSet::mono(), 48000.0, false },
        { juce::AudioChannelSet::mono(), 22050.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout.getDescription() + " " + juce::String (c.sampleRate) + (c.offline ? " offline" : " live"));
        Hosted host;
        auto& p = host.p;
        // Latency is checked before the first prepare and again after a prepare and a block, since
        // either step could report a new value to the host.
        EXPECT_EQ (p.getLatencySamples(), 0);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.layout);
        layout.outputBuses.add (c.layout);
        ASSERT_TRUE (p.setBusesLayout (layout));
        // Offline mode is set before the prepare so that the prepare sees it.
        p.setNonRealtime (c.offline);
        p.prepareToPlay (c.sampleRate, 256);
        // The signal gets as many channels as the layout, so the mono cases play a single channel.
        auto b = testSignal (256, c.layout.size());
        process (p, b);

        EXPECT_EQ (p.getLatencySamples(), 0);
    }
}

TEST (processorClass, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    // Two discrete channels are a different set from stereo, so they are refused even though they
    // have the same count.
    const auto discrete2 = Set::discreteChannels (2);
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::mono(), false },     { Set::disabled(), Set::stereo(), false },
        { Set::mono(), Set::disabled(), false },     { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false }, { discrete2, discrete2, false },
        { discrete2, Set::stereo(), false },         { Set::stereo(), discrete2, false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::create7point1(), Set::stereo(), false },
    };

    BWJitterloomAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // The framework applies an accepted mono layout to the buses.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (Set::mono());
    mono.outputBuses.add (Set::mono());
    // setBusesLayout returns true only after the processor accepts the layout, and the output
    // channel count then shows that the framework applied it.
    EXPECT_TRUE (p.setBusesLayout (mono));
    EXPECT_EQ (p.getTotalNumOutputChannels(), 1);
}

//==============================================================================
TEST (processorClass, EngineKeepsItsOwnValuesUntilTheFirstPrepare)
{
    BWJitterloomAudioProcessor p;
    // Before any prepare the engine still holds its own default width of 0, which differs from the
    // parameter's stored 100.
    EXPECT_EQ (p.engine.params.stereoWidth, 0.0f);

    p.prepareToPlay (rate, 512);
    EXPECT_EQ (engineFields (p), parameterValues (p));
    EXPECT_EQ (p.engine.params.stereoWidth, 100.0f);
}

TEST (processorClass, PrepareLoadsTheCurrentValuesOverTheEngineDefaults)
{
    BWJitterloomAudioProcessor p;
    setRaw (p, "fadeVol", -30.0f);
    setRaw (p, "stutterSync", 0.0f);
    p.prepareToPlay (rate, 512);
    // A second prepare with another rate and block size must copy the same stored values again,
    // not reset them to the engine's defaults.
    p.prepareToPlay (48000.0, 256);

    EXPECT_EQ (p.engine.params.fadeVol, -30.0f);
    EXPECT_EQ (p.engine.params.stutterSync, 0.0f);
    EXPECT_EQ (p.engine.params.stereoWidth, 100.0f);
    EXPECT_EQ (engineFields (p), parameterValues (p));
}

TEST (processorClass, ASingleChangeCopiesAllFifteenValues)
{
    BWJitterloomAudioProcessor p;
    p.prepareToPlay (rate, 512);

    setRaw (p, "mix", 50.0f);
    EXPECT_EQ (p.engine.params.mix, 50.0f);
    EXPECT_EQ (engineFields (p), parameterValues (p));

    setRaw (p, "refreshSync", 0.0f);
    EXPECT_EQ (p.engine.params.refreshSync, 0.0f);
    setRaw (p, "refreshSync", 1.0f);
    EXPECT_EQ (p.engine.params.refreshSync, 1.0f);

    // Anything the engine holds is replaced by the stored values, whatever
    // id and value the notification carries.
    p.engine.params.filterFreq = 1234.0f;
    p.engine.params.mix = 3.0f;
    // An id that names no parameter still triggers a full copy, so the listener does not look at
    // its arguments.
    p.parameterChanged ("notAParameter", 77.0f);
    EXPECT_EQ (p.engine.params.filterFreq, 8000.0f);
    EXPECT_EQ (p.engine.params.mix, 50.0f);
}

// A change is copied by the listener on the changed parameter: each one must
// be heard on its own, before any other change copies it along.
TEST (processorClass, EachParameterChangedAloneReachesTheEngine)
{
    BWJitterloomAudioProcessor p;
    p.prepareToPlay (rate, 512);
    const auto& parameters = p.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        // The index i is also the index into engineFields, which assumes the parameters are
        // registered in table order.
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID;
        SCOPED_TRACE (id);
        // The engine value is read before the change, so the check below proves this one change
        // moved it.
        const auto before = engineFields (p)[(size_t) i];

        // A quarter of the way along its range, away from every default.
        parameters[i]->setValueNotifyingHost (0.25f);

        EXPECT_NE (engineFields (p)[(size_t) i], before);
        // The engine must hold the stored raw value, not the normalised 0.25 that was set.
        EXPECT_EQ (engineFields (p)[(size_t) i], raw (p, id));
    }
}

// A host may process or close a processor it never prepared (registration
// makes one only to ask it questions). Without a prepare the blocks pass
// through untouched and the engine never runs; the sanitizer builds check the
// deletion itself.
TEST (processorClass, ANeverPreparedProcessorPassesBlocksThroughAndIsDeletedSafely)
{
    auto p = std::make_unique<BWJitterloomAudioProcessor>();
    TestPlayHead head (120.0, true);
    p->setPlayHead (&head);
    // Large input gain and a half mix would alter the signal if any stage ran, so the exact
    // comparison below shows that none did.
    setRaw (*p, "input", 12.0f);
    setRaw (*p, "mix", 50.0f);

    const auto in = testSignal (600);
    auto b = in;
    process (*p, b);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ (b.getSample (c, i), in.getSample (c, i)) << c << " " << i;

    // The counters and the capture buffer are still at their starting values: the engine never
    // ran.
    EXPECT_EQ (p->engine.refreshCounter, 0);
    EXPECT_EQ (p->engine.refreshPeriodSamples, 0);
    EXPECT_EQ (p->engine.captureBuffer.getNumSamples(), 0);
    p.reset();
}

//==============================================================================
TEST (processorAudio, GainStagesAtMixZero)
{
    struct Case { float in; float out; };
    // At mix 0 only the gain stages act. 0.5 is clipped to 0.6875, trimmed by 0.7079458 to about
    // 0.4867, and clipped again to 0.6724206. Any input of magnitude 1 or more is held at full
    // scale by the first clipper, so it always ends at ±0.8845119. Negative inputs mirror positive
    // ones, and 0 stays 0.
    const Case cases[] = {
        { 0.5f, 0.6724206f }, { 1.0f, 0.8845119f }, { 2.0f, 0.8845119f }, { 1000.0f, 0.8845119f },
        { -0.5f, -0.6724206f }, { -1.0f, -0.8845119f }, { -3.0f, -0.8845119f }, { 0.0f, 0.0f },
    };

    BWJitterloomAudioProcessor p;
    p.prepareToPlay (rate, 64);
    setRaw (p, "mix", 0.0f);

    // Each case takes one sample position, with the same value on both channels.
    juce::AudioBuffer<float> b (2, std::size (cases));
    for (int i = 0; i < (int) std::size (cases); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, cases[i].in);

    process (p, b);

    for (int i = 0; i < (int) std::size (cases); ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (b.getSample (c, i), cases[i].out, 1e-7f) << cases[i].in;
}

TEST (processorAudio, InputAndOutputGainsAtTheEndsOfTheirRanges)
{
    BWJitterloomAudioProcessor p;
    p.prepareToPlay (rate, 64);
    setRaw (p, "mix", 0.0f);
    setRaw (p, "input", 24.0f);

    // +24 dB is x15.848933: 0.0631 and up leave the input stage at full scale.
    juce::AudioBuffer<float> b (2, 3);
    for (int c = 0; c < 2; ++c)
    {
        // 0.0631 × 15.848933 is just above 1, so this sample and its negative hit full scale
        // before the trim.
        b.setSample (c, 0, 0.0631f);
        b.setSample (c, 1, -0.0631f);
        b.setSample (c, 2, 0.01f);
    }
    process (p, b);
    EXPECT_NEAR (b.getSample (0, 0), 0.8845119f, 1e-7f);
    EXPECT_NEAR (b.getSample (1, 1), -0.8845119f, 1e-7f);
    // 0.01 x 15.848933, clipped, trimmed by 0.7079458 and clipped again.
    EXPECT_NEAR (b.getSample (0, 2), 0.2480161f, 1e-7f);

    setRaw (p, "input", 0.0f);
    setRaw (p, "output", -24.0f);
    juce::AudioBuffer<float> q (1, 1);
    q.setSample (0, 0, 0.5f);
    // Because the input gain is back at 0 dB, 0.5 leaves the first clipper as 0.6875 before the
    // output gain.
    process (p, q);
    // 0.6875 x 0.0630957 x 0.7079458, then the clipper.
    EXPECT_NEAR (q.getSample (0, 0), 0.0460498f, 1e-7f);
}

TEST (processorAudio, WithTheTransportStoppedFullyWetEqualsDry)
{
    auto run = [] (float mix, bool withPlayHead)
    {
        BWJitterloomAudioProcessor p;
        // A stopped transport at 90 BPM; the run without a play head must behave the same.
        TestPlayHead head (90.0, false);
        if (withPlayHead)
            p.setPlayHead (&head);
        p.prepareToPlay (rate, 256);
        setRaw (p, "mix", mix);
        // The filter and stereo stages are set away from neutral so that the test shows they do
        // nothing while the transport is stopped.
        setRaw (p, "filterMix", 80.0f);
        setRaw (p, "stereoMix", -60.0f);
        auto b = testSignal (2048);
        for (int start = 0; start < 2048; start += 256)
        {
            juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 2, start, 256);
            process (p, block);
        }
        return b;
    };

    // The mix 0 run is the reference, and both fully wet runs must match it sample for sample.
    const auto dry = run (0.0f, true);
    for (const auto& wet : { run (100.0f, true), run (100.0f, false) })
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (wet.getSample (c, i), dry.getSample (c, i)) << c << " " << i;
}

TEST (processorAudio, MixBlendsTheEngineOutputWithTheDrySignal)
{
    Hosted host (140.0);
    expectEngineOutputBlendedWithDry (host.p);
}

// At 50 % the dry and the wet signal weigh the same, so only other mixes tell
// which is which.
TEST (processorAudio, MixWeighsDryAndWetByItsShare)
{
    // 0 and 100 check each end alone; 25 and 63 are uneven shares, so swapping the dry and wet
    // weights would fail.
    for (const auto mix : { 0.0f, 25.0f, 100.0f, 63.0f })
    {
        SCOPED_TRACE (mix);
        Hosted host (140.0);
        expectEngineOutputBlendedWithDry (host.p, mix);
    }
}

TEST (processorAudio, SilenceStaysSilentAtMixZero)
{
    Hosted host;
    auto& p = host.p;
    p.prepareToPlay (rate, 256);
    setRaw (p, "mix", 0.0f);
    // With +24 dB output gain, even a tiny offset in any stage would show, so silent input must
    // stay exactly silent.
    setRaw (p, "output", 24.0f);
    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    process (p, b);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (b.findMinMax (c, 0, 256), juce::Range<float> (0.0f, 0.0f));
}

TEST (processorAudio, TempoAndTransportComeFromThePlayHead)
{
    Hosted host;
    auto& p = host.p;
    auto& head = host.head;
    p.prepareToPlay (rate, 256);
    juce::AudioBuffer<float> b (2, 256);

    head.set (90.0, true);
    b.clear();
    process (p, b);
    EXPECT_EQ (p.engine.currentBpm, 90.0f);
    // While the transport plays, the refresh counter advances by the block's length: one block of
    // 256 gives 256.
    EXPECT_EQ (p.engine.refreshCounter, 256);

    // A position without a tempo means 120 BPM.
    head.setWithoutTempo (true);
    process (p, b);
    EXPECT_EQ (p.engine.currentBpm, 120.0f);

    // No position at all: stopped, so the engine re-arms.
    head.setNoPosition();
    process (p, b);
    // A stopped transport resets the counter to 0 instead of advancing it.
    EXPECT_EQ (p.engine.refreshCounter, 0);

    // No play head: stopped, and the refresh period is that of 120 BPM.
    p.setPlayHead (nullptr);
    process (p, b);
    EXPECT_EQ (p.engine.refreshCounter, 0);
    // With no play head, the tempo falls back to 120 BPM, which gives a refresh period of 22050
    // samples (half a second at 44.1 kHz).
    EXPECT_EQ (p.engine.refreshPeriodSamples, 22050);
}

TEST (processorAudio, ABlockOfNoSamplesStillReachesTheEngine)
{
    BWJitterloomAudioProcessor p;
    p.prepareToPlay (rate, 256);
    // The prepare alone has not yet armed a slice, so these start at zero.
    ASSERT_EQ (p.engine.fadeSamples, 0);
    ASSERT_EQ (p.engine.captureBuffer.getNumSamples(), 0);

    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);

    // The stopped transport re-armed a slice: 1/8 D at 120 BPM, 10 ms fades.
    EXPECT_EQ (p.engine.fadeSamples, 441);
    // A dotted eighth at 120 BPM is 0.375 s, and 0.375 × 44100 = 16537.5, which is cut to 16537.
    EXPECT_EQ (p.engine.captureBuffer.getNumSamples(), 16537);
    EXPECT_EQ (p.engine.refreshPeriodSamples, 22050);
}

TEST (processorAudio, UnusableHostTemposGiveFiniteOutput)
{
    const double tempos[] = { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              1.0e300, 1.0e-300 };

    for (const auto bpm : tempos)
    {
        SCOPED_TRACE (bpm);
        Hosted host;
        auto& p = host.p;
        auto& head = host.head;
        p.prepareToPlay (rate, 512);
        setRaw (p, "mix", 60.0f);

        for (int block = 0; block < 6; ++block)
        {
            // Even blocks get the unusable tempo and odd blocks 120 BPM, so the engine must also
            // recover from a bad tempo.
            head.set (block % 2 == 0 ? bpm : 120.0, true);
            auto b = testSignal (512);
            process (p, b);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::abs (b.getSample (c, i)) <= 1.0f) << b.getSample (c, i);
        }
    }
}

TEST (processorAudio, LongerBlocksThanPreparedMatchOneWholeCall)
{
    auto run = [] (int preparedSize)
    {
        Hosted host (133.0);
        auto& p = host.p;
        // A prepared size smaller than the block forces the processor to cope with a 5000-sample
        // call longer than it was told to expect.
        p.prepareToPlay (rate, preparedSize);
        setRaw (p, "mix", 70.0f);
        setRaw (p, "stutterTimeBpm", 5.0f);
        setRaw (p, "refreshTimeBpm", 10.0f);
        setRaw (p, "filterMix", -40.0f);
        setRaw (p, "fadeMix", 30.0f);
        setRaw (p, "stereoMix", 50.0f);
        auto b = testSignal (5000);
        process (p, b);
        return b;
    };

    // The run prepared for the whole length is the reference: 1, 333 and 1024 must all give
    // exactly the same samples.
    const auto whole = run (5000);

    for (const int prepared : { 1, 333, 1024 })
    {
        const auto pieces = run (prepared);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 5000; ++i)
                ASSERT_EQ (pieces.getSample (c, i), whole.getSample (c, i)) << prepared << " " << c << " " << i;
    }
}

TEST (processorAudio, MonoLayoutProcessesOneChannel)
{
    Hosted host (140.0);
    auto& p = host.p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));

    // The helper takes its channel count from the processor, so both the reference engine and the
    // test signal are mono here.
    expectEngineOutputBlendedWithDry (p);
    EXPECT_EQ (p.engine.numChannels, 1);
}

TEST (processorAudio, ProcessingAllocatesNothing)
{
    // The counter is available only in some builds; elsewhere the test is skipped rather than
    // passed.
    if (! alloc_count::available())
        GTEST_SKIP() << "allocation counting is off in this build";

    Hosted host;
    auto& p = host.p;
    auto& head = host.head;
    p.prepareToPlay (rate, 512);
    setRaw (p, "mix", 50.0f);
    setRaw (p, "filterMix", 50.0f);
    setRaw (p, "stereoMix", -50.0f);

    auto normal = testSignal (512);
    auto longer = testSignal (4000);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    alloc_count::Scope scope;
    for (int i = 0; i < 20; ++i)
    {
        // The tempo changes at the tenth pass, and the transport stops at passes 3, 10 and 17, so
        // re-arming and tempo changes both happen under the counter.
        head.set (i < 10 ? 120.0 : 97.0, i % 7 != 3);
        p.processBlock (normal, midi);
        // A block eight times longer than prepared and an empty block must also run without
        // allocating.
        p.processBlock (longer, midi);
        p.processBlock (empty, midi);
    }
    p.setPlayHead (nullptr);
    p.processBlock (normal, midi);
    // Parameter changes may arrive on the audio thread in some hosts.
    p.updateParameters();
    EXPECT_EQ (scope.count(), 0u);
}
