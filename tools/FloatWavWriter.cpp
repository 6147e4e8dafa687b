#include "FloatWavWriter.h"

#include <cstring>

namespace jitterloom::render
{
    namespace
    {
        // Sizes in the header are four bytes; the framework keeps their low bits.
        void putInt (juce::MemoryOutputStream& out, juce::uint64 value)
        {
            out.writeInt ((int) (juce::uint32) value);
        }

        void putId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }
    }

    juce::MemoryBlock FloatWavWriter::header (double rate, int channelCount, juce::uint64 bytes)
    {
        const int bytesPerFrame = channelCount * 4;
        const bool rf64 = bytes >= 0x100000000ULL;
        // 'WAVE', a 40-byte format chunk's worth, the data chunk's header and
        // the audio, and the ds64 chunk (or the JUNK that keeps its place).
        const juce::uint64 riffSize = 4 + 8 + 40 + 8 + bytes + 8 + 28;

        juce::MemoryOutputStream out;

        if (rf64)
        {
            putId (out, "RF64");
            out.writeInt (-1);
            putId (out, "WAVE");
            putId (out, "ds64");
            out.writeInt (28);
            out.writeInt64 ((juce::int64) riffSize);
            out.writeInt64 ((juce::int64) bytes);
            out.writeRepeatedByte (0, 12);

            // RF64 always takes the extensible format chunk.
            putId (out, "fmt ");
            out.writeInt (40);
            out.writeShort ((short) (juce::uint16) 0xfffe);
        }
        else
        {
            putId (out, "RIFF");
            putInt (out, riffSize);
            putId (out, "WAVE");
            putId (out, "JUNK");
            out.writeInt (28 + 24);
            out.writeRepeatedByte (0, 28 + 24);

            putId (out, "fmt ");
            out.writeInt (16);
            out.writeShort (3); // IEEE float
        }

        out.writeShort ((short) channelCount);
        out.writeInt ((int) rate);
        out.writeInt ((int) ((double) bytesPerFrame * rate));
        out.writeShort ((short) bytesPerFrame);
        out.writeShort (32);

        if (rf64)
        {
            out.writeShort (22);
            out.writeShort (32);
            out.writeInt (0); // no channel mask for mono and stereo
            // The IEEE float sub-format.
            const unsigned char subFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            out.write (subFormat, sizeof (subFormat));
        }

        putId (out, "data");
        if (rf64)
            out.writeInt (-1);
        else
            putInt (out, bytes);

        return out.getMemoryBlock();
    }

    FloatWavWriter::FloatWavWriter (std::unique_ptr<juce::FileOutputStream> s, double rate, int channelCount)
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
        if (! stream->setPosition (0) || ! stream->write (h.getData(), h.getSize()) || ! stream->setPosition (end))
            return false;
        return stream->getStatus().wasOk();
    }
}
