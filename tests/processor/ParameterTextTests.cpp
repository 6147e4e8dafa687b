/*
 * Checks the text each parameter shows for a value and the value it takes from typed text, both
 * through the processor's parameters and through the ParameterTexts helpers directly. Display
 * styles are whole numbers, division names, two decimals with a bare 0, and Hz or kHz for the
 * filter frequency; typed text is read by its leading number, then clamped and snapped by the
 * range. A round trip over every float parameter and a set of extreme exponents bound how far
 * showing and reading may drift apart.
 */
#include "ParameterTexts.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testutil;

namespace
{
    juce::String textFor (BWJitterloomAudioProcessor& p, const char* id, float rawValue, int maximumLength = 1024)
    {
        auto& param = parameter (p, id);
        // getText takes a normalised value, so the raw value goes through the parameter's range
        // first.
        return param.getText (param.convertTo0to1 (rawValue), maximumLength);
    }

    // What a typed text sets the parameter to, after the framework's limits.
    float valueFor (BWJitterloomAudioProcessor& p, const char* id, const juce::String& text)
    {
        auto& param = parameter (p, id);
        // Setting the reading through the parameter applies its clamping and snapping, so the
        // result is the stored raw value, not the bare reading.
        param.setValueNotifyingHost (param.getValueForText (text));
        return raw (p, id);
    }
}

TEST (processorParameterTexts, ValueTextsOfEveryStyle)
{
    struct Case { const char* id; float value; const char* text; };
    // Frequencies up to 1000 show as whole Hz and above it as kHz with two decimals: 1005 is 1.005
    // and shows as 1.00, 1006 shows as 1.01. Other continuous values show two decimals except
    // zero, which shows as a bare 0.
    const Case cases[] = {
        { "stutterTimeFree", 10, "10" },        { "stutterTimeFree", 200, "200" },
        { "refreshTimeFree", 1000, "1000" },
        { "stutterTimeBpm", 0, "1/64 T" },      { "stutterTimeBpm", 11, "1/8 D" },
        { "refreshTimeBpm", 13, "1/4" },        { "refreshTimeBpm", 19, "2 BARS" },
        { "stutterTimeBpm", 9, "1/8 T" },       { "refreshTimeBpm", 18, "1 BAR" },
        { "input", 0, "0" },                    { "input", 0.01f, "0.01" },
        { "output", -0.01f, "-0.01" },          { "fadeVol", -12, "-12.00" },
        { "mix", 100, "100.00" },               { "input", 24, "24.00" },
        { "filterMix", -55.55f, "-55.55" },     { "stereoWidth", 12.5f, "12.50" },
        { "filterFreq", 500, "500 Hz" },        { "filterFreq", 1000, "1000 Hz" },
        { "filterFreq", 1001, "1.00 kHz" },     { "filterFreq", 1005, "1.00 kHz" },
        { "filterFreq", 1006, "1.01 kHz" },     { "filterFreq", 8000, "8.00 kHz" },
        { "filterFreq", 12000, "12.00 kHz" },
    };

    BWJitterloomAudioProcessor p;

    for (const auto& c : cases)
        EXPECT_EQ (textFor (p, c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST (processorParameterTexts, TextFunctionsOnValuesBetweenSteps)
{
    struct Case { float value; const char* text; };
    // Values that round to zero at two decimals show as 0 with no sign, -0.004 and -0.0 included.
    const Case twoDecimals[] = {
        { 0.004f, "0" }, { -0.004f, "0" }, { 0.0f, "0" }, { -0.0f, "0" }, { 0.01f, "0.01" }, { -0.01f, "-0.01" },
    };

    for (const auto& c : twoDecimals)
        EXPECT_EQ (ParameterTexts::twoDecimals (c.value), c.text) << c.value;

    // wholeNumber leaves a value between steps unrounded.
    EXPECT_EQ (ParameterTexts::wholeNumber (12.5f), "12.5");

    StutterEngine engine;
    // Division names take the whole part of the index, 11.9 giving entry 11; values below the
    // range and NaN fall to the first entry, values above it to the last.
    EXPECT_EQ (ParameterTexts::division (engine, 11.9f), "1/8 D");
    EXPECT_EQ (ParameterTexts::division (engine, -3.0f), "1/64 T");
    EXPECT_EQ (ParameterTexts::division (engine, 40.0f), "2 BARS");
    EXPECT_EQ (ParameterTexts::division (engine, std::numeric_limits<float>::quiet_NaN()), "1/64 T");
}

TEST (processorParameterTexts, TheMaximumLengthIsIgnored)
{
    BWJitterloomAudioProcessor p;
    EXPECT_EQ (textFor (p, "filterFreq", 8000, 4), "8.00 kHz");
    EXPECT_EQ (textFor (p, "refreshTimeBpm", 19, 2), "2 BARS");
    EXPECT_EQ (textFor (p, "fadeVol", -12, 1), "-12.00");
}

TEST (processorParameterTexts, TypedTextsSetTheseValues)
{
    struct Case { const char* id; const char* text; float value; };
    // Numbers are read from the front, so units, a leading space and exponents pass, while text
    // with no number reads as 0 and clamps, giving 10 for the free times and 500 for the
    // frequency. Division names must match exactly: a lower-case letter or a trailing space gives
    // 0. For the frequency a kHz suffix in any case multiplies by 1000, so 12.50 kHz is 12500 and
    // clamps to 12000.
    const Case cases[] = {
        { "stutterTimeFree", "200", 200 },    { "stutterTimeFree", " 200", 200 },
        { "stutterTimeFree", "200 ms", 200 }, { "stutterTimeFree", "2e2", 200 },
        { "stutterTimeFree", "", 10 },        { "refreshTimeFree", "abc", 10 },
        { "stutterTimeFree", "5000", 1000 },  { "input", "0", 0 },
        { "input", "-3.5 dB", -3.5f },        { "mix", "+42", 42 },
        // Not-a-number reads as 0; infinities land on the range ends.
        { "input", "nan", 0 },                { "mix", "NaN", 0 },
        { "stutterTimeFree", "nan", 10 },     { "output", "inf", 24 },
        { "output", "-inf", -24 },            { "fadeMix", "1e300", 100 },
        { "stutterTimeBpm", "1/4", 13 },      { "refreshTimeBpm", "2 BARS", 19 },
        { "stutterTimeBpm", "1/8 D", 11 },    { "stutterTimeBpm", "1/8 d", 0 },
        { "refreshTimeBpm", "1/4 ", 0 },      { "refreshTimeBpm", "quarter", 0 },
        { "filterFreq", "8.00 kHz", 8000 },   { "filterFreq", "800 Hz", 800 },
        { "filterFreq", "9000", 9000 },       { "filterFreq", "12.50 kHz", 12000 },
        { "filterFreq", "abc", 500 },         { "filterFreq", "nan kHz", 500 },
        { "filterFreq", "2kHz", 2000 },       { "filterFreq", "2.5 KHZ", 2500 },
        { "filterFreq", "3 khz  ", 3000 },    { "filterFreq", "4 kHz\t", 4000 },
        { "filterFreq", "inf", 12000 },
    };

    BWJitterloomAudioProcessor p;

    for (const auto& c : cases)
        EXPECT_EQ (valueFor (p, c.id, c.text), c.value) << c.id << " \"" << c.text << "\"";
}

TEST (processorParameterTexts, EveryParameterReadsItsOwnTextBack)
{
    BWJitterloomAudioProcessor p;

    for (auto* base : p.getParameters())
    {
        if (dynamic_cast<juce::AudioParameterFloat*> (base) == nullptr)
            continue;

        auto* param = dynamic_cast<juce::RangedAudioParameter*> (base);

        SCOPED_TRACE (param->paramID);
        const auto& range = param->getNormalisableRange();
        // kHz texts keep two decimals, so 1005 reads back as 1000; the 5 Hz tolerance covers that,
        // and every other parameter must come back exactly.
        const auto tolerance = param->paramID == "filterFreq" ? 5.0f : 0.0f;

        for (int k = 0; k <= 400; ++k)
        {
            // 401 points from 0 to 1, each snapped to a legal value before it is shown, so only
            // values the parameter can hold are tested.
            const auto value = range.snapToLegalValue (range.convertFrom0to1 ((float) k / 400.0f));
            const auto text = param->getText (range.convertTo0to1 (value), 0);
            const auto back = range.snapToLegalValue (range.convertFrom0to1 (param->getValueForText (text)));
            EXPECT_NEAR (back, value, tolerance) << text;
        }
    }
}

// The leading number is read as the framework reads it, but exponents of any
// length are safe: beyond a double's range they give an infinity or zero.
TEST (processorParameterTexts, LeadingNumbersWithExponentsOfAnyLength)
{
    // Texts whose exponents fit: readNumber must give exactly what juce::String::getDoubleValue
    // gives, with no overflow flag.
    const char* const sameAsFramework[] = {
        "200", " -3.5 dB", "+42", "2e2", "1.5E-3x", "0.000001234", "-0", "0.", ".5", "1e", "1e+", "7e-",
        "123456789012345678901234", "0.1234567890123456789", "1e308", "1e310", "-1e400", "1e-320", "1e-400",
        "12345678901234567890e-330", "1e0000000000000000002", "abc", "", "e5", "-.e3", "nan", "-inf", "infinity",
    };

    for (const auto* text : sameAsFramework)
    {
        const auto reading = ParameterTexts::readNumber (text);
        const auto expected = juce::String (text).getDoubleValue();
        EXPECT_FALSE (reading.frameworkOverflows) << text;

        // NaN never equals itself, so those readings are compared by kind.
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (reading.value)) << text;
        else
            EXPECT_EQ (reading.value, expected) << text;
    }

    struct Case { const char* text; double value; };
    // Exponents too long for the framework's reading, some past the largest 32-bit int: the flag
    // is set and the value is where a double ends up, an infinity for large exponents and 0 for
    // large negative ones.
    const Case overflowing[] = {
        { "1e99999999999", std::numeric_limits<double>::infinity() },
        { "-1e99999999999 ms", -std::numeric_limits<double>::infinity() },
        { "1e-99999999999", 0.0 },
        { "1e2147483648", std::numeric_limits<double>::infinity() },
        { "5e-2147483649", 0.0 },
        { "1e999999999999999999999999999999", std::numeric_limits<double>::infinity() },
    };

    for (const auto& c : overflowing)
    {
        const auto reading = ParameterTexts::readNumber (c.text);
        EXPECT_TRUE (reading.frameworkOverflows) << c.text;
        EXPECT_EQ (reading.value, c.value) << c.text;
    }

    // The parameters take them like any other out-of-range number.
    BWJitterloomAudioProcessor p;
    // An infinite reading clamps to the range end, and 1e99999999999 kHz still lands on 12000.
    EXPECT_EQ (valueFor (p, "output", "1e99999999999"), 24.0f);
    EXPECT_EQ (valueFor (p, "output", "-1e99999999999 dB"), -24.0f);
    EXPECT_EQ (valueFor (p, "filterFreq", "1e99999999999 kHz"), 12000.0f);
    EXPECT_EQ (valueFor (p, "mix", "1e-99999999999"), 0.0f);
}
