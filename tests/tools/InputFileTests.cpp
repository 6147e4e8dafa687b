// jitterloom-render on input files built byte by byte: headers that claim more
// than the file holds, cut files, sample formats and rates it must refuse, and
// the exact values it must decode. The binary runs as a child process, and
// its peak memory comes from the kernel's accounting of that child.

#include "RenderProcess.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
    //==========================================================================
    // Bytes of RIFF (little-endian) and AIFF (big-endian) files.
    std::string bytesOf (juce::uint64 v, int n, bool bigEndian)
    {
        // Builds `n` bytes of `v`: its i-th lowest byte goes to slot i (little-endian) or slot
        // n-1-i (big-endian). So bytesOf (0x1234, 2, true) gives 0x12, 0x34, and with false gives
        // 0x34, 0x12. Bits above 8*n are dropped, so le32 of a value of 2^32 or more keeps only
        // its low four bytes.
        std::string s ((size_t) n, '\0');
        for (int i = 0; i < n; ++i)
            s[(size_t) (bigEndian ? n - 1 - i : i)] = (char) ((v >> (8 * i)) & 0xff);
        return s;
    }

    std::string le16 (juce::uint64 v) { return bytesOf (v, 2, false); }
    std::string le32 (juce::uint64 v) { return bytesOf (v, 4, false); }
    std::string le64 (juce::uint64 v) { return bytesOf (v, 8, false); }
    std::string be16 (juce::uint64 v) { return bytesOf (v, 2, true); }
    std::string be32 (juce::uint64 v) { return bytesOf (v, 4, true); }

    // A chunk whose header declares `declared` bytes, whatever the body holds.
    std::string chunkDeclaring (const char* id, const std::string& body, juce::uint64 declared, bool bigEndian = false)
    {
        // The header carries `declared`, not the body's length. A pad byte is added only when the
        // size is honest and odd, so a chunk that overstates its size ends exactly where its bytes
        // end. For example, chunk ("LIST", "INFOabc") is 8 + 7 + 1 = 16 bytes.
        auto c = std::string (id, 4) + bytesOf (declared, 4, bigEndian) + body;
        if (declared == body.size() && body.size() % 2 == 1)
            c += '\0';
        return c;
    }

    std::string chunk (const char* id, const std::string& body, bool bigEndian = false)
    {
        return chunkDeclaring (id, body, body.size(), bigEndian);
    }

    // Builds the 16-byte PCM format body: tag, channels, rate, bytes per second, block align and
    // bits. By default block align is channels * bits / 8, so stereo 16-bit at 44100 gives 4 and
    // 176400. An explicit value lets a case give a size that does not fit the bits, such as 3 for
    // stereo 16-bit, or 0.
    std::string fmt (int tag, int channels, juce::uint32 rate, int bits, int blockAlign = -1)
    {
        if (blockAlign < 0)
            blockAlign = channels * bits / 8;
        // Bytes per second is multiplied in 64 bits, and le32 keeps the low 32 bits of the
        // product.
        return chunk ("fmt ", le16 ((juce::uint64) tag) + le16 ((juce::uint64) channels) + le32 (rate)
                                  + le32 ((juce::uint64) rate * (juce::uint64) blockAlign) + le16 ((juce::uint64) blockAlign)
                                  + le16 ((juce::uint64) bits));
    }

    // WAVE_FORMAT_EXTENSIBLE with the standard sub-format GUID for `tag`.
    std::string extensibleFmt (int tag, int channels, juce::uint32 rate, int bits, int validBits)
    {
        // Block align uses the container bits and not `validBits`, so 24-bit samples holding 20
        // still take 3 bytes each. The body is 40 bytes: the 16 classic ones, then 2 (size 22), 2
        // (valid bits), 4, 2 (tag) and the 14-byte tail. Because that is even, no pad byte is
        // added.
        const int blockAlign = channels * bits / 8;
        // The length is passed explicitly because the tail starts with NUL bytes; built from the
        // literal alone, the string would stop at the first NUL.
        const std::string guidTail ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
        return chunk ("fmt ", le16 (0xfffe) + le16 ((juce::uint64) channels) + le32 (rate)
                                  + le32 ((juce::uint64) rate * (juce::uint64) blockAlign) + le16 ((juce::uint64) blockAlign)
                                  + le16 ((juce::uint64) bits) + le16 (22) + le16 ((juce::uint64) validBits) + le32 (3)
                                  + le16 ((juce::uint64) tag) + guidTail);
    }

    std::string riff (const std::string& chunks, const char* magic = "RIFF")
    {
        // The RIFF size counts "WAVE" plus the chunks, which is the file's length less its first 8
        // bytes.
        return std::string (magic, 4) + le32 (4 + chunks.size()) + "WAVE" + chunks;
    }

    // RF64: the real sizes live in 'ds64'; the data chunk's own size is 0xffffffff.
    std::string rf64 (const std::string& format, juce::uint64 dataSize, const std::string& data)
    {
        // The ds64 body is three 64-bit fields and a 32-bit count. Only the second field is set,
        // to `dataSize`; the rest are 0.
        const auto ds64 = chunk ("ds64", le64 (0) + le64 (dataSize) + le64 (0) + le32 (0));
        // The RIFF size and the data chunk's own size are both 0xffffffff. Since that differs from
        // the body's length, no pad byte follows the data.
        return std::string ("RF64") + le32 (0xffffffff) + "WAVE" + ds64 + format + chunkDeclaring ("data", data, 0xffffffff);
    }

    // The 80-bit extended float of an AIFF sample rate (positive or 0).
    std::string extended (double rate)
    {
        // Zero is written as ten zero bytes, because frexp gives no fraction with a top bit to put
        // in the mantissa.
        if (rate == 0.0)
            return std::string (10, '\0');
        // rate = fraction * 2^exponent, the fraction from 0.5 up to 1: the
        // mantissa holds it with its top bit set.
        int exponent = 0;
        // frexp splits the rate into fraction and exponent, with fraction in [0.5, 1). For 44100
        // the exponent is 16, so the sign/exponent field is 16 + 16382 = 0x400E. Scaling by 2^64
        // puts the fraction's top bit at bit 63 of the mantissa. The result stays below 2^64
        // because the fraction is below 1.
        const double fraction = std::frexp (rate, &exponent);
        return be16 ((juce::uint64) (exponent + 16382)) + bytesOf ((juce::uint64) std::ldexp (fraction, 64), 8, true);
    }

    std::string comm (int channels, juce::uint32 frames, int bits, double rate, const char* compression = nullptr)
    {
        // The body is 18 bytes: channels, frame count, bits and the 10-byte rate. With a
        // compression type it grows by four bytes of type and two zero bytes, an empty name plus
        // its pad, to 24.
        auto body = be16 ((juce::uint64) channels) + be32 (frames) + be16 ((juce::uint64) bits) + extended (rate);
        if (compression != nullptr)
            body += std::string (compression, 4) + std::string ("\0\0", 2); // empty name, padded
        return chunk ("COMM", body, true);
    }

    std::string ssnd (const std::string& data, std::optional<juce::uint64> declared = {})
    {
        // The two leading 32-bit zeros come before the samples. A `declared` size counts those 8
        // bytes as well as the samples.
        const auto body = be32 (0) + be32 (0) + data;
        return chunkDeclaring ("SSND", body, declared ? *declared : body.size(), true);
    }

    std::string aiff (const std::string& chunks, bool aifc = false)
    {
        // The FORM size counts the form type plus the chunks. `aifc` changes only the form type.
        return std::string ("FORM") + be32 (4 + chunks.size()) + (aifc ? "AIFC" : "AIFF") + chunks;
    }

    // 16-bit samples whose values follow their interleaved index, so any
    // frame of OUT shows where in the file it came from.
    juce::int16 patternValue (int index) { return (juce::int16) (index * 37 - 20000); }

    // Samples are interleaved, so index i is channel i % channels of frame i / channels. Stereo
    // frame f holds patternValue (2f) on the left and patternValue (2f + 1) on the right. The
    // value wraps in 16 bits: index 2000 gives 54000, stored as -11536.
    std::string pattern16 (int frames, int channels, bool bigEndian = false)
    {
        std::string s;
        for (int i = 0; i < frames * channels; ++i)
            s += bytesOf ((juce::uint16) patternValue (i), 2, bigEndian);
        return s;
    }

    //==========================================================================
    using renderprocess::RunResult;

    // Each test gets a new folder under the temp directory. Cases write files into it by bare name
    // through file() and pass bare names to the binary through run().
    class InputFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // createTempFile only picks an unused path; the folder itself is made here. If that
            // fails, ASSERT ends the test before it starts.
            dir = juce::File::createTempFile ("jitterloom-input-test");
            ASSERT_TRUE (dir.createDirectory());
        }

        void TearDown() override { dir.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

        void writeBytes (const juce::String& name, const std::string& bytes) const
        {
            // An ASSERT in this void helper returns only from the helper. The test records the
            // failure but goes on with the next line.
            ASSERT_TRUE (file (name).replaceWithData (bytes.data(), bytes.size()));
        }

        RunResult run (const std::vector<std::string>& args) const { return renderprocess::run (dir, args); }

        // Returns nullopt when testsupport::readWav cannot read OUT, so callers ASSERT on
        // has_value() before touching samples.
        static std::optional<juce::AudioBuffer<float>> readOut (const juce::File& f)
        {
            auto c = testsupport::readWav (f);
            if (! c.readable)
                return std::nullopt;
            return std::move (c.samples);
        }

        // Lists every name directly in `dir`, not recursively, sorted case-sensitively. Tests
        // compare it before and after a render to catch a temporary file left behind or an OUT
        // that vanished.
        juce::StringArray listing() const
        {
            juce::StringArray names;
            for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        juce::File dir;
    };
}

//==============================================================================
TEST_F (InputFileTest, HostileFilesRenderOnlyWhatTheyHoldOrAreRefused)
{
    // Stereo 16-bit has a block align of 4, so 2000 frames are 8000 bytes, the "8 KB" of the first
    // case.
    const auto stereo16 = fmt (1, 2, 44100, 16);
    const auto frames2000 = pattern16 (2000, 2);
    const auto oneFrame = pattern16 (1, 2);

    // A complete file, for the cut cases below.
    const auto whole = riff (stereo16 + chunk ("data", oneFrame));

    struct Case
    {
        const char* name;
        std::string bytes;
        int exitCode;
        const char* message;    // on stderr; "" for none
        // -1 means the render must leave OUT holding its earlier text.
        int frames;             // frames in OUT, or -1: OUT stays as it was
    };

    // Expected frame counts are declared data bytes / 4: 0x80000000 gives 536870912, 0xffffffff
    // gives 1073741823 (rounded down), and 2^40 gives 274877906944. For AIFF the count is COMM's
    // 0x20000000 and not SSND's size. In the bext case the file is 12 + 1408 + 24 + 12 = 1456
    // bytes, so 1436 bytes are left after bext's header. The cut cases end at byte 12 (after
    // RIFF), 30 (10 bytes into fmt's body) and 40 (4 bytes into data's header).
    const Case cases[] = {
        // Declared sizes beyond the file: the frames that are there, and a note.
        { "data declares 2 GB, file holds 8 KB", riff (stereo16 + chunkDeclaring ("data", frames2000, 0x80000000u)),
          0, "the file ends early: it holds 2000 of the 536870912 frames its header declares", 2000 },
        { "data declares 4 GB", riff (stereo16 + chunkDeclaring ("data", frames2000, 0xffffffffu)),
          0, "it holds 2000 of the 1073741823 frames", 2000 },
        { "RF64 declares 1 TiB", rf64 (stereo16, 1ull << 40, frames2000),
          0, "it holds 2000 of the 274877906944 frames", 2000 },
        { "header only, data declares 0x20000", riff (stereo16 + chunkDeclaring ("data", "", 0x20000)),
          0, "it holds 0 of the 32768 frames", 0 },
        { "AIFF sound declares 2 GB, file holds 2000 frames",
          aiff (comm (2, 0x20000000, 16, 48000) + ssnd (pattern16 (2000, 2, true), 0x80000000u)),
          0, "it holds 2000 of the 536870912 frames", 2000 },

        // Chunks other than the audio must lie within the file.
        { "bext declares 2 GB", riff (chunkDeclaring ("bext", std::string (1400, 'b'), 0x80000000u) + stereo16 + chunk ("data", oneFrame)),
          1, "the 'bext' chunk declares 2147483648 bytes but only 1436 are left in the file", -1 },
        { "LIST runs past the end", riff (stereo16 + chunkDeclaring ("LIST", "INFOISFT", 5000) + chunk ("data", oneFrame)),
          1, "the 'LIST' chunk declares 5000 bytes", -1 },
        { "AIFF COMM runs past the end", aiff (chunkDeclaring ("COMM", "", 1u << 30, true)),
          1, "the 'COMM' chunk declares 1073741824 bytes", -1 },
        { "RF64 without ds64", std::string ("RF64") + le32 (0xffffffff) + "WAVE" + stereo16 + chunkDeclaring ("data", oneFrame, 0xffffffff),
          1, "an RF64 file without a 'ds64' chunk", -1 },

        // Files cut inside their headers.
        { "cut after the RIFF header", whole.substr (0, 12), 1, "no 'fmt ' chunk before the end of the file", -1 },
        { "cut inside fmt", whole.substr (0, 30), 1, "the 'fmt ' chunk declares 16 bytes but only 10 are left", -1 },
        { "cut inside the data chunk's header", whole.substr (0, 40), 1, "no 'data' chunk before the end of the file", -1 },
        { "cut inside the RIFF header", whole.substr (0, 10), 1, "not an audio file the renderer can read", -1 },

        // A well-formed chunk of odd size, with its pad byte, before the audio.
        { "odd LIST chunk before the data", riff (stereo16 + chunk ("LIST", "INFOabc") + chunk ("data", frames2000)), 0, "", 2000 },

        // Sample formats: each refused one named.
        { "4-bit PCM", riff (fmt (1, 2, 44100, 4, 1) + chunk ("data", oneFrame)),
          1, "4-bit samples are not supported (8, 16, 24, 32-bit PCM and 32/64-bit float are)", -1 },
        { "12-bit PCM", riff (fmt (1, 2, 44100, 12, 4) + chunk ("data", oneFrame)),
          1, "12-bit samples are not supported (8, 16, 24, 32-bit PCM and 32/64-bit float are)", -1 },
        { "20-bit PCM", riff (fmt (1, 1, 44100, 20, 3) + chunk ("data", oneFrame)), 1, "20-bit samples are not supported", -1 },
        { "28-bit PCM", riff (fmt (1, 1, 44100, 28, 4) + chunk ("data", oneFrame)), 1, "28-bit samples are not supported", -1 },
        { "16-bit float", riff (fmt (3, 2, 44100, 16) + chunk ("data", oneFrame)), 1, "16-bit float samples are not supported", -1 },
        { "AIFF 12-bit", aiff (comm (2, 1, 12, 44100) + ssnd (oneFrame)), 1, "12-bit samples are not supported", -1 },
        { "ADPCM", riff (fmt (2, 2, 44100, 4, 2048) + chunk ("data", oneFrame)),
          1, "WAV format 0x0002 is not supported (the renderer reads PCM and float WAV)", -1 },
        { "AIFC ima4", aiff (comm (2, 1, 16, 44100, "ima4") + ssnd (oneFrame), true), 1, "AIFC compression 'ima4' is not supported", -1 },
        { "block size that does not fit", riff (fmt (1, 2, 44100, 16, 3) + chunk ("data", oneFrame)),
          1, "the 'fmt ' chunk's block size 3 does not match 2 channels of 16-bit samples", -1 },

        // Rates: 8 kHz to 768 kHz.
        { "100 MHz", riff (fmt (1, 2, 100000000, 16) + chunk ("data", oneFrame)),
          1, "sample rate 100000000 Hz is outside the range the renderer accepts (8000 to 768000 Hz)", -1 },
        { "AIFF 100 MHz", aiff (comm (2, 1, 16, 100000000) + ssnd (pattern16 (1, 2, true))),
          1, "sample rate 100000000 Hz is outside the range", -1 },
        { "7999 Hz", riff (fmt (1, 2, 7999, 16) + chunk ("data", oneFrame)), 1, "sample rate 7999 Hz is outside", -1 },
        { "768001 Hz", riff (fmt (1, 2, 768001, 16) + chunk ("data", oneFrame)), 1, "sample rate 768001 Hz is outside", -1 },
        { "0 Hz", riff (fmt (1, 2, 0, 16) + chunk ("data", oneFrame)), 1, "sample rate 0 Hz is outside", -1 },
        { "8 kHz", riff (fmt (1, 2, 8000, 16) + chunk ("data", frames2000)), 0, "", 2000 },
        { "768 kHz", riff (fmt (1, 2, 768000, 16) + chunk ("data", frames2000)), 0, "", 2000 },

        // Channel counts as the header has them.
        { "65535 channels", riff (fmt (1, 65535, 44100, 16, 0) + chunk ("data", oneFrame)),
          1, "has 65535 channels; Jitterloom processes mono or stereo audio", -1 },
        { "no channels", riff (fmt (1, 0, 44100, 16) + chunk ("data", oneFrame)), 1, "has 0 channels", -1 },
    };

    // Every case rewrites in.wav and puts text in OUT, so a refused render can be seen to leave
    // OUT alone. Bypass makes OUT carry the input's samples, which the pattern check below relies
    // on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeBytes ("in.wav", c.bytes);
        file ("out.wav").replaceWithText ("an earlier render");
        const auto before = listing();

        const auto r = run ({ "in.wav", "out.wav", "--bypass", "--block", "512" });
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ (r.out, "");
        // An empty message means stderr must be empty. Otherwise stderr must be one line, starting
        // with the program and input name and containing the message.
        if (*c.message == 0)
        {
            EXPECT_EQ (r.err, "");
        }
        else
        {
            EXPECT_TRUE (r.err.startsWith ("jitterloom-render: in.wav: ")) << r.err;
            EXPECT_TRUE (r.err.contains (c.message)) << r.err;
            // trimEnd drops the final newline, so a one-line message counts as 1 line and not 2.
            EXPECT_EQ (juce::StringArray::fromLines (r.err.trimEnd()).size(), 1) << r.err;
        }

        // Nothing is kept in memory for what the headers declare.
        EXPECT_GT (r.peakKiB, 0) << "no memory figure for the child";
        // The limit is 64 MiB for the child. The declared sizes, up to 1 TiB, would exceed it many
        // times over if the binary allocated them.
        EXPECT_LT (r.peakKiB, 64 * 1024) << "peak memory";
        EXPECT_EQ (listing(), before) << "a temporary file was left behind, or OUT vanished";

        if (c.frames < 0)
        {
            EXPECT_EQ (file ("out.wav").loadFileAsString(), "an earlier render");
            continue;
        }

        // Bypassed, OUT holds exactly the frames the file has, in order.
        const auto out = readOut (file ("out.wav"));
        ASSERT_TRUE (out.has_value());
        ASSERT_EQ (out->getNumChannels(), 2);
        ASSERT_EQ (out->getNumSamples(), c.frames);
        // Mismatches are counted rather than checked one by one, so a bad render fails once
        // instead of up to 4000 times. Each value is exact in float: frame 0's left sample is
        // -20000 / 32768.
        int wrong = 0;
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                wrong += out->getSample (ch, i) == (float) patternValue (2 * i + ch) / 32768.0f ? 0 : 1;
        EXPECT_EQ (wrong, 0);
    }
}

//==============================================================================
// Every sample format the renderer accepts, decoded to the floats its integers
// or floats stand for: integers scale by 2^-(bits-1) (8-bit WAV is unsigned
// around 128, 8-bit AIFF signed), floats pass as they are.
TEST_F (InputFileTest, EveryAcceptedFormatDecodesToItsKnownValues)
{
    enum Container { wav, extensible, aiffFile, aifcFile };

    struct Case
    {
        const char* name;
        Container container;
        int tag;                 // WAV format tag (1 PCM, 3 float)
        int bits;
        const char* compression; // AIFC only
        bool bigEndian;
        // Only the low bits / 8 bytes of each value are written.
        std::vector<juce::uint64> stored;  // the stored sample bits, one per sample
        std::vector<float> expected;
    };

    // Examples: unsigned 8-bit WAV 0x40 is (64 - 128) / 128 = -0.5, while signed 8-bit AIFF 0xc0
    // is -64 / 128, the same -0.5. 0xfffff0 is -16 in 24 bits, giving -16 / 2^23. 32-bit 0x100 is
    // 256 / 2^31 = 1 / 8388608. sowt is the one AIFC case stored little-endian.
    const Case cases[] = {
        { "WAV 8-bit", wav, 1, 8, nullptr, false, { 0x00, 0x80, 0xff, 0x40, 0x81 },
          { -1.0f, 0.0f, 127.0f / 128.0f, -0.5f, 1.0f / 128.0f } },
        { "WAV 16-bit", wav, 1, 16, nullptr, false, { 0x8000, 0xffff, 0x0000, 0x4000, 0x7fff },
          { -1.0f, -1.0f / 32768.0f, 0.0f, 0.5f, 32767.0f / 32768.0f } },
        { "WAV 24-bit", wav, 1, 24, nullptr, false, { 0x800000, 0xffffff, 0x000001, 0xc00000, 0x7fffff },
          { -1.0f, -1.0f / 8388608.0f, 1.0f / 8388608.0f, -0.5f, 8388607.0f / 8388608.0f } },
        { "WAV 32-bit", wav, 1, 32, nullptr, false, { 0x80000000, 0xffffffff, 0x40000000, 0x00000100, 0x7fffffff },
          { -1.0f, -1.0f / 2147483648.0f, 0.5f, 1.0f / 8388608.0f, 1.0f } },
        { "WAV 32-bit float", wav, 3, 32, nullptr, false, { 0x3e800000, 0xbfc00000, 0x00000000, 0x3a83126f, 0x80000000 },
          { 0.25f, -1.5f, 0.0f, 0.001f, -0.0f } },
        { "WAV 64-bit float", wav, 3, 64, nullptr, false,
          { 0x3fe0000000000000, 0xbfc0000000000000, 0x3fd5555555555555, 0x4000000000000000, 0x0 },
          { 0.5f, -0.125f, (float) (1.0 / 3.0), 2.0f, 0.0f } },
        { "extensible 24-bit holding 20", extensible, 1, 24, nullptr, false, { 0x800000, 0xfffff0, 0x000010, 0x400000, 0x7ffff0 },
          { -1.0f, -16.0f / 8388608.0f, 16.0f / 8388608.0f, 0.5f, 8388592.0f / 8388608.0f } },
        { "extensible 32-bit float", extensible, 3, 32, nullptr, false, { 0x3e800000, 0xbf800000, 0x3f000000, 0x0, 0x40000000 },
          { 0.25f, -1.0f, 0.5f, 0.0f, 2.0f } },
        { "AIFF 8-bit", aiffFile, 0, 8, nullptr, true, { 0x80, 0x00, 0x7f, 0xc0, 0x01 },
          { -1.0f, 0.0f, 127.0f / 128.0f, -0.5f, 1.0f / 128.0f } },
        { "AIFF 16-bit", aiffFile, 0, 16, nullptr, true, { 0x8000, 0xffff, 0x0000, 0x4000, 0x7fff },
          { -1.0f, -1.0f / 32768.0f, 0.0f, 0.5f, 32767.0f / 32768.0f } },
        { "AIFF 24-bit", aiffFile, 0, 24, nullptr, true, { 0x800000, 0xffffff, 0x000001, 0xc00000, 0x7fffff },
          { -1.0f, -1.0f / 8388608.0f, 1.0f / 8388608.0f, -0.5f, 8388607.0f / 8388608.0f } },
        { "AIFF 32-bit", aiffFile, 0, 32, nullptr, true, { 0x80000000, 0xffffffff, 0x40000000, 0x00000100, 0x7fffffff },
          { -1.0f, -1.0f / 2147483648.0f, 0.5f, 1.0f / 8388608.0f, 1.0f } },
        { "AIFC sowt 16-bit", aifcFile, 0, 16, "sowt", false, { 0x8000, 0xffff, 0x0000, 0x4000, 0x7fff },
          { -1.0f, -1.0f / 32768.0f, 0.0f, 0.5f, 32767.0f / 32768.0f } },
        { "AIFC fl32", aifcFile, 0, 32, "fl32", true, { 0x3e800000, 0xbfc00000, 0x00000000, 0x3a83126f, 0x80000000 },
          { 0.25f, -1.5f, 0.0f, 0.001f, -0.0f } },
        { "AIFC fl64", aifcFile, 0, 64, "fl64", true,
          { 0x3fe0000000000000, 0xbfc0000000000000, 0x3fd5555555555555, 0x4000000000000000, 0x0 },
          { 0.5f, -0.125f, (float) (1.0 / 3.0), 2.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Guards the case table: with fewer expected values than stored ones, the checks below
        // would read past `expected`.
        ASSERT_EQ (c.stored.size(), c.expected.size());
        const int frames = (int) c.stored.size();

        // Stereo: the left channel has the values in order, the right reversed.
        std::string data;
        // The right channel is reversed, so a swap of channels shows. With 5 frames, frame 0's
        // right sample is stored[4].
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                data += bytesOf (c.stored[(size_t) (ch == 0 ? i : frames - 1 - i)], c.bits / 8, c.bigEndian);

        std::string bytes;
        switch (c.container)
        {
            case wav:        bytes = riff (fmt (c.tag, 2, 48000, c.bits) + chunk ("data", data)); break;
            // 24-bit containers declare 20 valid bits and other sizes declare all their bits. The
            // expected values still scale by 2^23, the container's range.
            case extensible: bytes = riff (extensibleFmt (c.tag, 2, 48000, c.bits, c.bits == 24 ? 20 : c.bits)
                                           + chunk ("data", data)); break;
            // The COMM frame count matches the samples the data holds.
            case aiffFile:   bytes = aiff (comm (2, (juce::uint32) frames, c.bits, 48000) + ssnd (data)); break;
            case aifcFile:   bytes = aiff (comm (2, (juce::uint32) frames, c.bits, 48000, c.compression) + ssnd (data), true); break;
        }
        writeBytes ("in.audio", bytes);

        // Blocks of 2 frames, so the values cross block boundaries.
        const auto r = run ({ "in.audio", "out.wav", "--bypass", "--block", "2" });
        ASSERT_EQ (r.exitCode, 0) << r.err;
        EXPECT_EQ (r.err, "");

        const auto out = readOut (file ("out.wav"));
        ASSERT_TRUE (out.has_value());
        ASSERT_EQ (out->getNumChannels(), 2);
        ASSERT_EQ (out->getNumSamples(), frames);
        for (int i = 0; i < frames; ++i)
        {
            // Float comparisons are exact. The signbit check catches -0.0 turning into 0.0, which
            // == cannot tell apart; the float cases store -0.0 last.
            EXPECT_EQ (out->getSample (0, i), c.expected[(size_t) i]) << "left " << i;
            EXPECT_EQ (out->getSample (1, i), c.expected[(size_t) (frames - 1 - i)]) << "right " << i;
            EXPECT_EQ (std::signbit (out->getSample (0, i)), std::signbit (c.expected[(size_t) i])) << "left " << i;
        }
    }
}

//==============================================================================
// A WAV header holds a whole number of Hz. An AIFF rate that is not one is
// rounded to the nearest once: the plug-in runs at that rate, every field of
// OUT's format chunk comes from it, and a note says so.
TEST_F (InputFileTest, AFractionalRateIsRenderedAndWrittenAsTheNearestWholeOne)
{
    struct Case
    {
        double rate;
        juce::uint32 written;
        const char* note;  // "" for none
    };
    // Each fractional rate becomes its nearest integer: 8000.75 gives 8001, 47999.25 gives 47999
    // and 767999.6 gives 768000, still inside the accepted range. A whole rate gives no note.
    const Case cases[] = {
        { 8000.75, 8001, "the rate 8000.75 Hz is rendered and written as 8001 Hz" },
        { 44099.5, 44100, "the rate 44099.5 Hz is rendered and written as 44100 Hz" },
        { 47999.25, 47999, "the rate 47999.25 Hz is rendered and written as 47999 Hz" },
        { 767999.6, 768000, "the rate 767999.6 Hz is rendered and written as 768000 Hz" },
        { 44100.0, 44100, "" },
    };

    // The format chunk's rate, bytes per second and block align.
    const auto formatOf = [] (const juce::File& f)
    {
        // Walks chunks from offset 12, past the RIFF header, stepping 8 plus each chunk's size.
        // Within fmt, the rate sits at +12, bytes per second at +16 and block align at +20. The
        // bound pos + 24 keeps those reads inside the file. With no fmt chunk the fields stay 0,
        // which fails the checks.
        juce::MemoryBlock m;
        f.loadFileAsData (m);
        const auto* p = static_cast<const char*> (m.getData());
        std::array<juce::uint32, 3> fields {};
        for (size_t pos = 12; pos + 24 <= m.getSize(); pos += 8 + juce::ByteOrder::littleEndianInt (p + pos + 4))
            if (std::memcmp (p + pos, "fmt ", 4) == 0)
            {
                fields = { juce::ByteOrder::littleEndianInt (p + pos + 12), juce::ByteOrder::littleEndianInt (p + pos + 16),
                           juce::ByteOrder::littleEndianShort (p + pos + 20) };
                break;
            }
        return fields;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate, 2));
        // Both inputs share the same SSND bytes and differ only in COMM's rate. Byte-equal outputs
        // therefore show that the fractional rate renders exactly as the rounded one.
        const auto audio = ssnd (pattern16 (3000, 2, true));
        writeBytes ("in.aif", aiff (comm (2, 3000, 16, c.rate) + audio));
        writeBytes ("whole.aif", aiff (comm (2, 3000, 16, (double) c.written) + audio));

        // With the filter in use, whose design depends on the rate.
        const std::vector<std::string> settings { "--set", "filterMix=-60", "--set", "filterFreq=2 kHz" };
        auto args = std::vector<std::string> { "in.aif", "out.wav" };
        args.insert (args.end(), settings.begin(), settings.end());
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        // A whole rate must leave stderr empty. Otherwise the note is prefixed with the program
        // and input name and ends with a newline.
        EXPECT_EQ (r.err, *c.note == 0 ? juce::String() : "jitterloom-render: in.aif: " + juce::String (c.note) + "\n");

        const auto format = formatOf (file ("out.wav"));
        EXPECT_EQ (format[0], c.written) << "rate";
        // Block align 8 for two channels means OUT stores 4 bytes per sample, unlike the 16-bit
        // input. So bytes per second is the rate times 8.
        EXPECT_EQ (format[1], c.written * 8) << "bytes per second";
        EXPECT_EQ (format[2], 8u) << "block align";

        // Just what the same audio at the whole rate renders to.
        args = { "whole.aif", "whole.wav" };
        args.insert (args.end(), settings.begin(), settings.end());
        const auto whole = run (args);
        EXPECT_EQ (whole.exitCode, 0) << whole.err;
        EXPECT_EQ (whole.err, "");
        juce::MemoryBlock a, b;
        ASSERT_TRUE (file ("out.wav").loadFileAsData (a));
        ASSERT_TRUE (file ("whole.wav").loadFileAsData (b));
        // MemoryBlock's == compares size and every byte.
        EXPECT_TRUE (a == b) << "OUT differs from the render at " << c.written << " Hz";
    }
}
