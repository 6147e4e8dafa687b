/*
 * Checks parseParameterValue against a table of typed texts. Bare numbers are raw values that must
 * lie in the parameter's range, and the parameter's own display texts and number-with-unit texts
 * are read as the value they show. Anything else is refused with an error message. Each accepted
 * result is turned back into display text through the parameter, so a case passes only if the
 * value read is the intended one.
 */
#include "ParameterValues.h"
#include "ProcessorFactory.h"

#include <gtest/gtest.h>

using namespace jitterloom::host;

namespace
{
    struct Case
    {
        // Parameter id as findParameter knows it.
        const char* id;
        // Text exactly as a user would type it, spaces and case included.
        const char* text;
        const char* shownAfter;   // the parameter's text for the value read, or nullptr when refused
        const char* errorPart = "";
    };

    // Examples traced: filterFreq "3000 Hz" is read as 3000 and shown as "3.00 kHz". "0.5 kHz"
    // shows as "500 Hz". stutterTimeBpm takes division indices 0 to 19, where 19 shows as "2
    // BARS", so 20 is refused.
    const Case cases[] = {
        // Plain numbers are raw values and must lie in the range.
        { "mix", "50", "50.00" },
        { "mix", " 0 ", "0" },
        { "mix", "100", "100.00" },
        { "mix", "150", nullptr, "outside the range 0 to 100" },
        { "mix", "-0.5", nullptr, "outside the range" },
        { "input", "-24", "-24.00" },
        { "input", "1e1", "10.00" },
        { "input", "24.5", nullptr, "outside the range -24 to 24" },
        { "stutterTimeBpm", "19", "2 BARS" },
        { "stutterTimeBpm", "20", nullptr, "outside the range 0 to 19" },
        { "stutterSync", "0", "Off" },
        { "stutterSync", "1", "On" },
        { "stutterSync", "2", nullptr, "outside the range" },

        // The parameter's own texts, and number-and-unit texts its function reads.
        { "mix", "50.00", "50.00" },
        { "fadeVol", "-12.00", "-12.00" },
        { "filterFreq", "8.00 kHz", "8.00 kHz" },
        { "filterFreq", "8.00 KHZ", "8.00 kHz" },
        { "filterFreq", "0.5 kHz", "500 Hz" },
        { "filterFreq", "0.5kHz", "500 Hz" },
        { "filterFreq", "3000 Hz", "3.00 kHz" },
        { "filterFreq", "1e1 kHz", "10.00 kHz" },
        { "filterFreq", "8 kHz", "8.00 kHz" },
        { "filterFreq", "800 Hz", "800 Hz" },
        { "filterFreq", "12 kHz", "12.00 kHz" },
        { "filterFreq", "500 Hz", "500 Hz" },
        { "filterFreq", "12.5 kHz", nullptr, "outside the range 500 Hz to 12.00 kHz" },
        { "filterFreq", "300 Hz", nullptr, "outside the range" },
        { "stutterTimeBpm", "1/16 T", "1/16 T" },
        { "stutterTimeBpm", "1/4", "1/4" },
        { "refreshTimeBpm", "2 BARS", "2 BARS" },
        { "refreshTimeBpm", "1/64 T", "1/64 T" },
        { "stutterSync", "off", "Off" },
        { "stutterSync", "ON", "On" },
        { "stutterSync", "On", "On" },

        // Texts the function would silently turn into its fallback value.
        { "mix", "", nullptr, "no value" },
        { "mix", "abc", nullptr, "not a value" },
        { "input", "nan", nullptr, "not a value" },
        { "input", "inf", nullptr, "not a value" },
        { "filterFreq", "abc", nullptr, "not a value" },
        { "stutterTimeBpm", "quarter", nullptr, "not a value" },
        { "stutterTimeBpm", "1/8 d", nullptr, "not a value" },
        // Division names are read in their own case only; the first one's
        // index is also what the function falls back to.
        { "stutterTimeBpm", "1/64 t", nullptr, "not a value" },
        { "stutterTimeBpm", "2 bars", nullptr, "not a value" },
        { "stutterTimeBpm", "1/16 X", nullptr, "not a value" },
        { "stutterTimeBpm", "3 BARS", nullptr, "not a value" },
        { "stutterSync", "maybe", nullptr, "not a value" },

        // Whatever follows the part the function reads: other units, other
        // forms, signs. The function alone would take the leading number.
        { "input", "0x10", nullptr, "not a value it can take; it takes a number from -24 to 24" },
        { "input", "2 BARS", nullptr, "not a value" },
        { "input", "12 dB", nullptr, "not a value" },
        { "mix", "1/64 T", nullptr, "not a value" },
        { "mix", "50=60", nullptr, "not a value" },
        { "mix", "50 %", nullptr, "not a value" },
        { "mix", "50.00.1", nullptr, "not a value" },
        { "stutterTimeFree", "12 kHz", nullptr, "not a value" },
        { "stutterTimeFree", "12 ms", nullptr, "not a value" },
        { "filterFreq", "8 foo kHz", nullptr, "not a value" },
        { "filterFreq", "8 kHz!", nullptr, "not a value" },
        { "filterFreq", "8 Hz kHz", nullptr, "not a value" },
        { "filterFreq", "8 BARS", nullptr, "it takes a number from 500 to 12000, or a number in Hz or kHz from 500 Hz to 12.00 kHz" },
        { "filterFreq", "0.4 kHz", nullptr, "outside the range 500 Hz to 12.00 kHz" },
        { "stutterTimeBpm", "1/16 T x", nullptr, "it takes one of 1/64 T, 1/64, 1/64 D," },
        { "stutterTimeBpm", "2 BARS 1", nullptr, "1 BAR, 2 BARS, or a number from 0 to 19" },
        { "stutterSync", "1 On", nullptr, "it takes one of Off, On, or a number from 0 to 1" },
        { "stutterSync", "1abc", nullptr, "not a value" },
    };
}

TEST (ParameterValues, RawNumbersAndDisplayTextsAreReadOrRefused)
{
    const auto processor = createJitterloom();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = \"" + c.text + "\"");
        // The dynamic_cast yields null both for a missing id and for a parameter that is not
        // ranged, and either one fails the assertion.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (findParameter (*processor, c.id));
        ASSERT_NE (parameter, nullptr);

        const auto parsed = parseParameterValue (*parameter, c.text);
        if (c.shownAfter == nullptr)
        {
            EXPECT_FALSE (parsed.ok);
            EXPECT_TRUE (parsed.error.contains (c.errorPart)) << parsed.error;
        }
        else
        {
            EXPECT_TRUE (parsed.ok) << parsed.error;
            // getText is reached only when parsing succeeded, since normalised means nothing
            // otherwise.
            if (parsed.ok)
            {
                // Compares the parameter's own display of the parsed value, so "8.00 KHZ" passes
                // only if it is read as 8000 Hz.
                EXPECT_EQ (parameter->getText (parsed.normalised, 0), c.shownAfter);
            }
        }
    }
}
