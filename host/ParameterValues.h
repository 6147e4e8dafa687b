#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jitterloom::host
{
    // The processor's parameter known to the host under `id`, or nullptr.
    juce::HostedAudioProcessorParameter* findParameter (juce::AudioProcessor& processor,
                                                        const juce::String& id);

    struct ParsedValue
    {
        bool ok = false;
        float normalised = 0.0f;
        juce::String error;   // why the text was refused, when !ok
    };

    // Reads a value a user typed for a parameter: either a plain number, which
    // is the raw value in the parameter's unit and must lie in its range
    // ("50", "-12.5"), or a text the parameter's own text function reads, such
    // as "1/16 T" or "8.00 kHz". A text the function cannot make sense of, or
    // one that it would clamp to a range end, is refused rather than silently
    // turned into some other value.
    ParsedValue parseParameterValue (const juce::RangedAudioParameter& parameter,
                                     const juce::String& text);
}
