/*
 * Checks a parsed layout against what the renderer processes: one or two channels, accepted sample
 * sizes, and a finite rate within the allowed range. It also works out the declared and available
 * frame counts. Refusals are thrown as InputProblem, with text for the user.
 */
#include "InputLayout.h"

#include <cmath>

namespace jitterloom::render
{
    namespace
    {
        bool isAccepted (const SampleFormat& f)
        {
            if (f.isFloat)
                return f.bits == 32 || f.bits == 64;
            return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
        }

        juce::String rateText (double rate)
        {
            // Whole rates below 1e15 fit in int64 and print without decimals. Any other rate
            // prints with three decimal places.
            if (std::abs (rate) < 1.0e15 && rate == std::floor (rate))
                return juce::String ((juce::int64) rate);
            return juce::String (rate, 3);
        }
    }

    void completeLayout (InputLayout& layout, juce::int64 declaredBytes, juce::int64 availableBytes)
    {
        if (layout.channels < 1 || layout.channels > 2)
            throw InputProblem { "has " + juce::String (layout.channels)
                                 + " channels; Jitterloom processes mono or stereo audio" };

        if (! isAccepted (layout.format))
            throw InputProblem { juce::String (layout.format.bits) + "-bit " + (layout.format.isFloat ? "float " : "")
                                 + "samples are not supported (8, 16, 24, 32-bit PCM and 32/64-bit float are)" };

        if (! std::isfinite (layout.sampleRate))
            throw InputProblem { "the sample rate is not a finite number" };
        if (! (layout.sampleRate >= lowestSampleRate && layout.sampleRate <= highestSampleRate))
            throw InputProblem { "sample rate " + rateText (layout.sampleRate)
                                 + " Hz is outside the range the renderer accepts ("
                                 + juce::String ((int) lowestSampleRate) + " to "
                                 + juce::String ((int) highestSampleRate) + " Hz)" };

        const auto frameBytes = (juce::int64) layout.bytesPerFrame();
        // A negative declared size counts as zero frames.
        layout.declaredFrames = juce::jmax ((juce::int64) 0, declaredBytes) / frameBytes;
        // The available bytes are clamped into 0..declaredBytes. For example, in 16-bit stereo (4
        // bytes per frame), 4000 declared bytes and 3000 available give declaredFrames 1000 and
        // frames 750.
        layout.frames = juce::jlimit ((juce::int64) 0, declaredBytes, availableBytes) / frameBytes;
    }

    juce::String chunkIdText (const char* id)
    {
        juce::String s;
        // When `char` is signed, a byte of 0x80 or above is negative, so it also shows as '?'.
        for (int i = 0; i < 4; ++i)
            s << (id[i] >= 0x20 && id[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) id[i]) : "?");
        return "'" + s + "'";
    }
}
