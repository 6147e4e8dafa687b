// AIFF and AIFC headers, big-endian throughout. As with WAV, the chunk list
// is walked within the file's real size and only the sound data may be cut
// short by the end of the file.
#include "InputLayout.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace jitterloom::render
{
    namespace
    {
        juce::uint32 be32 (const char* p) { return juce::ByteOrder::bigEndianInt (p); }
        juce::uint16 be16 (const char* p) { return juce::ByteOrder::bigEndianShort (p); }

        bool is (const char* id, const char* text) { return std::memcmp (id, text, 4) == 0; }

        // The 80-bit extended float AIFF gives its sample rate in.
        double extendedToDouble (const char* p)
        {
            const int exponent = ((p[0] & 0x7f) << 8) | (juce::uint8) p[1];
            juce::uint64 mantissa = 0;
            for (int i = 2; i < 10; ++i)
                mantissa = (mantissa << 8) | (juce::uint8) p[i];

            if (exponent == 0x7fff)
                return std::numeric_limits<double>::quiet_NaN();
            const double magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
            return (p[0] & 0x80) != 0 ? -magnitude : magnitude;
        }

        // AIFC compression types the renderer decodes: big- or little-endian
        // integers and big-endian floats.
        void applyCompression (const char* type, SampleFormat& f)
        {
            if (is (type, "NONE") || is (type, "twos"))
                return;
            if (is (type, "sowt"))
            {
                f.bigEndian = false;
                return;
            }
            if (is (type, "fl32") || is (type, "FL32") || is (type, "fl64") || is (type, "FL64"))
            {
                f.isFloat = true;
                // The sample size field of float files is not always set.
                f.bits = type[2] == '3' ? 32 : 64;
                return;
            }
            throw InputProblem { "AIFC compression " + chunkIdText (type)
                                 + " is not supported (the renderer reads uncompressed and float AIFF)" };
        }
    }

    std::optional<InputLayout> readAiffLayout (juce::InputStream& in)
    {
        const auto fileSize = in.getTotalLength();
        char head[12];
        if (! in.setPosition (0) || in.read (head, 12) != 12 || ! is (head, "FORM"))
            return std::nullopt;

        const bool aifc = is (head + 8, "AIFC");
        if (! aifc && ! is (head + 8, "AIFF"))
            return std::nullopt;

        // As with WAV, the form's own size is not used.
        InputLayout layout;
        layout.format.bigEndian = true;
        bool haveCommon = false, haveSound = false;
        juce::int64 soundBytes = 0, availableBytes = 0, declaredFrames = 0;

        juce::int64 pos = 12;
        while (pos + 8 <= fileSize && ! (haveCommon && haveSound))
        {
            char chunk[8];
            if (! in.setPosition (pos) || in.read (chunk, 8) != 8)
                break;

            const auto body = pos + 8;
            const auto left = fileSize - body;
            const juce::int64 size = be32 (chunk + 4);

            if (is (chunk, "SSND"))
            {
                char offsets[8];
                if (left < 8 || size < 8 || in.read (offsets, 8) != 8)
                    throw InputProblem { "the 'SSND' chunk ends before its sample data" };
                const juce::int64 skip = be32 (offsets);
                if (! haveSound)
                {
                    haveSound = true;
                    layout.dataOffset = body + 8 + skip;
                    soundBytes = juce::jmax ((juce::int64) 0, size - 8 - skip);
                    availableBytes = juce::jmax ((juce::int64) 0, juce::jmin (soundBytes, fileSize - layout.dataOffset));
                }
                if (size > left)
                    break; // the sound data runs to the end of the file
            }
            else
            {
                if (size > left)
                    throw InputProblem { "the " + chunkIdText (chunk) + " chunk declares " + juce::String (size)
                                         + " bytes but only " + juce::String (left) + " are left in the file" };

                if (is (chunk, "COMM") && ! haveCommon)
                {
                    char c[22] = {};
                    const int needed = aifc ? 22 : 18;
                    if (size < needed || in.read (c, needed) != needed)
                        throw InputProblem { "the 'COMM' chunk is too short (" + juce::String (size) + " bytes)" };

                    layout.channels = be16 (c);
                    declaredFrames = be32 (c + 2);
                    layout.format.bits = be16 (c + 6);
                    layout.sampleRate = extendedToDouble (c + 8);
                    if (aifc)
                        applyCompression (c + 18, layout.format);
                    haveCommon = true;
                }
            }

            pos = body + size + (size & 1);
        }

        if (! haveCommon)
            throw InputProblem { "no 'COMM' chunk before the end of the file" };
        if (! haveSound)
            throw InputProblem { "no 'SSND' chunk before the end of the file" };

        // The frame count in 'COMM' is the declared length; the sound chunk may
        // hold less.
        completeLayout (layout, declaredFrames * layout.bytesPerFrame(), availableBytes);
        return layout;
    }
}
