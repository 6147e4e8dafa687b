/*
 * Tests PluginInstance, which builds a processor through the factory in its Settings, prepares it
 * at the stem format and sample rate, and then feeds it blocks with its own HostPlayHead attached.
 * Most tests inject a SpyProcessor writing to a CallLog, so they can check construction, prepare,
 * release and destroy order, block counts, and whether prepare or process ran under the callback
 * lock. Tests that start from default Settings treat the processor as BWJitterloomAudioProcessor,
 * to read engine parameters, saved state and rendered output. renderInBlocks builds a fresh
 * instance per call, so two renders with different block sizes can be compared sample for sample.
 */
#include "AllocationCounter.h"
#include "Parameters.h"
#include "ParameterValues.h"
#include "PluginInstance.h"
#include "SpyProcessor.h"

#include <gtest/gtest.h>


using namespace jitterloom::host;

namespace
{
    // The factory captures the log by reference, so the log must outlive every instance built from
    // these settings; each call of the factory makes a new spy writing into that same log.
    PluginInstance::Settings spySettings (CallLog& log, const juce::AudioChannelSet& stem = juce::AudioChannelSet::stereo())
    {
        PluginInstance::Settings s;
        s.stemFormat = stem;
        s.sampleRate = 44100.0;
        s.factory = [&log] { return std::make_unique<SpyProcessor> (log); };
        return s;
    }

    // Deterministic for a given seed, with samples in [-0.8, 0.8): nextFloat gives [0, 1), so 0.5
    // maps to 0.5 × 1.6 − 0.8 = 0.
    juce::AudioBuffer<float> noise (int channels, int samples, int seed = 1)
    {
        juce::Random rng (seed);
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, rng.nextFloat() * 1.6f - 0.8f);
        return b;
    }

    // Runs `input` through a new instance in blocks of the given sizes (the
    // last size repeats) and returns the output.
    juce::AudioBuffer<float> renderInBlocks (const juce::AudioBuffer<float>& input, std::vector<int> sizes,
                                             CallLog* log = nullptr)
    {
        // The fallback log is declared before the instance, so the instance is destroyed first and
        // its spy never writes into a dead log.
        CallLog ownLog;
        auto instance = PluginInstance::create (spySettings (log != nullptr ? *log : ownLog));
        // 120 BPM and playing, so the tempo-synced stutter actually runs.
        instance->getPlayHead().setTransport (120.0, true);

        // The output starts as a copy of the input and is processed in place.
        juce::AudioBuffer<float> out (input);
        juce::AudioBuffer<float> block (out.getNumChannels(), 0);
        int pos = 0;
        for (size_t k = 0; pos < out.getNumSamples(); ++k)
        {
            // Once k passes the end of sizes, the last size repeats, and n is clipped to the
            // frames left. For example, {64} over 132300 frames gives 2067 full blocks and a final
            // block of 12.
            const int n = std::min (sizes[std::min (k, sizes.size() - 1)], out.getNumSamples() - pos);
            // The view aliases out's channel pointers from pos onward, so process writes straight
            // into out.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), pos, n);
            instance->process (view);
            pos += n;
        }
        return out;
    }

    // Reads the unnormalised value through testsupport, which needs the processor to really be a
    // BWJitterloomAudioProcessor.
    float rawValue (juce::AudioProcessor& p, const char* id)
    {
        return testsupport::raw (static_cast<BWJitterloomAudioProcessor&> (p), id);
    }
}

// Prepare happens inside create, once, with a 1024 block. Two 512-frame blocks fit in that size,
// so neither one prepares again.
TEST (Instance, LifeCycleFollowsTheClient)
{
    CallLog log;
    {
        auto instance = PluginInstance::create (spySettings (log, juce::AudioChannelSet::mono()));
        ASSERT_NE (instance, nullptr);

        auto& p = instance->getProcessor();
        EXPECT_EQ (p.getTotalNumInputChannels(), 1);
        EXPECT_EQ (p.getTotalNumOutputChannels(), 1);
        EXPECT_EQ (p.getPlayHead(), &instance->getPlayHead());
        ASSERT_EQ (log.prepares.size(), 1u);
        EXPECT_EQ (log.prepares[0].sampleRate, 44100.0);
        EXPECT_EQ (log.prepares[0].blockSize, 1024);

        auto block = noise (1, 512);
        instance->process (block);
        instance->process (block);
        EXPECT_EQ (log.blocks, 2);
        EXPECT_EQ (log.blocksOutsideLock, 0);
    }
    // Leaving the scope destroys the instance, which releases the processor before deleting it.
    EXPECT_EQ (log.order, (std::vector<std::string> { "construct", "prepare", "release", "destroy" }));
}

// Each refused stem format still constructs the processor once, to ask it about the format, and
// destroys it without preparing it. The caller gets null and an error message.
TEST (Instance, RefusedStemFormatGivesNoInstance)
{
    for (const auto& stem : { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::discreteChannels (2),
                              juce::AudioChannelSet::disabled() })
    {
        CallLog log;
        juce::String error;
        auto instance = PluginInstance::create (spySettings (log, stem), &error);
        EXPECT_EQ (instance, nullptr) << stem.getDescription();
        EXPECT_TRUE (error.contains ("does not accept")) << error;
        EXPECT_TRUE (log.prepares.empty());
        EXPECT_EQ (log.destroyed, 1);
    }
}

// Blocks of 3000 and 4096 exceed the largest size prepared so far and trigger a new prepare under
// the callback lock. 512, 1024 and 100 fit, so 3 prepares in all. The 64-frame reference never
// grows past its first prepare, yet both outputs must match sample for sample.
TEST (Instance, LongerBlockPreparesAgainUnderTheLockAndTheOutputStaysContinuous)
{
    // Default parameters at 120 BPM: several slices and refreshes in 3 s.
    const auto input = noise (2, 3 * 44100);

    CallLog log;
    const auto changing = renderInBlocks (input, { 1024, 512, 3000, 1024, 4096, 100 }, &log);
    const auto reference = renderInBlocks (input, { 64 });

    ASSERT_EQ (log.prepares.size(), 3u);
    EXPECT_EQ (log.prepares[0].blockSize, 1024);
    EXPECT_FALSE (log.prepares[0].underCallbackLock);
    EXPECT_EQ (log.prepares[1].blockSize, 3000);
    EXPECT_TRUE (log.prepares[1].underCallbackLock);
    EXPECT_EQ (log.prepares[2].blockSize, 4096);
    EXPECT_TRUE (log.prepares[2].underCallbackLock);
    EXPECT_EQ (log.blocksOutsideLock, 0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (changing.getSample (c, i), reference.getSample (c, i)) << "channel " << c << " frame " << i;

    // The run really stuttered: frames 20000..21609 replay the slice recorded
    // 16537 frames earlier (the refresh fade starts at 21610).
    int repeating = 0;
    // Counts frames equal to the frame 16537 earlier across 20000..21999. 1610 matches are exactly
    // 20000..21609.
    for (int i = 20000; i < 22000; ++i)
        repeating += reference.getSample (0, i) == reference.getSample (0, i - 16537) ? 1 : 0;
    EXPECT_EQ (repeating, 1610);
}

TEST (Instance, BypassPassesTheInputUnchanged)
{
    CallLog log;
    auto instance = PluginInstance::create (spySettings (log));
    instance->getPlayHead().setTransport (120.0, true);

    const auto input = noise (2, 1024, 7);
    auto block = input;

    // While bypassed, blocks go to the processor's bypass path, which the spy counts separately
    // from normal blocks.
    instance->setBypassed (true);
    for (int k = 0; k < 3; ++k)
    {
        block = input;
        instance->process (block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_EQ (block.getSample (c, i), input.getSample (c, i));
    }
    EXPECT_EQ (log.bypassedBlocks, 3);
    EXPECT_EQ (log.blocks, 0);

    instance->setBypassed (false);
    block = input;
    instance->process (block);
    EXPECT_EQ (log.blocks, 1);
    // One sample is enough to show the effect is active again after bypass is turned off.
    EXPECT_NE (block.getSample (0, 500), input.getSample (0, 500));
}

TEST (Instance, ProcessingAllocatesNothingOnceBlocksAreKnown)
{
    // Skipped where allocation counting is unavailable in this build.
    if (! alloc_count::available())
        GTEST_SKIP();

    PluginInstance::Settings s;
    auto instance = PluginInstance::create (s);
    instance->getPlayHead().setTransport (120.0, true);
    auto block = noise (2, 1024);
    // The first block runs outside the counting scope, so any setup it triggers is not counted;
    // the 50 blocks that follow have the same size.
    instance->process (block);

    alloc_count::Scope scope;
    for (int k = 0; k < 50; ++k)
        instance->process (block);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (Instance, PlayHeadReportsWhatTheHostSets)
{
    HostPlayHead head;
    head.setSampleRate (48000.0);

    head.setTransport (128.5, true);
    auto pos = head.getPosition();
    ASSERT_TRUE (pos.hasValue());
    ASSERT_TRUE (pos->getBpm().hasValue());
    EXPECT_EQ (*pos->getBpm(), 128.5);
    EXPECT_TRUE (pos->getIsPlaying());

    // The play head advances only while playing: 480 frames at 48 kHz move time from 0 to 480.
    head.advance (480);
    EXPECT_EQ (*head.getPosition()->getTimeInSamples(), 480);

    // Position and play state remain while the tempo is withdrawn.
    head.setPositionWithoutTempo (true);
    pos = head.getPosition();
    ASSERT_TRUE (pos.hasValue());
    EXPECT_FALSE (pos->getBpm().hasValue());
    EXPECT_TRUE (pos->getIsPlaying());

    // setTransport does not reset time, which stays at 480.
    head.setTransport (90.0, false);
    head.advance (480);
    EXPECT_EQ (*head.getPosition()->getTimeInSamples(), 480);   // stopped: time stands still
    EXPECT_FALSE (head.getPosition()->getIsPlaying());

    head.setNoPosition();
    EXPECT_FALSE (head.getPosition().hasValue());
}

TEST (Instance, WithoutAPlayHeadTheTransportCountsAsStopped)
{
    // Stopped, the processor leaves the wet signal dry: mix has no effect.
    const auto input = noise (2, 30000, 3);
    juce::AudioBuffer<float> outputs[2];
    for (int k = 0; k < 2; ++k)
    {
        PluginInstance::Settings s;
        auto instance = PluginInstance::create (s);
        // Detaching leaves the processor with no play head at all.
        instance->setPlayHeadAttached (false);
        EXPECT_EQ (instance->getProcessor().getPlayHead(), nullptr);
        // With mix 0 and mix 1 giving identical output, the wet path cannot have differed from the
        // dry one.
        instance->setParameter ("mix", k == 0 ? 0.0f : 1.0f);
        outputs[k] = input;
        for (int pos = 0; pos < input.getNumSamples(); pos += 1000)
        {
            juce::AudioBuffer<float> view (outputs[k].getArrayOfWritePointers(), 2, pos,
                                           std::min (1000, input.getNumSamples() - pos));
            instance->process (view);
        }
    }
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (outputs[0].getSample (1, i), outputs[1].getSample (1, i)) << i;
}

TEST (Instance, ParameterChangesReachTheEngineOnTheCallingThread)
{
    PluginInstance::Settings s;
    auto instance = PluginInstance::create (s);
    auto& p = static_cast<BWJitterloomAudioProcessor&> (instance->getProcessor());

    // setParameter takes a normalised value: 0.5 on mix, whose raw range is 0 to 100, reads back
    // as 50, and the engine holds it immediately.
    EXPECT_TRUE (instance->setParameter ("mix", 0.5f));
    EXPECT_EQ (rawValue (p, "mix"), 50.0f);
    EXPECT_EQ ((float) p.engine.params.mix, 50.0f);

    EXPECT_TRUE (instance->setParameter ("stutterSync", 0.0f));
    EXPECT_EQ ((float) p.engine.params.stutterSync, 0.0f);

    // An unknown id is reported as false instead of being ignored silently.
    EXPECT_FALSE (instance->setParameter ("noSuchParameter", 0.5f));
    EXPECT_EQ (findParameter (p, "noSuchParameter"), nullptr);
    ASSERT_NE (findParameter (p, "filterFreq"), nullptr);
    EXPECT_EQ (findParameter (p, "filterFreq")->getName (64), "Filter Frequency");
}

TEST (Instance, StateChunkRoundTrips)
{
    PluginInstance::Settings s;
    auto instance = PluginInstance::create (s);
    auto& p = instance->getProcessor();

    // Defaults serialise to 625 bytes, with mix 100 and stutterTimeBpm 11.
    const auto fresh = instance->saveState();
    EXPECT_EQ (fresh.getSize(), 625u);

    instance->setParameter ("mix", 0.25f);
    // Normalised 1.0 is the top of stutterTimeBpm's range, read back as raw 19.
    instance->setParameter ("stutterTimeBpm", 1.0f);
    const auto changed = instance->saveState();
    EXPECT_NE (changed, fresh);

    instance->restoreState (fresh.getData(), (int) fresh.getSize());
    EXPECT_EQ (rawValue (p, "mix"), 100.0f);
    EXPECT_EQ (rawValue (p, "stutterTimeBpm"), 11.0f);
    EXPECT_EQ ((float) static_cast<BWJitterloomAudioProcessor&> (p).engine.params.mix, 100.0f);

    instance->restoreState (changed.getData(), (int) changed.getSize());
    EXPECT_EQ (rawValue (p, "mix"), 25.0f);
    EXPECT_EQ (rawValue (p, "stutterTimeBpm"), 19.0f);
    // Restoring and saving again must reproduce the exact bytes.
    EXPECT_EQ (instance->saveState(), changed);
}
