#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace testsupport
{
    // A host transport that a test, fuzzer or benchmark steers, reporting the
    // ways hosts do: a position with tempo and play state, a position without
    // a tempo, or no position at all. The fields are atomics so one thread may
    // steer it while another processes.
    struct TestPlayHead : juce::AudioPlayHead
    {
        // In this order: fuzz inputs pick a report by its index.
        enum class Report { nothing, positionWithoutTempo, positionWithTempo };

        std::atomic<Report> report { Report::positionWithTempo };
        std::atomic<double> bpm { 120.0 };
        std::atomic<bool> playing { true };

        TestPlayHead() = default;
        TestPlayHead (double newBpm, bool isPlaying) { set (newBpm, isPlaying); }

        void set (double newBpm, bool isPlaying)
        {
            bpm = newBpm;
            playing = isPlaying;
            report = Report::positionWithTempo;
        }

        void setWithoutTempo (bool isPlaying)
        {
            playing = isPlaying;
            report = Report::positionWithoutTempo;
        }

        void setNoPosition() { report = Report::nothing; }

        juce::Optional<PositionInfo> getPosition() const override
        {
            const auto r = report.load();
            if (r == Report::nothing)
                return {};

            PositionInfo info;
            if (r == Report::positionWithTempo)
                info.setBpm (bpm.load());
            info.setIsPlaying (playing.load());
            return info;
        }
    };
}
