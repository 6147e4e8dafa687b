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
            if (bytes == 1)
                return unsignedBytes ? (juce::int32) p[0] - 128 : (juce::int32) (juce::int8) p[0];

            juce::uint32 v = 0;
            for (int i = 0; i < bytes; ++i)
                v |= (juce::uint32) p[bigEndian ? i : bytes - 1 - i] << (8 * (bytes - 1 - i));
            // Moves the sign bit to the top and back to sign-extend.
            const int unused = 32 - 8 * bytes;
            return (juce::int32) (v << unused) >> unused;
        }

        inline float readFloat (const unsigned char* p, int bytes, bool bigEndian) noexcept
        {
            unsigned char b[8];
            for (int i = 0; i < bytes; ++i)
                b[i] = p[bigEndian ? bytes - 1 - i : i];

            // 32-bit samples are copied bit for bit.
            if (bytes == 4)
            {
                float f;
                std::memcpy (&f, b, 4);
                return f;
            }
            double d;
            std::memcpy (&d, b, 8);
            return (float) d;
        }
    }

    void decodeSamples (const char* source, const SampleFormat& format, int channels, int frames, float* const* destination)
    {
        const int bytes = format.bits / 8;
        const auto* p = reinterpret_cast<const unsigned char*> (source);
        const double scale = std::ldexp (1.0, -(format.bits - 1));

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c, p += bytes)
                destination[c][i] = format.isFloat
                                        ? readFloat (p, bytes, format.bigEndian)
                                        : (float) (scale * readInteger (p, bytes, format.bigEndian, format.unsignedBytes));
    }
}
