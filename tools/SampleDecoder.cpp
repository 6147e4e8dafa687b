/*
 * Converts interleaved stored samples into one float array per channel. decodeSamples chooses the
 * conversion once per call from the format. 32-bit floats in the machine's byte order are copied
 * bit for bit, with a separate loop for stereo. Other floats go through readFloat. Integers go
 * through readInteger and are then scaled. decodeEach walks frame by frame and channel by channel,
 * advancing the source by the sample width after each sample.
 */
#include "SampleDecoder.h"

#include <cmath>
#include <cstring>

namespace jitterloom::render
{
    namespace
    {
        // The stored integer of `bytes` bytes, sign-extended.
        inline juce::int32 readInteger (const unsigned char* p, int bytes, bool bigEndian, bool unsignedBytes) noexcept
        {
            // 8-bit samples may be stored unsigned around 128: unsigned 0x00 gives -128 and 0xFF
            // gives 127, while signed bytes are taken as they are.
            if (bytes == 1)
                return unsignedBytes ? (juce::int32) p[0] - 128 : (juce::int32) (juce::int8) p[0];

            juce::uint32 v = 0;
            // Byte i of the loop lands in the most significant free position, so the sample is
            // assembled from its most significant byte down, whatever the stored order.
            for (int i = 0; i < bytes; ++i)
                v |= (juce::uint32) p[bigEndian ? i : bytes - 1 - i] << (8 * (bytes - 1 - i));
            // Moves the sign bit to the top and back to sign-extend.
            const int unused = 32 - 8 * bytes;
            // For 24 bits, unused is 8: 0xFFFFFF shifts up to 0xFFFFFF00 and back down to -1.
            return (juce::int32) (v << unused) >> unused;
        }

        inline float readFloat (const unsigned char* p, int bytes, bool bigEndian) noexcept
        {
            unsigned char b[8];
            // The bytes are reordered so the least significant comes first before they are
            // reinterpreted.
            for (int i = 0; i < bytes; ++i)
                b[i] = p[bigEndian ? bytes - 1 - i : i];

            // 32-bit samples are copied bit for bit.
            if (bytes == 4)
            {
                float f;
                std::memcpy (&f, b, 4);
                return f;
            }
            // Any width other than 4 bytes is read as an 8-byte double and rounded to float.
            double d;
            std::memcpy (&d, b, 8);
            return (float) d;
        }
    }

    namespace
    {
       #if JUCE_BIG_ENDIAN
        constexpr bool machineIsBigEndian = true;
       #else
        constexpr bool machineIsBigEndian = false;
       #endif

        // The format is chosen once per block, not once per sample.
        template <typename ReadOne>
        void decodeEach (const unsigned char* p, int bytes, int channels, int frames, float* const* destination, ReadOne read)
        {
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c, p += bytes)
                    destination[c][i] = read (p);
        }
    }

    void decodeSamples (const char* source, const SampleFormat& format, int channels, int frames, float* const* destination)
    {
        // A 24-bit format gives 3 bytes per sample.
        const int bytes = format.bits / 8;
        const auto* p = reinterpret_cast<const unsigned char*> (source);
        const bool bigEndian = format.bigEndian;

        if (format.isFloat)
        {
            // Most renders read float files stored in the machine's own order: a plain copy.
            if (bytes == 4 && bigEndian == machineIsBigEndian && channels == 2)
            {
                // Stereo, the common case, as two plain strided copies.
                float left, right;
                // Each stereo frame spans 8 bytes, with the left sample at p and the right at p +
                // 4.
                for (int i = 0; i < frames; ++i, p += 8)
                {
                    std::memcpy (&left, p, 4);
                    std::memcpy (&right, p + 4, 4);
                    destination[0][i] = left;
                    destination[1][i] = right;
                }
            }
            else if (bytes == 4 && bigEndian == machineIsBigEndian)
                decodeEach (p, 4, channels, frames, destination, [] (const unsigned char* q)
                            {
                                float f;
                                std::memcpy (&f, q, 4);
                                return f;
                            });
            else
                decodeEach (p, bytes, channels, frames, destination,
                            [bytes, bigEndian] (const unsigned char* q) { return readFloat (q, bytes, bigEndian); });
            return;
        }

        // For 16 bits the scale is 2^-15, so 32767 becomes about 0.99997 and -32768 becomes
        // exactly -1.
        const double scale = std::ldexp (1.0, -(format.bits - 1));
        const bool unsignedBytes = format.unsignedBytes;
        decodeEach (p, bytes, channels, frames, destination, [=] (const unsigned char* q)
                    { return (float) (scale * readInteger (q, bytes, bigEndian, unsignedBytes)); });
    }
}
