#include "FloatWavWriter.h"

#include <cstring>

namespace jitterloom::render
{
    namespace
    {
        void putU32 (juce::MemoryOutputStream& out, juce::uint64 value)
        {
            jassert (value <= 0xffffffffULL);
            out.writeInt ((int) (juce::uint32) value);
        }

        void putId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }

        // What a 32-bit size or count holds in RF64, where 'ds64' has the value.
        constexpr juce::uint64 inDs64 = 0xffffffffULL;

        // 'ds64' holds the RIFF size, the data size, the frame count and an
        // empty table's length.
        constexpr int ds64Size = 8 + 8 + 8 + 4;
        // The extensible format chunk's 40 bytes against the plain one's 18.
        constexpr int extensionBytes = 40 - 18;
    }

    juce::MemoryBlock FloatWavWriter::header (int rate, int channelCount, juce::uint64 bytes)
    {
        const int bytesPerFrame = channelCount * 4;
        const auto frames = bytes / (juce::uint64) bytesPerFrame;
        // Everything after the RIFF size field. It is the largest 32-bit
        // field (the data size and the frame count are smaller), so it
        // decides the form.
        const juce::uint64 riffSize = (juce::uint64) headerSize - 8 + bytes;
        const bool rf64 = riffSize > 0xffffffffULL;

        juce::MemoryOutputStream out;

        if (rf64)
        {
            putId (out, "RF64");
            putU32 (out, inDs64);
            putId (out, "WAVE");
            putId (out, "ds64");
            putU32 (out, ds64Size);
            out.writeInt64 ((juce::int64) riffSize);
            out.writeInt64 ((juce::int64) bytes);
            out.writeInt64 ((juce::int64) frames);
            putU32 (out, 0);

            // RF64 takes the extensible format chunk, as the framework and libsndfile write it.
            putId (out, "fmt ");
            putU32 (out, 40);
            out.writeShort ((short) (juce::uint16) 0xfffe);
        }
        else
        {
            putId (out, "RIFF");
            putU32 (out, riffSize);
            putId (out, "WAVE");
            // Keeps the place of 'ds64' and of the extensible format's extra bytes.
            putId (out, "JUNK");
            putU32 (out, ds64Size + extensionBytes);
            out.writeRepeatedByte (0, ds64Size + extensionBytes);

            putId (out, "fmt ");
            putU32 (out, 18);
            out.writeShort (3); // IEEE float
        }

        out.writeShort ((short) channelCount);
        putU32 (out, (juce::uint64) rate);
        putU32 (out, (juce::uint64) rate * (juce::uint64) bytesPerFrame);
        out.writeShort ((short) bytesPerFrame);
        out.writeShort (32);

        if (rf64)
        {
            out.writeShort (22);
            out.writeShort (32);
            // The speakers: front centre for mono, front left and right for
            // stereo (libsndfile takes a zero mask for a fault).
            out.writeInt (channelCount == 1 ? 0x4 : 0x3);
            // The IEEE float sub-format.
            const unsigned char subFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            out.write (subFormat, sizeof (subFormat));
        }
        else
        {
            out.writeShort (0); // no extension
        }

        // A format other than PCM gives its frame count here.
        putId (out, "fact");
        putU32 (out, 4);
        putU32 (out, rf64 ? inDs64 : frames);

        putId (out, "data");
        putU32 (out, rf64 ? inDs64 : bytes);

        jassert (out.getDataSize() == (size_t) headerSize);
        return out.getMemoryBlock();
    }

    FloatWavWriter::FloatWavWriter (std::unique_ptr<juce::OutputStream> s, int rate, int channelCount)
        : stream (std::move (s)), sampleRate (rate), channels (channelCount)
    {
        const auto h = header (sampleRate, channels, 0);
        stream->write (h.getData(), h.getSize());
    }

    bool FloatWavWriter::write (const juce::AudioBuffer<float>& block, int frames)
    {
        const size_t count = (size_t) frames * (size_t) channels;
        if (interleaved.size() < count)
            interleaved.resize (count);

        float* out = interleaved.data();
        if (channels == 2)
        {
            const float* left = block.getReadPointer (0);
            const float* right = block.getReadPointer (1);
            for (int i = 0; i < frames; ++i)
            {
                out[2 * i] = left[i];
                out[2 * i + 1] = right[i];
            }
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                const float* in = block.getReadPointer (c);
                for (int i = 0; i < frames; ++i)
                    out[(size_t) i * (size_t) channels + (size_t) c] = in[i];
            }
        }

        // WAV stores little-endian samples.
       #if JUCE_BIG_ENDIAN
        for (size_t i = 0; i < count; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, out + i, 4);
            bits = juce::ByteOrder::swap (bits);
            std::memcpy (out + i, &bits, 4);
        }
       #endif

        const size_t bytes = count * sizeof (float);
        if (! stream->write (out, bytes))
            return false;
        dataBytes += bytes;
        return true;
    }

    bool FloatWavWriter::finish()
    {
        const auto end = stream->getPosition();
        const auto h = header (sampleRate, channels, dataBytes);
        // Moving back to the end writes out what is buffered, the header included.
        return stream->setPosition (0) && stream->write (h.getData(), h.getSize()) && stream->setPosition (end);
    }
}
