#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace jitterloom::host
{
    // The host's transport as the processor sees it through its play head.
    // It can report a position with tempo and play state, a position without
    // a tempo, or no position at all. Set it between blocks, on the thread
    // that processes them; advance() moves the sample position after a block.
    class HostPlayHead final : public juce::AudioPlayHead
    {
    public:
        enum class Report
        {
            nothing,               // getPosition() gives no position
            positionWithoutTempo,  // a position whose getBpm() is empty
            positionWithTempo
        };

        HostPlayHead() = default;

        void setTransport (double bpm, bool playing) noexcept;
        void setPositionWithoutTempo (bool playing) noexcept;
        void setNoPosition() noexcept;
        void advance (int numSamples) noexcept;

        Report getReport() const noexcept       { return report; }
        juce::int64 getTimeInSamples() const noexcept { return timeInSamples; }

        juce::Optional<PositionInfo> getPosition() const override;

        void setSampleRate (double rate) noexcept { sampleRate = rate; }

    private:
        Report report = Report::positionWithTempo;
        double bpm = 120.0;
        bool playing = true;
        juce::int64 timeInSamples = 0;
        double sampleRate = 44100.0;
    };
}
