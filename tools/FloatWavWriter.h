#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace jitterloom::render
{
    // The renderer's output: mono or stereo 32-bit float WAV, the same bytes
    // as the framework's WavAudioFormatWriter writes for it (RIFF with a JUNK
    // pad, RF64 from 4 GiB of audio on), without its per-sample format
    // conversion. The samples' bits are stored as they are, interleaved.
    class FloatWavWriter
    {
    public:
        // Writes the header for an empty file at once.
        FloatWavWriter (std::unique_ptr<juce::FileOutputStream>, double sampleRate, int channels);

        // Frames 0..frames-1 of the first `channels` channels of `block`.
        bool write (const juce::AudioBuffer<float>& block, int frames);

        // The header with the final sizes. Leaves syncing the file to the
        // caller: the stream's own flush() would sync it too.
        bool finish();

        // The header for `dataBytes` of audio: 104 bytes.
        static juce::MemoryBlock header (double sampleRate, int channels, juce::uint64 dataBytes);

    private:
        std::unique_ptr<juce::FileOutputStream> stream;
        double sampleRate;
        int channels;
        juce::uint64 dataBytes = 0;
        std::vector<float> interleaved;
    };
}
