/*
 * Converts the float parameters' values to display text and reads typed text back into values. The
 * display side writes whole numbers, two decimals, frequencies that switch to kHz above 1000, and
 * division names from the engine. The reading side rests on readNumber, which follows JUCE's
 * number reader but sums the exponent in 64 bits and reports when JUCE's own reader would
 * overflow. parseNumber and parseFrequency build on it, turning NaN into 0 and values beyond
 * float's range into infinities.
 */
#include "ParameterTexts.h"

#include "StutterEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Narrowing a double beyond float's range is undefined, so such values
    // become the matching infinity, which the parameter range then limits.
    float narrow (double value) noexcept
    {
        // Example: 1e39 lies above float's largest value, about 3.4e38, and becomes +infinity;
        // 1e38 converts as usual.
        constexpr auto largest = (double) std::numeric_limits<float>::max();

        if (value > largest)  return std::numeric_limits<float>::infinity();
        if (value < -largest) return -std::numeric_limits<float>::infinity();
        return (float) value;
    }

    // Writes a decimal exponent of at most three digits, as the framework does.
    char* writeExponent (int exponent, char* destination) noexcept
    {
        *destination++ = (char) ('0' + exponent / 100);
        *destination++ = (char) ('0' + exponent / 10 % 10);
        *destination++ = (char) ('0' + exponent % 10);
        // The exponent must lie in 0..999 for three digits to hold it; for example, 5 is written
        // as "005". The result points just past the last digit.
        return destination;
    }
}

namespace ParameterTexts
{
    juce::String wholeNumber (float value)
    {
        return juce::String ((double) value, 0, false);
    }

    // Truncation toward zero makes every value strictly between -0.01 and 0.01 show as "0"; for
    // example, -0.004 gives (int) -0.4 = 0, while 0.5 gives 50 and shows as "0.50".
    juce::String twoDecimals (float value)
    {
        // Below one hundredth either way shows as a plain "0", never "-0.00".
        if ((int) (value * 100.0f) == 0)
            return "0";

        return juce::String ((double) value, 2, false);
    }

    juce::String frequency (float value)
    {
        // The test is strict: 1000 itself shows as "1000 Hz", while 1500 shows as "1.50 kHz".
        if (value > 1000.0f)
            return juce::String ((double) (value / 1000.0f), 2, false) + " kHz";

        return wholeNumber (value) + " Hz";
    }

    juce::String division (const StutterEngine& engine, float value)
    {
        // Hosts only pass whole indexes 0..19; anything else stays inside the table.
        int index = 0;

        // Example: 25 gives index 19, 3.7 gives 3, and -2 gives 0. NaN also gives 0, since both
        // comparisons with it are false.
        if (value >= (float) (StutterEngine::numDivisions - 1))
            index = StutterEngine::numDivisions - 1;
        else if (value > 0.0f)
            index = (int) value;

        return juce::String::fromUTF8 (engine.divisionNames[(size_t) index].c_str());
    }

    NumberReading readNumber (const juce::String& text) noexcept
    {
        // The framework's reader, step for step, except that the written
        // exponent is summed in 64 bits and held well below overflow: its own
        // int sum overflows on an exponent such as "1e99999999999". What it
        // hands to the platform's "C"-locale conversion is then rebuilt here
        // with a three-digit exponent, which its reader takes safely.
        constexpr auto inf = std::numeric_limits<double>::infinity();
        // Before the point, digits past the eighteenth only raise the exponent by one each; after
        // the point they are skipped.
        constexpr int maxSignificantDigits = 18;
        // The cap lies far beyond any double exponent, yet it is small enough that adding
        // extraExponent cannot overflow 64 bits.
        constexpr long long exponentLimit = 1LL << 40;
        constexpr long long intMax = std::numeric_limits<int>::max();

        // 32 zeroed bytes cover the longest text built here: a sign, 18 digits, a point, 'e', an
        // exponent sign and three exponent digits make 25, which leaves zeros for the terminator.
        char buffer[32] = {};
        auto* writePtr = buffer;
        auto t = text.getCharPointer().findEndOfWhitespace();
        auto isNegative = false;
        auto c = *t;

        if (c == '-')
        {
            isNegative = true;
            *writePtr++ = '-';
            c = *++t;
        }
        else if (c == '+')
        {
            c = *++t;
        }

        // After the sign, a leading 'n' or 'i' ends the reading: "nan" gives NaN, "-inf" gives
        // negative infinity, and any other word, such as "no", gives 0.
        if (c == 'n' || c == 'N')
        {
            if ((t[1] == 'a' || t[1] == 'A') && (t[2] == 'n' || t[2] == 'N'))
                return { std::numeric_limits<double>::quiet_NaN(), false };

            return { 0.0, false };
        }

        if (c == 'i' || c == 'I')
        {
            if ((t[1] == 'n' || t[1] == 'N') && (t[2] == 'f' || t[2] == 'F'))
                return { isNegative ? -inf : inf, false };

            return { 0.0, false };
        }

        int numSigFigs = 0;
        long long extraExponent = 0;
        bool decimalPointFound = false, leadingZeros = false;

        for (;;)
        {
            if (t.isDigit())
            {
                const auto digit = (int) t.getAndAdvance() - '0';

                if (decimalPointFound)
                {
                    if (numSigFigs >= maxSignificantDigits)
                        continue;
                }
                else
                {
                    // Example: twenty digits before the point keep the first eighteen and add 2 to
                    // the exponent.
                    if (numSigFigs >= maxSignificantDigits)
                    {
                        ++extraExponent;
                        continue;
                    }

                    // Zeros before the first significant digit are dropped but remembered, so
                    // "000" reads as 0 instead of as no number; zeros after the point are still
                    // written, so "0.05" keeps its magnitude.
                    if (numSigFigs == 0 && digit == 0)
                    {
                        leadingZeros = true;
                        continue;
                    }
                }

                *writePtr++ = (char) ('0' + digit);
                ++numSigFigs;
            }
            else if (! decimalPointFound && *t == '.')
            {
                ++t;
                *writePtr++ = '.';
                decimalPointFound = true;
            }
            else
            {
                break;
            }
        }

        // No digit at all, as in "." or "abc", gives 0.
        if (! leadingZeros && numSigFigs == 0)
            return { 0.0, false };

        auto overflows = false;
        auto exponent = extraExponent;

        if (*t == 'e' || *t == 'E')
        {
            auto positive = true;
            c = *++t;

            if (c == '-' || c == '+')
            {
                positive = c == '+';
                ++t;
            }

            long long written = 0;

            while (t.isDigit())
            {
                const auto digit = (int) t.getAndAdvance() - '0';

                // Leading zeros in the exponent are ignored, so "1e0005" is checked like "1e5".
                if (digit != 0 || written != 0)
                {
                    // Records whether the next int step of written * 10 + digit would pass
                    // INT_MAX, the point at which JUCE's own sum overflows.
                    overflows = overflows || written > (intMax - digit) / 10;
                    written = std::min (written * 10 + digit, exponentLimit);
                }
            }

            // Both parts are capped, so this 64-bit sum cannot overflow; the range test that
            // follows reports a result that would not fit in an int.
            exponent = extraExponent + (positive ? written : -written);
            overflows = overflows || exponent > intMax || exponent < -intMax - 1;
        }
        else if (extraExponent == 0)
        {
            // With no exponent and no digits dropped, the buffer already holds the number as it
            // was written and is read directly.
            return { juce::CharacterFunctions::getDoubleValue (juce::CharPointer_ASCII (buffer)), false };
        }

        // Example: "1e400" gives an exponent of 400, past max_exponent10 + 1 = 309, so an infinity
        // with the text's sign is returned; "1e-400" is below min_exponent10 - 1 = -308 and gives
        // a signed zero.
        if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
            return { isNegative ? -inf : inf, overflows };

        if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
            return { isNegative ? -0.0 : 0.0, overflows };

        *writePtr++ = 'e';

        if (exponent < 0)
        {
            *writePtr++ = '-';
            exponent = -exponent;
        }

        // Past the two range checks the magnitude is at most 308, so three digits always hold it.
        writeExponent ((int) exponent, writePtr);
        return { juce::CharacterFunctions::getDoubleValue (juce::CharPointer_ASCII (buffer)), overflows };
    }

    float parseNumber (const juce::String& text)
    {
        const auto value = readNumber (text).value;

        // "nan" reads like any other text that is not a number.
        if (std::isnan (value))
            return 0.0f;

        return narrow (value);
    }

    float parseFrequency (const juce::String& text)
    {
        const auto value = parseNumber (text);

        // The number is read from the start of the text and the unit from its end: "0.5 kHz" gives
        // 500 and "8 KHZ" gives 8000, while text ending in plain "Hz" keeps its value.
        if (text.trimEnd().endsWithIgnoreCase ("khz"))
            return value * 1000.0f;

        return value;
    }

    float parseDivision (const StutterEngine& engine, const juce::String& text)
    {
        return (float) engine.getDivisionIndex (text);
    }
}
