#pragma once

#include <juce_core/juce_core.h>

class StutterEngine;

// The display texts and text parsers of the float parameters. None of them
// reads the maximum length a host passes: texts are always returned whole.
namespace ParameterTexts
{
    // "10", "200": the value with no forced decimals.
    juce::String wholeNumber (float value);
    // "-12.00", "0.01"; "0" for anything that rounds below one hundredth.
    juce::String twoDecimals (float value);
    // "500 Hz" up to 1000 Hz, "8.00 kHz" above.
    juce::String frequency (float value);
    // The engine's name of the division at the truncated index, kept to 0..19.
    juce::String division (const StutterEngine& engine, float value);

    struct NumberReading
    {
        double value;
        // The framework's own reader (String::getDoubleValue) would overflow
        // an int on this text's exponent.
        bool frameworkOverflows;
    };

    // The leading number of the text as the framework's reader gives it,
    // NaN included, but safe on exponents of any length: those beyond a
    // double's range give an infinity or zero. Digits past the eighteenth
    // significant one are dropped, as the framework drops them.
    NumberReading readNumber (const juce::String& text) noexcept;

    // The leading number of the text, or 0; never NaN.
    float parseNumber (const juce::String& text);
    // As parseNumber, in thousands when the text ends in a kHz unit.
    float parseFrequency (const juce::String& text);
    // The index of the division named exactly by the text, or 0.
    float parseDivision (const StutterEngine& engine, const juce::String& text);
}
