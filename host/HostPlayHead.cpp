/*
 * Holds the transport a host reports and turns it into a PositionInfo on request. The setters
 * choose one of three reports, and advance() moves the sample position only while playing.
 */
#include "HostPlayHead.h"

namespace jitterloom::host
{
    void HostPlayHead::setTransport (double newBpm, bool isPlaying) noexcept
    {
        report = Report::positionWithTempo;
        bpm = newBpm;
        playing = isPlaying;
    }

    void HostPlayHead::setPositionWithoutTempo (bool isPlaying) noexcept
    {
        report = Report::positionWithoutTempo;
        playing = isPlaying;
    }

    void HostPlayHead::setNoPosition() noexcept
    {
        // Play state and position are kept, so advance() still counts samples while playing.
        report = Report::nothing;
    }

    void HostPlayHead::advance (int numSamples) noexcept
    {
        if (playing)
            timeInSamples += numSamples;
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
    {
        if (report == Report::nothing)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (timeInSamples);
        // A non-positive rate leaves the time in seconds and the ppq position unset rather than
        // dividing by it.
        if (sampleRate > 0.0)
            info.setTimeInSeconds ((double) timeInSamples / sampleRate);

        if (report == Report::positionWithTempo)
        {
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature {});
            // Seconds times beats per second: 96000 samples at 48 kHz and 120 bpm gives 2 s × 2 =
            // 4 quarter notes.
            if (sampleRate > 0.0)
                info.setPpqPosition ((double) timeInSamples / sampleRate * bpm / 60.0);
        }

        return info;
    }
}
