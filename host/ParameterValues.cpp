#include "ParameterValues.h"

#include <cmath>
#include <cstdlib>

namespace jitterloom::host
{
    namespace
    {
        // Length of the plain decimal number at the start of `s` (sign, digits
        // with at most one point, optional exponent), 0 when there is none.
        // Words such as "inf" and "nan" and hexadecimal are not numbers here.
        int leadingNumber (const juce::String& s, double& value)
        {
            const auto text = s.toStdString();
            size_t i = 0;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                ++i;

            size_t digits = 0;
            while (i < text.size() && std::isdigit ((unsigned char) text[i])) { ++i; ++digits; }
            if (i < text.size() && text[i] == '.')
            {
                ++i;
                while (i < text.size() && std::isdigit ((unsigned char) text[i])) { ++i; ++digits; }
            }
            if (digits == 0)
                return 0;

            if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
            {
                size_t j = i + 1;
                if (j < text.size() && (text[j] == '+' || text[j] == '-'))
                    ++j;
                size_t expDigits = 0;
                while (j < text.size() && std::isdigit ((unsigned char) text[j])) { ++j; ++expDigits; }
                if (expDigits > 0)
                    i = j;
            }

            value = std::strtod (text.substr (0, i).c_str(), nullptr);
            return std::isfinite (value) ? (int) i : 0;
        }

        juce::String formatNumber (double v)
        {
            return juce::String (v, 0, false);
        }
    }

    juce::HostedAudioProcessorParameter* findParameter (juce::AudioProcessor& processor,
                                                        const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == id)
                    return hosted;
        return nullptr;
    }

    ParsedValue parseParameterValue (const juce::RangedAudioParameter& parameter,
                                     const juce::String& rawText)
    {
        ParsedValue result;
        const auto text = rawText.trim();
        const auto& range = parameter.getNormalisableRange();
        const auto rangeText = formatNumber (range.start) + " to " + formatNumber (range.end);

        if (text.isEmpty())
        {
            result.error = "no value given";
            return result;
        }

        double number = 0.0;
        const int numberLength = leadingNumber (text, number);

        if (numberLength == text.length())
        {
            // A plain number is the raw value.
            if (number < range.start || number > range.end)
            {
                result.error = text + " is outside the range " + rangeText;
                return result;
            }
            result.ok = true;
            result.normalised = range.convertTo0to1 ((float) number);
            return result;
        }

        const float normalised = parameter.getValueForText (text);
        if (! std::isfinite (normalised))
        {
            result.error = "\"" + text + "\" is not a value it can take";
            return result;
        }

        const auto shown = parameter.getText (normalised, 0).trim();
        const auto accept = [&]
        {
            result.ok = true;
            result.normalised = normalised;
            return result;
        };

        // The parameter's own text for the value it read: clearly understood.
        if (shown.equalsIgnoreCase (text))
            return accept();

        // Text functions read whatever does not start with a number as their
        // fallback value; that is not what the user asked for.
        if (numberLength == 0)
        {
            result.error = "\"" + text + "\" is not a value it can take";
            return result;
        }

        if (normalised > 0.0f && normalised < 1.0f)
            return accept();

        // At a range end the value may have been clamped. Accept only a text
        // that states that end, in the parameter's own unit.
        double shownNumber = 0.0;
        const int shownLength = leadingNumber (shown, shownNumber);
        const auto rest = text.substring (numberLength).trim();
        const auto shownRest = shown.substring (shownLength).trim();
        const bool sameUnit = shownLength > 0 && (shownRest.isEmpty() || rest.equalsIgnoreCase (shownRest));

        if (sameUnit && number == shownNumber)
            return accept();

        if (sameUnit)
            result.error = "\"" + text + "\" is outside the range "
                         + parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
        else
            result.error = "\"" + text + "\" is not a value it can take";
        return result;
    }
}
