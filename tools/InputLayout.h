#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Where an input file keeps its samples and how they are stored, read from its
// headers by walking the chunk list within the file's real size. Nothing a
// header declares is trusted beyond what the file holds.
namespace jitterloom::render
{
    // The sample rates the renderer accepts, in Hz.
    constexpr double lowestSampleRate = 8000.0;
    constexpr double highestSampleRate = 768000.0;

    // A file the renderer refuses; `text` says why, without the file's name.
    struct InputProblem
    {
        juce::String text;
    };

    struct SampleFormat
    {
        int bits = 0;               // container size: 8, 16, 24, 32 (integer) or 32, 64 (float)
        bool isFloat = false;
        bool bigEndian = false;
        bool unsignedBytes = false; // 8-bit WAV stores 0..255 around 128
    };

    struct InputLayout
    {
        int channels = 0;
        double sampleRate = 0.0;
        SampleFormat format;
        juce::int64 dataOffset = 0;      // first byte of the first frame
        juce::int64 declaredFrames = 0;  // what the headers claim
        juce::int64 frames = 0;          // what the file holds, at most declaredFrames

        int bytesPerFrame() const noexcept { return channels * (format.bits / 8); }
    };

    // nullopt when the stream is not that kind of file at all; throws
    // InputProblem when it is one the renderer cannot use.
    std::optional<InputLayout> readWavLayout (juce::InputStream&);
    std::optional<InputLayout> readAiffLayout (juce::InputStream&);

    // Refuses channel counts, rates and sample formats the renderer does not
    // process. `declaredBytes` is the data's size in the headers and
    // `availableBytes` what the file holds of it; fills in the frame counts.
    void completeLayout (InputLayout&, juce::int64 declaredBytes, juce::int64 availableBytes);

    // A four-character chunk or compression id as text, quoted; bytes that are
    // not printable show as '?'.
    juce::String chunkIdText (const char* id);
}
