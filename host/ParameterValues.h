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

    // Reads a value a user typed for a parameter, strictly: a plain number,
    // which is the raw value in the parameter's unit and must lie in its
    // range ("50", "-12.5"); the parameter's own text for a value ("1/16 T",
    // "8.00 kHz", "On"; in any letter case where the parameter's reader
    // ignores case, as for "on" and "8 KHZ"); or a number with a unit its
    // texts show ("0.5 kHz", "800 Hz"). Anything else is refused, trailing
    // words or signs included, rather than read as some other value; the
    // error then names the forms the parameter takes.
    ParsedValue parseParameterValue (const juce::RangedAudioParameter& parameter,
                                     const juce::String& text);

    // The refusal of a text that is none of the forms the parameter takes,
    // naming those forms.
    juce::String notAValue (const juce::RangedAudioParameter& parameter, const juce::String& text);
}
