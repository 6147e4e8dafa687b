#include "ParameterTexts.h"

#include "StutterEngine.h"

#include <cmath>
#include <limits>

namespace
{
    // Narrowing a double beyond float's range is undefined, so such values
    // become the matching infinity, which the parameter range then limits.
    float narrow (double value) noexcept
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();

        if (value > largest)  return std::numeric_limits<float>::infinity();
        if (value < -largest) return -std::numeric_limits<float>::infinity();
        return (float) value;
    }
}

namespace ParameterTexts
{
    juce::String wholeNumber (float value)
    {
        return juce::String ((double) value, 0, false);
    }

    juce::String twoDecimals (float value)
    {
        // Below one hundredth either way shows as a plain "0", never "-0.00".
        if ((int) (value * 100.0f) == 0)
            return "0";

        return juce::String ((double) value, 2, false);
    }

    juce::String frequency (float value)
    {
        if (value > 1000.0f)
            return juce::String ((double) (value / 1000.0f), 2, false) + " kHz";

        return wholeNumber (value) + " Hz";
    }

    juce::String division (const StutterEngine& engine, float value)
    {
        // Hosts only pass whole indexes 0..19; anything else stays inside the table.
        int index = 0;

        if (value >= (float) (StutterEngine::numDivisions - 1))
            index = StutterEngine::numDivisions - 1;
        else if (value > 0.0f)
            index = (int) value;

        return juce::String::fromUTF8 (engine.divisionNames[(size_t) index].c_str());
    }

    float parseNumber (const juce::String& text)
    {
        const auto value = text.getDoubleValue();

        // "nan" reads like any other text that is not a number.
        if (std::isnan (value))
            return 0.0f;

        return narrow (value);
    }

    float parseFrequency (const juce::String& text)
    {
        const auto value = parseNumber (text);

        if (text.trimEnd().endsWithIgnoreCase ("khz"))
            return value * 1000.0f;

        return value;
    }

    float parseDivision (const StutterEngine& engine, const juce::String& text)
    {
        return (float) engine.getDivisionIndex (text);
    }
}
