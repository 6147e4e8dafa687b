// The renderer's WAV writer against what the format requires, read field by
// field: an 18-byte IEEE float format chunk and a 'fact' chunk in RIFF form,
// RF64 once any 32-bit size would overflow, with the true sizes in 'ds64';
// the samples' bits stored as they are; files the framework's reader and sox
// take without a word.

#include "ChildProcess.h"
#include "FloatWavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using jitterloom::render::FloatWavWriter;

namespace
{
    constexpr juce::uint64 headerBytes = 116;
    constexpr juce::uint64 unknown32 = 0xffffffffULL;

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

    // Little-endian fields of a file's bytes by offset.
    struct Bytes
    {
        const juce::MemoryBlock& m;

        juce::uint64 le (size_t at, int n) const
        {
            juce::uint64 v = 0;
            for (int i = n; --i >= 0;)
                v = (v << 8) | (juce::uint8) m[at + (size_t) i];
            return v;
        }
        juce::uint64 u16 (size_t at) const { return le (at, 2); }
        juce::uint64 u32 (size_t at) const { return le (at, 4); }
        juce::uint64 u64 (size_t at) const { return le (at, 8); }
        std::string id (size_t at) const { return std::string (static_cast<const char*> (m.getData()) + at, 4); }
    };

    // Checks every field of a header for `frames` frames of 32-bit float
    // audio, in the form `rf64` says, and that its chunks tile it exactly.
    void expectHeader (const juce::MemoryBlock& header, bool rf64, int rate, int channels, juce::uint64 frames)
    {
        ASSERT_GE (header.getSize(), headerBytes);
        const Bytes h { header };
        const juce::uint64 frameBytes = (juce::uint64) channels * 4;
        const juce::uint64 dataBytes = frames * frameBytes;
        // The whole file after the first chunk header.
        const juce::uint64 riffSize = headerBytes + dataBytes - 8;

        EXPECT_EQ (h.id (0), rf64 ? "RF64" : "RIFF");
        EXPECT_EQ (h.u32 (4), rf64 ? unknown32 : riffSize);
        EXPECT_EQ (h.id (8), "WAVE");

        // The chunk list, walked by the sizes it declares up to the audio.
        std::vector<std::string> ids;
        std::map<std::string, size_t> at;
        size_t pos = 12;
        while (pos + 8 <= headerBytes && ids.size() < 8)
        {
            ids.push_back (h.id (pos));
            at[ids.back()] = pos + 8;
            if (ids.back() == "data")
                break;
            pos += 8 + (size_t) h.u32 (pos + 4);
        }
        const std::vector<std::string> expectedIds { rf64 ? "ds64" : "JUNK", "fmt ", "fact", "data" };
        ASSERT_EQ (ids, expectedIds);
        EXPECT_EQ (at["data"], headerBytes) << "the audio must start where the header ends";

        if (rf64)
        {
            // ds64 comes first, with the sizes a 32-bit field can't hold.
            const auto ds64 = at["ds64"];
            EXPECT_EQ (h.u32 (ds64 - 4), 28u);
            EXPECT_EQ (h.u64 (ds64), riffSize);
            EXPECT_EQ (h.u64 (ds64 + 8), dataBytes);
            EXPECT_EQ (h.u64 (ds64 + 16), frames);
            EXPECT_EQ (h.u32 (ds64 + 24), 0u) << "table length";
        }
        else
        {
            // The place of ds64 and of the extensible format's 22 extra bytes, all zero.
            const auto junk = at["JUNK"];
            EXPECT_EQ (h.u32 (junk - 4), 28u + 22u);
            for (size_t i = junk; i < junk + 50; ++i)
                EXPECT_EQ ((int) header[i], 0) << "JUNK byte " << i;
        }

        const auto fmt = at["fmt "];
        EXPECT_EQ (h.u32 (fmt - 4), rf64 ? 40u : 18u);
        EXPECT_EQ (h.u16 (fmt), rf64 ? 0xfffeu : 3u);
        EXPECT_EQ (h.u16 (fmt + 2), (juce::uint64) channels);
        EXPECT_EQ (h.u32 (fmt + 4), (juce::uint64) rate);
        EXPECT_EQ (h.u32 (fmt + 8), (juce::uint64) rate * frameBytes) << "bytes per second";
        EXPECT_EQ (h.u16 (fmt + 12), frameBytes) << "block align";
        EXPECT_EQ (h.u16 (fmt + 14), 32u);
        EXPECT_EQ (h.u16 (fmt + 16), rf64 ? 22u : 0u) << "extension size";
        if (rf64)
        {
            EXPECT_EQ (h.u16 (fmt + 18), 32u) << "valid bits";
            EXPECT_EQ (h.u32 (fmt + 20), channels == 1 ? 0x4u : 0x3u) << "channel mask: front centre, or left and right";
            const unsigned char ieeeFloat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            EXPECT_EQ (std::memcmp (header.begin() + fmt + 24, ieeeFloat, 16), 0) << "sub-format";
        }

        EXPECT_EQ (h.u32 (at["fact"] - 4), 4u);
        EXPECT_EQ (h.u32 (at["fact"]), rf64 ? unknown32 : frames) << "fact frame count";
        EXPECT_EQ (h.u32 (at["data"] - 4), rf64 ? unknown32 : dataBytes);
    }

    // The framework's reader of a header with a few bytes of audio behind it:
    // a reader sees only what the header declares.
    std::unique_ptr<juce::AudioFormatReader> frameworkReader (juce::MemoryBlock header)
    {
        header.append (std::vector<char> (64, 0).data(), 64);
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (header, true), true));
    }

    // sox from the PATH; scripts/setup installs it.
    std::string soxProgram()
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
            if (folder.startsWithChar ('/'))
                if (const auto sox = juce::File (folder).getChildFile ("sox"); sox.existsAsFile())
                    return sox.getFullPathName().toStdString();
        return {};
    }

    //==========================================================================
    struct WriterCase
    {
        int channels;
        int sampleRate;
        std::vector<int> blocks;  // frames in each write
    };

    void PrintTo (const WriterCase& c, std::ostream* os)
    {
        *os << c.channels << " channels at " << c.sampleRate << " Hz, " << c.blocks.size() << " writes";
    }

    // A file written a block at a time, and the samples that went in.
    class FloatWavWriterFile : public ::testing::TestWithParam<WriterCase>
    {
    protected:
        void SetUp() override
        {
            const auto c = GetParam();
            std::mt19937 rng (5);
            {
                FloatWavWriter writer (file.getFile().createOutputStream(), c.sampleRate, c.channels);
                for (int frames : c.blocks)
                {
                    // Blocks larger than the write, as the renderer's last one is.
                    auto block = testBlock (c.channels, frames + 3, rng);
                    ASSERT_TRUE (writer.write (block, frames));
                    for (int i = 0; i < frames; ++i)
                        for (int ch = 0; ch < c.channels; ++ch)
                            written.push_back (block.getSample (ch, i));
                }
                ASSERT_TRUE (writer.finish());
            }
            ASSERT_TRUE (file.getFile().loadFileAsData (contents));
        }

        juce::uint64 frames() const { return written.size() / (size_t) GetParam().channels; }

        const juce::TemporaryFile file { ".wav" };
        std::vector<float> written;  // interleaved
        juce::MemoryBlock contents;
    };
}

TEST_P (FloatWavWriterFile, HoldsTheFormatsHeaderAndTheSamplesBitForBit)
{
    const auto c = GetParam();
    ASSERT_EQ (contents.getSize(), headerBytes + written.size() * 4);
    expectHeader (contents, false, c.sampleRate, c.channels, frames());

    // Little-endian, interleaved, every bit kept (NaN, infinity, -0, denormals).
    const Bytes b { contents };
    int wrong = 0;
    for (size_t i = 0; i < written.size(); ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &written[i], 4);
        wrong += b.u32 (headerBytes + 4 * i) == bits ? 0 : 1;
    }
    EXPECT_EQ (wrong, 0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (contents, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, (double) c.sampleRate);
    EXPECT_EQ (reader->numChannels, (unsigned) c.channels);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ ((juce::uint64) reader->lengthInSamples, frames());
}

INSTANTIATE_TEST_SUITE_P (Layouts, FloatWavWriterFile,
                          ::testing::Values (WriterCase { 2, 48000, { 1024, 1024, 17 } },
                                             WriterCase { 1, 44100, { 1, 4096, 333 } },
                                             WriterCase { 2, 768000, { 5000 } },
                                             WriterCase { 1, 8000, {} },
                                             WriterCase { 1, 8001, { 3 } }),
                          [] (const auto& test)
                          {
                              return (test.param.channels == 1 ? std::string ("mono") : std::string ("stereo"))
                                     + std::to_string (test.param.sampleRate) + "Hz_" + std::to_string (test.index);
                          });

// sox warns of what a float WAV lacks as it opens it, and of a size that
// disagrees with the audio as it reads it.
TEST (FloatWavWriterSox, ReadsItWithoutAWarning)
{
    const auto sox = soxProgram();
    ASSERT_FALSE (sox.empty()) << "sox is not on the PATH (scripts/setup installs it)";

    struct Case
    {
        int channels, sampleRate, frames;
    };
    for (const auto c : { Case { 1, 44100, 1001 }, Case { 2, 48000, 777 } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels");
        const juce::TemporaryFile file (".wav");
        {
            // Within +-1, so sox has nothing to clip.
            juce::AudioBuffer<float> block (c.channels, c.frames);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.frames; ++i)
                    block.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (i * (ch + 1))));
            FloatWavWriter writer (file.getFile().createOutputStream(), c.sampleRate, c.channels);
            ASSERT_TRUE (writer.write (block, c.frames));
            ASSERT_TRUE (writer.finish());
        }
        const auto folder = file.getFile().getParentDirectory();
        const auto name = file.getFile().getFileName().toStdString();

        const auto info = testsupport::run (sox, folder, { "--i", name });
        EXPECT_EQ (info.exitCode, 0);
        EXPECT_EQ (info.err, "");
        EXPECT_TRUE (info.out.contains ("Channels       : " + juce::String (c.channels) + "\n")) << info.out;
        EXPECT_TRUE (info.out.contains ("Sample Rate    : " + juce::String (c.sampleRate) + "\n")) << info.out;
        EXPECT_TRUE (info.out.contains (" = " + juce::String (c.frames) + " samples")) << info.out;
        EXPECT_TRUE (info.out.contains ("32-bit Floating Point PCM")) << info.out;

        const auto read = testsupport::run (sox, folder, { name, "-n" });
        EXPECT_EQ (read.exitCode, 0);
        EXPECT_EQ (read.err, "");
    }
}

//==============================================================================
// Near 4 GiB the header is all that differs, so header() is read directly.
TEST (FloatWavWriterHeader, IsRf64WheneverA32BitSizeWouldOverflow)
{
    struct Case
    {
        int channels;
        juce::uint64 frames;
        bool rf64;
    };
    const Case cases[] = {
        // The RIFF size (the audio plus 108 bytes) reaches 0xffffffff first.
        { 1, 1073741796, false },   // RIFF size 0xfffffffc
        { 1, 1073741797, true },
        { 1, 1073741810, true },    // wrapped to a RIFF size of 40 once
        { 1, 1073741824, true },    // 4 GiB of audio
        { 2, 536870898, false },
        { 2, 536870899, true },
        { 2, 536870905, true },
        // More frames than a 32-bit count holds: only ds64 can say how many.
        { 1, 0x100000003ULL, true },
        { 2, 0x100000001ULL, true },
        // Small odd counts, where a size a few bytes off shows.
        { 1, 3, false },
        { 2, 5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String ((juce::int64) c.frames) + " frames");
        const auto header = FloatWavWriter::header (96000, c.channels, c.frames * (juce::uint64) c.channels * 4);
        ASSERT_EQ (header.getSize(), headerBytes);
        expectHeader (header, c.rf64, 96000, c.channels, c.frames);

        const auto reader = frameworkReader (header);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 96000.0);
        EXPECT_EQ (reader->numChannels, (unsigned) c.channels);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ ((juce::uint64) reader->lengthInSamples, c.frames);
    }
}
