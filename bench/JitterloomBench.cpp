// Speed of the plug-in's audio path, stereo 48 kHz in 512-sample blocks, and
// the memory one prepared instance holds. All scenarios run in one program,
// interleaved, so the ratios between them hold on a busy machine. The figures
// are printed; nothing here passes or fails.

#include "ModelParameters.h"
#include "ParameterTable.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "StutterEngine.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;
    constexpr double blockSeconds = blockSize / sampleRate;

    // A scenario's raw values, held as the engine holds them.
    using Values = EngineParameters;

    Values allEffects()
    {
        auto v = ParameterTable::defaults();
        v.filterFreq = 8000.0f;
        v.filterMix = 100.0f;
        v.fadeMix = -100.0f;
        v.stereoWidth = 100.0f;
        v.stereoMix = 100.0f;
        return v;
    }

    Values refreshHeavy()
    {
        auto v = allEffects();
        v.stutterTimeFree = 10.0f;
        v.stutterSync = 0.0f;
        v.refreshTimeFree = 20.0f;
        v.refreshSync = 0.0f;
        return v;
    }

    struct Scenario
    {
        const char* name;
        bool playing;
        Values values;
    };

    const std::vector<Scenario>& scenarios()
    {
        static const std::vector<Scenario> list {
            { "floor", false, ParameterTable::defaults() },
            { "idle", true, ParameterTable::defaults() },
            { "all-effects", true, allEffects() },
            { "refresh-heavy", true, refreshHeavy() },
        };
        return list;
    }

    void assign (EngineParameters& p, const Values& v) { p = v; }
    void assign (ReferenceEngine::Params& p, const Values& v) { p = modelparameters::fromEngine (v); }

    // One second of music-like input: two detuned tones and some noise, within
    // [-1, 1] as the engine sees it after the input stage. Blocks are taken from
    // it in turn, so every block differs.
    const juce::AudioBuffer<float>& sourceSignal()
    {
        static const juce::AudioBuffer<float> source = []
        {
            juce::AudioBuffer<float> b (numChannels, (int) sampleRate);
            juce::Random random (42);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                {
                    const double t = i / sampleRate;
                    b.setSample (ch, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + ch) * t)
                                                 + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t)
                                                 + 0.2 * (random.nextFloat() * 2.0f - 1.0f)));
                }
            return b;
        }();
        return source;
    }

    struct BlockFeeder
    {
        juce::AudioBuffer<float> block { numChannels, blockSize };
        int offset = 0;

        juce::AudioBuffer<float>& next()
        {
            const auto& source = sourceSignal();
            if (offset + blockSize > source.getNumSamples())
                offset = 0;
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, source, ch, offset, blockSize);
            offset += blockSize;
            return block;
        }
    };

    void runProcessor (benchmark::State& state, const Scenario& scenario)
    {
        BWJitterloomAudioProcessor processor;
        testsupport::TestPlayHead playHead (120.0, scenario.playing);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);

        for (const auto& row : ParameterTable::rows)
            testsupport::setRaw (processor, row.id, scenario.values.*row.field);

        BlockFeeder feeder;
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            auto& block = feeder.next();
            processor.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        processor.setPlayHead (nullptr);
    }

    template <typename Engine>
    void runEngine (benchmark::State& state, const Scenario& scenario)
    {
        Engine engine;
        engine.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
        assign (engine.params, scenario.values);

        BlockFeeder feeder;

        for (auto _ : state)
        {
            auto& block = feeder.next();
            engine.process (block, 120.0f, scenario.playing);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    }

    //==========================================================================
    // A "2 BARS" slice captured at 60 BPM (8 s), then a host tempo the engine
    // can't use: once the running period ends, every frame starts a slice.
    // Default effects otherwise, so it compares with engine/idle.
    void runUnusableTempo (benchmark::State& state, double rate)
    {
        StutterEngine engine;
        engine.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) numChannels });
        auto values = ParameterTable::defaults();
        values.stutterTimeBpm = 19.0f; // "2 BARS"
        values.refreshTimeBpm = 0.0f;  // "1/64 T", so the long slice is taken soon
        assign (engine.params, values);

        BlockFeeder feeder;
        for (int done = 0; done < (int) rate; done += blockSize)
            engine.process (feeder.next(), 60.0f, true);

        const float unusable = std::numeric_limits<float>::quiet_NaN();
        for (int done = 0; done < (int) rate; done += blockSize)
            engine.process (feeder.next(), unusable, true);

        if (engine.captureBuffer.getNumSamples() != (int) (8.0f * (float) rate) || engine.refreshPeriodSamples > 0)
            state.SkipWithError ("the long slice or the unusable tempo did not take hold");

        for (auto _ : state)
        {
            auto& block = feeder.next();
            engine.process (block, unusable, true);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    }

    //==========================================================================
    // Heap in use by the whole process, as glibc counts it (small blocks plus
    // directly mapped large ones).
    size_t heapInUse()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    void printMemory (double rate)
    {
        const auto before = heapInUse();
        auto processor = std::make_unique<BWJitterloomAudioProcessor>();
        const auto constructed = heapInUse();
        processor->prepareToPlay (rate, blockSize);
        const auto prepared = heapInUse();

        const auto engineBefore = heapInUse();
        auto engine = std::make_unique<StutterEngine>();
        const auto engineConstructed = heapInUse();
        engine->prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) numChannels });
        const auto enginePrepared = heapInUse();

        // A delay line of the engine's own kind on its own, set up as the
        // engine sets up its width delay.
        using WidthDelay = decltype (StutterEngine::widthDelay);
        const auto delayBefore = heapInUse();
        auto delay = std::make_unique<WidthDelay>();
        delay->setMaximumDelayInSamples ((int) (float) rate);
        const auto delayPrepared = heapInUse();

        const double kib = 1024.0;
        const auto enginePrepare = (double) (enginePrepared - engineConstructed);
        const auto delayLine = (double) (delayPrepared - delayBefore);

        std::printf ("Memory of one prepared instance, stereo, %g kHz, %d-sample blocks:\n", rate / 1000.0, blockSize);
        std::printf ("  whole instance (constructed + prepared)  %10.1f KiB\n", (double) (prepared - before) / kib);
        std::printf ("    construction (parameters, engine)      %10.1f KiB\n", (double) (constructed - before) / kib);
        std::printf ("    prepareToPlay                          %10.1f KiB\n", (double) (prepared - constructed) / kib);
        std::printf ("      engine prepare                       %10.1f KiB\n", enginePrepare / kib);
        std::printf ("        width delay line                   %10.1f KiB\n", delayLine / kib);
        std::printf ("        capture reserve (and filter state) %10.1f KiB\n", (enginePrepare - delayLine) / kib);
        std::printf ("      wet buffer (prepareToPlay - engine)  %10.1f KiB\n",
                     ((double) (prepared - constructed) - enginePrepare) / kib);
        std::printf ("  (a bare engine object: %.1f KiB before prepare)\n\n",
                     (double) (engineConstructed - engineBefore) / kib);
    }

    //==========================================================================
    // Collects every measured repetition so the summary can use medians.
    class SummaryReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.error_occurred)
                    continue;
                if (run.run_type == Run::RT_Iteration)
                    microseconds[run.run_name.function_name].push_back (run.GetAdjustedCPUTime());
                else if (run.aggregate_name == "median")
                    medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }

        // Median time per block in microseconds, or 0 if it did not run.
        // Uses the library's median of the repetitions when it reported one.
        double median (const std::string& name) const
        {
            if (const auto m = medians.find (name); m != medians.end())
                return m->second;

            const auto it = microseconds.find (name);
            if (it == microseconds.end() || it->second.empty())
                return 0.0;
            auto values = it->second;
            std::sort (values.begin(), values.end());
            const auto n = values.size();
            return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
        }

    private:
        std::map<std::string, std::vector<double>> microseconds;
        std::map<std::string, double> medians;
    };

    void printSummary (const SummaryReporter& r)
    {
        std::printf ("\nSummary (median per 512-sample stereo block at 48 kHz; times realtime = %.3f ms / time):\n",
                     blockSeconds * 1000.0);
        std::printf ("  %-28s %12s %14s\n", "scenario", "us/block", "x realtime");

        for (const char* kind : { "processor", "engine", "reference" })
            for (const auto& s : scenarios())
            {
                const auto name = std::string (kind) + "/" + s.name;
                const auto us = r.median (name);
                if (us > 0.0)
                    std::printf ("  %-28s %12.2f %14.0f\n", name.c_str(), us, blockSeconds * 1.0e6 / us);
            }

        auto ratio = [&r] (const char* a, const char* b) -> double
        {
            const auto ta = r.median (a), tb = r.median (b);
            return ta > 0.0 && tb > 0.0 ? ta / tb : 0.0;
        };

        // The yardstick for speed is sox on the same file (scripts/bench-render);
        // this only says how far the engine is from the literal per-sample
        // design it must match bit for bit.
        std::printf ("\nEngine against the plain per-sample model (tests/support/reference/ReferenceEngine), times faster:\n");
        for (const auto& s : scenarios())
        {
            if (! s.playing)
                continue;
            const auto engine = std::string ("engine/") + s.name;
            const auto speedUp = ratio (("reference/" + std::string (s.name)).c_str(), engine.c_str());
            if (speedUp > 0.0)
                std::printf ("  %-28s %8.1f\n", s.name, speedUp);
        }

        // A slice started on every frame should cost about what playing does.
        std::printf ("\nUnusable tempo after a 2-bar slice, against playing (engine), times the time:\n");
        for (const char* name : { "engine/unusable-tempo-48k", "engine/unusable-tempo-192k" })
            for (const char* playingName : { "engine/idle", "engine/all-effects" })
                if (const auto r2 = ratio (name, playingName); r2 > 0.0)
                    std::printf ("  %-44s %8.2f\n",
                                 (std::string (name).substr (7) + " / " + std::string (playingName).substr (7)).c_str(), r2);
    }
}

int main (int argc, char** argv)
{
    // The parameter state runs a timer; give it its message manager.
    juce::ScopedJuceInitialiser_GUI messageManager;

    // One instance first, so one-time framework set-up isn't counted below.
    std::make_unique<BWJitterloomAudioProcessor>().reset();

    printMemory (48000.0);
    printMemory (192000.0);

    for (const auto& s : scenarios())
    {
        benchmark::RegisterBenchmark ((std::string ("processor/") + s.name).c_str(),
                                      [&s] (benchmark::State& st) { runProcessor (st, s); })
            ->Unit (benchmark::kMicrosecond);

        if (! s.playing)
            continue;

        benchmark::RegisterBenchmark ((std::string ("engine/") + s.name).c_str(),
                                      [&s] (benchmark::State& st) { runEngine<StutterEngine> (st, s); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("reference/") + s.name).c_str(),
                                      [&s] (benchmark::State& st) { runEngine<ReferenceEngine> (st, s); })
            ->Unit (benchmark::kMicrosecond);
    }

    for (const double rate : { 48000.0, 192000.0 })
        benchmark::RegisterBenchmark (rate == 48000.0 ? "engine/unusable-tempo-48k" : "engine/unusable-tempo-192k",
                                      [rate] (benchmark::State& st) { runUnusableTempo (st, rate); })
            ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    printSummary (reporter);
    return 0;
}
