// The renderer's WAV writer against the framework's: the same bytes for every
// layout and rate it writes, and an RF64 header that the framework's reader
// takes at its word.

#include "FloatWavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using jitterloom::render::FloatWavWriter;

namespace
{
    // Noise with every kind of awkward value mixed in, so the writer must keep bits.
    juce::AudioBuffer<float> testBlock (int channels, int frames, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> noise (-1.5f, 1.5f);
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -0.0f, std::numeric_limits<float>::denorm_min(), -1.0e30f };
        juce::AudioBuffer<float> block (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                block.setSample (c, i, i % 37 == c ? odd[(i / 37) % 5] : noise (rng));
        return block;
    }

    juce::MemoryBlock contents (const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData (m);
        return m;
    }

    struct WriterCase
    {
        int channels;
        double sampleRate;
        std::vector<int> blocks;  // frames in each write
    };

    class FloatWavWriterBytes : public ::testing::TestWithParam<WriterCase> {};
}

TEST_P (FloatWavWriterBytes, MatchTheFrameworksWriter)
{
    const auto c = GetParam();
    const juce::TemporaryFile ours (".wav"), theirs (".wav");
    std::mt19937 rng (5);

    {
        FloatWavWriter writer (ours.getFile().createOutputStream(), c.sampleRate, c.channels);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> reference (
            wav.createWriterFor (theirs.getFile().createOutputStream().release(), c.sampleRate,
                                 (unsigned int) c.channels, 32, {}, 0));
        ASSERT_NE (reference, nullptr);

        for (int frames : c.blocks)
        {
            // Blocks larger than the write, as the renderer's last one is.
            auto block = testBlock (c.channels, frames + 3, rng);
            ASSERT_TRUE (writer.write (block, frames));
            ASSERT_TRUE (reference->writeFromAudioSampleBuffer (block, 0, frames));
        }
        ASSERT_TRUE (writer.finish());
        ASSERT_TRUE (reference->flush());
    }

    const auto a = contents (ours.getFile()), b = contents (theirs.getFile());
    ASSERT_EQ (a.getSize(), b.getSize());
    EXPECT_EQ (a, b);
}

INSTANTIATE_TEST_SUITE_P (Layouts, FloatWavWriterBytes,
                          ::testing::Values (WriterCase { 2, 48000.0, { 1024, 1024, 17 } },
                                             WriterCase { 1, 44100.0, { 1, 4096, 333 } },
                                             WriterCase { 2, 768000.0, { 5000 } },
                                             WriterCase { 1, 8000.0, {} },
                                             WriterCase { 2, 22050.5, { 64 } }));

TEST (FloatWavWriterHeader, FromFourGibibytesOnIsRf64TheFrameworkReads)
{
    // Just below, at and above the size where a RIFF header can't hold it.
    for (const juce::uint64 frames : { 536870911ULL, 536870912ULL, 600000001ULL })
    {
        const juce::uint64 bytes = frames * 8;
        auto header = FloatWavWriter::header (96000.0, 2, bytes);
        ASSERT_EQ (header.getSize(), 104u);
        EXPECT_EQ (std::memcmp (header.getData(), bytes >= 0x100000000ULL ? "RF64" : "RIFF", 4), 0) << frames;

        // A reader sees only what the header declares, so a few frames of
        // audio behind it are enough.
        header.append (std::vector<char> (64, 0).data(), 64);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (header, false), true));
        ASSERT_NE (reader, nullptr) << frames;
        EXPECT_EQ (reader->sampleRate, 96000.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        // A RIFF header's sizes stop at 32 bits; only RF64 gives the true length.
        if (bytes >= 0x100000000ULL)
        {
            EXPECT_EQ ((juce::uint64) reader->lengthInSamples, frames);
        }
    }
}
