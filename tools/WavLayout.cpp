// RIFF and RF64 (BW64) WAV headers. The chunk list is walked within the
// file's real size: a chunk that claims more than the file holds is refused,
// except the data chunk, whose missing end only shortens the audio.
#include "InputLayout.h"

#include <cstring>

namespace jitterloom::render
{
    namespace
    {
        // WAV fields are little-endian whatever the host's byte order.
        juce::uint32 le32 (const char* p) { return juce::ByteOrder::littleEndianInt (p); }
        juce::uint16 le16 (const char* p) { return juce::ByteOrder::littleEndianShort (p); }
        juce::uint64 le64 (const char* p) { return juce::ByteOrder::littleEndianInt64 (p); }

        // Chunk and form ids are four bytes with no terminator, so exactly four are compared.
        bool is (const char* id, const char* text) { return std::memcmp (id, text, 4) == 0; }

        // The tail of every standard WAVE_FORMAT_EXTENSIBLE sub-format GUID.
        const unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

        // `f` holds the first min(size, 40) bytes of the chunk, zero-filled past that. The
        // function returns the declared block alignment so the caller can check it against the
        // channels and bits once the layout is complete.
        int readFormat (const char* f, juce::int64 size, InputLayout& layout)
        {
            if (size < 16)
                throw InputProblem { "the 'fmt ' chunk is too short (" + juce::String (size) + " bytes)" };

            auto tag = le16 (f);
            const int blockAlign = le16 (f + 12);
            int bits = le16 (f + 14);

            // In WAVE_FORMAT_EXTENSIBLE the real format tag is the first two bytes of the
            // sub-format GUID at offset 24. The remaining 14 bytes must match the standard tail.
            if (tag == 0xfffe)
            {
                if (size < 40)
                    throw InputProblem { "the extensible 'fmt ' chunk is too short (" + juce::String (size) + " bytes)" };
                if (std::memcmp (f + 26, guidTail, sizeof (guidTail)) != 0)
                    throw InputProblem { "the WAV sub-format is not one the renderer reads (PCM or float)" };
                tag = le16 (f + 24);
            }

            if (tag != 1 && tag != 3)
                throw InputProblem { "WAV format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
                                     + " is not supported (the renderer reads PCM and float WAV)" };

            layout.channels = le16 (f + 2);
            layout.sampleRate = le32 (f + 4);
            layout.format.bits = bits;
            layout.format.isFloat = tag == 3;
            // 8-bit WAV PCM is stored unsigned and wider PCM is signed.
            layout.format.unsignedBytes = bits == 8;
            return blockAlign;

        }
    }

    // Returns nullopt when the stream is not a RIFF/RF64/BW64 WAVE at all, and throws InputProblem
    // when it is one but cannot be read.
    std::optional<InputLayout> readWavLayout (juce::InputStream& in)
    {
        const auto fileSize = in.getTotalLength();
        char head[12];
        if (! in.setPosition (0) || in.read (head, 12) != 12 || ! is (head + 8, "WAVE"))
            return std::nullopt;

        const bool rf64 = is (head, "RF64") || is (head, "BW64");
        if (! rf64 && ! is (head, "RIFF"))
            return std::nullopt;

        // The form's own size is not used: recorders that stop early leave it
        // wrong, and the walk ends at the file's real end or once the format
        // and the data are found.
        InputLayout layout;
        bool haveFormat = false, haveData = false, haveSizes = false;
        juce::int64 declaredBytes = 0, availableBytes = 0;
        juce::uint64 rf64DataSize = 0;
        int blockAlign = 0;

        juce::int64 pos = 12;
        // Only a chunk whose whole 8-byte header fits in the file is looked at.
        while (pos + 8 <= fileSize && ! (haveFormat && haveData))
        {
            char chunk[8];
            if (! in.setPosition (pos) || in.read (chunk, 8) != 8)
                break;

            const auto body = pos + 8;
            const auto left = fileSize - body;
            juce::uint64 size = le32 (chunk + 4);

            // In RF64 a 32-bit data size of 0xFFFFFFFF defers to the 64-bit size in 'ds64', so
            // that chunk must come earlier in the file.
            if (rf64 && is (chunk, "data") && size == 0xffffffffu)
            {
                if (! haveSizes)
                    throw InputProblem { "an RF64 file without a 'ds64' chunk before its data" };
                size = rf64DataSize;
            }

            if (is (chunk, "data"))
            {
                if (! haveData)
                {
                    haveData = true;
                    layout.dataOffset = body;
                    // Sizes past 2^62 are as absurd as 2^62, and keep the sums below in range.
                    declaredBytes = (juce::int64) juce::jmin (size, (juce::uint64) 1 << 62);
                    // The audio actually present: a data chunk that claims more than remains is
                    // cut to the file's end.
                    availableBytes = juce::jmin (declaredBytes, left);
                }
                if (size > (juce::uint64) left)
                    break; // the data runs to the end of the file
            }
            else
            {
                if (size > (juce::uint64) left)
                    throw InputProblem { "the " + chunkIdText (chunk) + " chunk declares "
                                         + juce::String ((juce::int64) juce::jmin (size, (juce::uint64) 1 << 62))
                                         + " bytes but only " + juce::String (left) + " are left in the file" };

                // Only the first 'fmt ' chunk counts; later ones are skipped like any other chunk.
                if (is (chunk, "fmt ") && ! haveFormat)
                {
                    char f[40] = {};
                    // At most 40 bytes are read, which is enough for the extensible fields. The
                    // rest of a longer chunk is skipped by the position step below.
                    const int n = (int) juce::jmin ((juce::uint64) sizeof (f), size);
                    if (in.read (f, n) != n)
                        throw InputProblem { "the 'fmt ' chunk could not be read" };
                    blockAlign = readFormat (f, (juce::int64) size, layout);
                    haveFormat = true;
                }
                else if (rf64 && is (chunk, "ds64") && ! haveSizes)
                {
                    char d[24];
                    if (size < 24 || in.read (d, 24) != 24)
                        throw InputProblem { "the 'ds64' chunk is too short (" + juce::String ((juce::int64) size) + " bytes)" };
                    // The data size sits at offset 8 of 'ds64', after the 64-bit form size.
                    rf64DataSize = le64 (d + 8);
                    haveSizes = true;
                }
            }

            // Odd-sized chunks carry one pad byte. A 3-byte chunk at 12 puts the next at 12 + 8 +
            // 3 + 1 = 24, and a 16-byte one puts it at 36.
            pos = body + (juce::int64) size + (juce::int64) (size & 1);
        }

        if (! haveFormat)
            throw InputProblem { "no 'fmt ' chunk before the end of the file" };
        if (! haveData)
            throw InputProblem { "no 'data' chunk before the end of the file" };

        completeLayout (layout, declaredBytes, availableBytes);
        // For example, 2 channels of 16-bit samples need a block alignment of 4, so a header
        // saying anything else is refused.
        if (blockAlign != layout.bytesPerFrame())
            throw InputProblem { "the 'fmt ' chunk's block size " + juce::String (blockAlign) + " does not match "
                                 + juce::String (layout.channels) + " channels of " + juce::String (layout.format.bits)
                                 + "-bit samples" };
        return layout;
    }
}
