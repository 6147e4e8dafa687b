#include "ParameterValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

        bool isUnitWord (const juce::String& s)
        {
            return s.isNotEmpty() && s.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        }

        // A unit the parameter's texts show and what one of it is worth in
        // the parameter's raw unit ("kHz": 1000).
        struct Unit
        {
            juce::String word;
            double scale;
        };

        // How a parameter's texts look, read off its texts at the two range
        // ends: numbers, perhaps with units ("500 Hz", "12.00 kHz"), or names
        // ("1/64 T", "On").
        struct TextForms
        {
            bool numeric = true;
            std::vector<Unit> units;
        };

        TextForms textFormsOf (const juce::RangedAudioParameter& parameter)
        {
            TextForms forms;
            const auto& range = parameter.getNormalisableRange();

            for (const float end : { 0.0f, 1.0f })
            {
                const auto shown = parameter.getText (end, 0).trim();
                double number = 0.0;
                const int length = leadingNumber (shown, number);
                const auto word = shown.substring (length).trim();

                if (length == 0 || (word.isNotEmpty() && (! isUnitWord (word) || number == 0.0)))
                    return { false, {} };

                if (word.isNotEmpty())
                    forms.units.push_back ({ word, (double) range.convertFrom0to1 (end) / number });
            }
            return forms;
        }

        // Whether the parameter's reader ignores letter case, tried on its
        // text for the top of the range, a value no reader falls back to.
        bool readsAnyCase (const juce::RangedAudioParameter& parameter)
        {
            const auto top = parameter.getText (1.0f, 0);
            return parameter.getValueForText (top.toUpperCase()) == 1.0f
                && parameter.getValueForText (top.toLowerCase()) == 1.0f;
        }

        // The forms a parameter takes, for messages about a text it refused.
        juce::String acceptedForms (const juce::RangedAudioParameter& parameter, const TextForms& forms)
        {
            const auto& range = parameter.getNormalisableRange();
            const auto numbers = "a number from " + formatNumber (range.start) + " to " + formatNumber (range.end);

            if (! forms.numeric)
            {
                // Named values are few; list them all.
                const int count = range.interval > 0.0f ? (int) std::lround ((range.end - range.start) / range.interval) + 1 : 0;
                if (count < 2 || count > 32)
                    return "it takes its own texts, such as " + parameter.getText (0.0f, 0) + ", or " + numbers;

                juce::StringArray names;
                for (int i = 0; i < count; ++i)
                    names.add (parameter.getText (range.convertTo0to1 (range.start + (float) i * range.interval), 0));
                return "it takes one of " + names.joinIntoString (", ") + ", or " + numbers;
            }

            if (forms.units.empty())
                return "it takes " + numbers;

            juce::StringArray words;
            for (const auto& unit : forms.units)
                words.add (unit.word);
            return "it takes " + numbers + ", or a number in " + words.joinIntoString (" or ") + " from "
                 + parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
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

        const auto accept = [&] (float normalised)
        {
            result.ok = true;
            result.normalised = normalised;
            return result;
        };
        const auto refuse = [&] (const juce::String& error)
        {
            result.error = error;
            return result;
        };

        if (text.isEmpty())
            return refuse ("no value given");

        double number = 0.0;
        const int numberLength = leadingNumber (text, number);

        // A plain number is the raw value.
        if (numberLength == text.length())
        {
            if (number < range.start || number > range.end)
                return refuse (text + " is outside the range " + formatNumber (range.start) + " to " + formatNumber (range.end));
            return accept (range.convertTo0to1 ((float) number));
        }

        // The text functions read only a leading part of what they are given
        // and fall back to a default for the rest, so a text counts only when
        // it is wholly one of the parameter's own forms.
        const float read = parameter.getValueForText (text);

        // Exactly the parameter's own text for the value read, in any case
        // when its reader ignores case.
        const auto shown = parameter.getText (read, 0).trim();
        if (std::isfinite (read) && (shown == text || (shown.equalsIgnoreCase (text) && readsAnyCase (parameter))))
            return accept (read);

        // A number followed by one of the units its texts show.
        const auto forms = textFormsOf (parameter);
        const auto word = text.substring (numberLength).trim();

        for (const auto& unit : forms.units)
        {
            if (numberLength == 0 || ! unit.word.equalsIgnoreCase (word))
                continue;

            const double value = number * unit.scale;
            if (value < range.start || value > range.end)
                return refuse ("\"" + text + "\" is outside the range " + parameter.getText (0.0f, 0)
                               + " to " + parameter.getText (1.0f, 0));

            // The unit must also mean that to the parameter's own reader.
            const double readValue = range.convertFrom0to1 (read);
            if (std::isfinite (read) && std::abs (readValue - value) <= 1.0e-6 * std::max (1.0, std::abs (value)))
                return accept (read);
        }

        return refuse (notAValue (parameter, text));
    }

    juce::String notAValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
    {
        return "\"" + text + "\" is not a value it can take; " + acceptedForms (parameter, textFormsOf (parameter));
    }
}
