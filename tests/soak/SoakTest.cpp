// Ten minutes of stereo audio at 48 kHz through the processor, as a long host
// session would send it: the transport starts and stops, the tempo moves
// between 60 and 200 BPM every few seconds, every parameter is automated and
// the block size changes. processBlock must never allocate, the output must
// stay finite and within [-1, 1], and once the tempo settles the refreshes
// must fall exactly one refresh period apart.

#include "AllocationCounter.h"
#include "SoakSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr long long totalFrames = 10LL * 60 * 48000;
    // The last tempo change comes this long before the end; from a little
    // before it the transport plays and the refresh settings stay put.
    constexpr long long settledFrames = 30LL * 48000;
    constexpr long long calmBefore = 10LL * 48000;
    constexpr long long lastTempoChange = totalFrames - settledFrames;

    // "1/4 T": two thirds of a beat, longer than any block used here.
    constexpr float finalRefreshDivision = 12.0f;
    constexpr float finalRefreshBeats = 2.0f / 3.0f;

    int truncate (float v) { return (int) v; }

    // A raw value for parameter `index`, anywhere in its range.
    float randomValue (std::mt19937& random, size_t index, BWJitterloomAudioProcessor& p)
    {
        const auto& range = p.apvts.getParameter (*ParameterIds::inOrder()[index])->getNormalisableRange();
        return range.convertFrom0to1 (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    }
}

TEST (Soak, TenMinutesOfAutomatedAudioNeverAllocatesAndStaysInRange)
{
    BWJitterloomAudioProcessor processor;
    soak::TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, 1024);

    std::mt19937 random (20261212);
    soak::Signal signal (7);
    juce::AudioBuffer<float> block (2, 4096);
    juce::MidiBuffer midi;

    const std::array<int, 10> blockSizes { 1, 31, 64, 128, 256, 480, 512, 1000, 1024, 2048 };
    const auto& ids = ParameterIds::inOrder();

    long long frame = 0;
    long long nextTempoChange = 0;
    long long nextTransportChange = 20 * 48000;
    size_t allocations = 0;
    size_t blocks = 0;
    std::array<int, ParameterTable::count> automatedCount {};

    // The tempo the engine holds: it follows the host only when the tempo's
    // hundredths of a BPM change.
    float storedBpm = 120.0f;
    float settledBpm = 0.0f;
    long long settledFrom = -1;
    std::vector<long long> refreshes;

    while (frame < totalFrames)
    {
        const bool settling = frame >= lastTempoChange - calmBefore;

        if (frame >= nextTempoChange && nextTempoChange <= lastTempoChange)
        {
            playHead.bpm = std::uniform_real_distribution<double> (60.0, 200.0) (random);
            if (frame >= lastTempoChange)
                settledFrom = frame;
            nextTempoChange = frame + std::uniform_int_distribution<long long> (2 * 48000, 6 * 48000) (random);
            if (nextTempoChange > lastTempoChange && frame < lastTempoChange)
                nextTempoChange = lastTempoChange;
        }

        if (settling)
        {
            playHead.playing = true;
        }
        else if (frame >= nextTransportChange)
        {
            const bool wasPlaying = playHead.playing;
            playHead.playing = ! wasPlaying;
            const auto seconds = wasPlaying ? std::uniform_real_distribution<double> (0.3, 3.0) (random)
                                            : std::uniform_real_distribution<double> (8.0, 25.0) (random);
            nextTransportChange = frame + (long long) (seconds * sampleRate);
        }

        // Automation: a few parameters jump to new values every block, and the
        // refresh settings are pinned once the tempo is about to settle.
        for (int n = 0; n < 3; ++n)
        {
            const auto index = std::uniform_int_distribution<size_t> (0, ids.size() - 1) (random);
            const bool refreshSetting = index >= 3 && index <= 5;
            if (settling && refreshSetting)
                continue;
            soak::setRaw (processor, *ids[index], randomValue (random, index, processor));
            ++automatedCount[index];
        }

        if (settling)
        {
            soak::setRaw (processor, ParameterIds::refreshSync, 1.0f);
            soak::setRaw (processor, ParameterIds::refreshTimeBpm, finalRefreshDivision);
        }

        const auto numSamples = (int) std::min<long long> (blockSizes[std::uniform_int_distribution<size_t> (0, blockSizes.size() - 1) (random)],
                                                           totalFrames - frame);
        block.setSize (2, numSamples, false, false, true);
        signal.fill (block);

        const auto bpm = (float) playHead.bpm.load();
        const bool playing = playHead.playing;

        {
            alloc_count::Scope scope;
            processor.processBlock (block, midi);
            allocations += scope.count();
        }

        int channel = 0;
        const auto bad = soak::firstOutOfRange (block, channel);
        ASSERT_EQ (bad, -1) << "block " << blocks << " channel " << channel << " sample " << bad
                            << " value " << block.getSample (channel, std::max (bad, 0));

        if (playing && numSamples > 0 && truncate (storedBpm * 100.0f) != truncate (bpm * 100.0f))
            storedBpm = bpm;

        if (settledFrom >= 0)
        {
            settledBpm = storedBpm;
            // refreshCounter counts the frames since the latest refresh. A
            // refresh at the very first frame of the new tempo still uses the
            // old one, so only later refreshes count.
            const auto refreshedAt = frame + numSamples - processor.engine.refreshCounter;
            if (refreshedAt > settledFrom && (refreshes.empty() || refreshes.back() != refreshedAt))
                refreshes.push_back (refreshedAt);
        }

        frame += numSamples;
        ++blocks;
    }

    processor.setPlayHead (nullptr);

    for (size_t i = 0; i < automatedCount.size(); ++i)
        EXPECT_GT (automatedCount[i], 100) << *ids[i] << " was hardly automated";

    if (alloc_count::available())
    {
        EXPECT_EQ (allocations, 0u) << "processBlock allocated during the soak";
    }

    // The period that the settled tempo and "1/4 T" give, with the engine's
    // float arithmetic: 60 / bpm * beats * rate, truncated.
    const int expectedPeriod = truncate (60.0f / settledBpm * finalRefreshBeats * (float) sampleRate);
    EXPECT_EQ (processor.engine.refreshPeriodSamples, expectedPeriod);

    // 30 s of "1/4 T" periods hold at least 45 refreshes, even at 60 BPM.
    ASSERT_GE (refreshes.size(), 30u) << "too few refreshes after the last tempo change";
    for (size_t i = 1; i < refreshes.size(); ++i)
    {
        ASSERT_EQ (refreshes[i] - refreshes[i - 1], expectedPeriod)
            << "refresh " << i << " after the last tempo change (" << settledBpm << " BPM)";
    }

    if (! alloc_count::available())
        GTEST_SKIP() << "output and refresh timing checked; allocations are not counted under sanitizers";
}
