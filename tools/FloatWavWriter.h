#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace jitterloom::render
{
    // The renderer's output: mono or stereo 32-bit float WAV. The samples'
    // bits are stored as they are, interleaved, without the framework
    // writer's per-sample format conversion.
    //
    // The header is the same size in both of its forms, so it can be written
    // first and rewritten once the length is known:
    //   RIFF: 'JUNK' (the ds64 chunk's place), an 18-byte IEEE float format
    //         chunk, 'fact', 'data';
    //   RF64, once a 32-bit size would overflow: 'ds64' (the true sizes and
    //         frame count), the 40-byte extensible format chunk the framework
    //         and libsndfile write for RF64, 'fact' and 'data' holding
    //         0xffffffff.
    class FloatWavWriter
    {
    public:
        // Writes the header for an empty file at once. The rate is a whole
        // number of Hz, as the header stores it. Failures are only seen as
        // far as the stream reports them: the renderer's reports every one,
        // the framework's file stream not a write cut short while it moves.
        FloatWavWriter (std::unique_ptr<juce::OutputStream>, int sampleRate, int channels);

        // Frames 0..frames-1 of the first `channels` channels of `block`.
        bool write (const juce::AudioBuffer<float>& block, int frames);

        // The header with the final sizes, everything written out of the
        // stream's buffer. Leaves syncing the file to the caller.
        bool finish();

        static constexpr int headerSize = 116;

        // The header for `dataBytes` of audio: headerSize bytes.
        static juce::MemoryBlock header (int sampleRate, int channels, juce::uint64 dataBytes);

    private:
        std::unique_ptr<juce::OutputStream> stream;
        int sampleRate;
        int channels;
        juce::uint64 dataBytes = 0;
        std::vector<float> interleaved;
    };
}
