// A prepare whose storage cannot be allocated must not throw into the host:
// the engine stays idle, blocks pass untouched, and the next prepare that gets
// its storage works exactly as if the failed one had never happened.
#include "AllocationCounter.h"
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
    Params sweeping()
    {
        Params p;
        p.filterMix = 60.0f;
        p.fadeMix = -40.0f;
        p.stereoMix = 50.0f;
        p.stereoWidth = 100.0f;
        return p;
    }

    // A working engine at 44.1 kHz, part way through its slice.
    void startAt44k (StutterEngine& e, const juce::AudioBuffer<float>& audio)
    {
        e.prepare (spec (44100.0, 2));
        writeParams (e, sweeping());
        juce::AudioBuffer<float> block;
        block.makeCopyOf (audio);
        e.process (block, 120.0f, true);
    }

    struct AfterPrepare
    {
        juce::AudioBuffer<float> out;
        std::size_t allocations;
    };

    // What follows the 96 kHz prepare: sweeping blocks, then a stopped block
    // that arms "2 BARS" at 40 BPM, a slice longer than the 44.1 kHz reserve.
    AfterPrepare runAfterPrepare (StutterEngine& e, const juce::AudioBuffer<float>& audio)
    {
        writeParams (e, sweeping());
        AfterPrepare r;
        r.out.makeCopyOf (audio);
        juce::AudioBuffer<float> stopped (2, 64);
        stopped.clear();

        alloc_count::Scope scope;
        e.process (r.out, 40.0f, true);
        e.params.stutterTimeBpm = 19.0f;
        e.process (stopped, 40.0f, false);
        r.allocations = scope.count();
        return r;
    }
}

TEST (EnginePrepareFailure, EveryFailedAllocationLeavesTheEngineIdleUntilAPrepareSucceeds)
{
    if (! alloc_count::available())
        GTEST_SKIP() << "allocation counting is off in this build";

    std::mt19937 rng (91);
    const auto before = noiseBuffer (2, 9000, rng, 0.9f);
    const auto during = noiseBuffer (2, 700, rng, 0.9f);
    const auto after = noiseBuffer (2, 40000, rng, 0.9f);

    // The same history without any failure: prepared again at 96 kHz.
    StutterEngine expected;
    startAt44k (expected, before);
    expected.prepare (spec (96000.0, 2));
    const auto expectedRun = runAfterPrepare (expected, after);
    ASSERT_EQ (expected.captureBuffer.getNumSamples(), 1152000);

    // Fails the first allocation of the 96 kHz prepare, then the second, and
    // so on, until that prepare gets through without reaching the failure.
    int failedPrepares = 0;
    for (std::size_t n = 1;; ++n)
    {
        SCOPED_TRACE ("allocation " + std::to_string (n) + " fails");
        StutterEngine e;
        startAt44k (e, before);

        bool failed = false;
        {
            alloc_count::FailNth fail (n);
            e.prepare (spec (96000.0, 2));
            failed = fail.triggered();
        }
        if (! failed)
            break;
        ++failedPrepares;

        writeParams (e, sweeping());
        for (bool playing : { true, false, true })
        {
            juce::AudioBuffer<float> block;
            block.makeCopyOf (during);
            e.process (block, 120.0f, playing);
            EXPECT_TRUE (bitIdentical (block, during)) << (playing ? "playing" : "stopped");
        }

        e.prepare (spec (96000.0, 2));
        const auto recovered = runAfterPrepare (e, after);
        EXPECT_TRUE (bitIdentical (recovered.out, expectedRun.out));
        EXPECT_EQ (recovered.allocations, 0u) << "the reserve was not grown";
    }

    // At least the delay line and the capture reserve allocate.
    EXPECT_GE (failedPrepares, 2);
}
