/*
 * Pins the processor's parameter list to a hand-written table: order, ids, names, the shared id
 * and name constants, flags, ranges, defaults and the texts at each range end. The same table then
 * drives a check that moving one parameter reaches its own engine field through the member pointer
 * and leaves every other field as it was. Two more tests check the linear mapping from normalised
 * values and the half-up snapping and clamping of the ranges.
 */
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <set>

using namespace testutil;

namespace
{
    using Field = RelaxedFloat EngineParameters::*;
    using E = EngineParameters;

    // Written out by hand, apart from the parameter table the processor is
    // built from: the layout must match it row for row.
    struct Expected
    {
        const char* id;
        const char* name;
        bool isSwitch;
        float start, end, step, defaultValue;
        // The default as a fraction of the range, (default - start) / (end - start): for
        // stutterTimeFree (200 - 10) / 990 = 19/99, for filterFreq 7500 / 11500 = 15/23, for
        // fadeVol 24 / 36 = 2/3.
        double normalisedDefault;
        const char* startText;
        const char* endText;
        // Pointer to the EngineParameters member this parameter must drive; the second test reads
        // each field through it.
        Field field;
        const juce::String* globalId;
        const juce::String* globalName;
    };

    namespace Id = ParameterIds;
    namespace Name = ParameterNames;

    // Rows are in the order the processor must list its parameters, since the first test pairs
    // params[i] with table[i] by index.
    const Expected table[] = {
        { "stutterTimeFree", "Stutter Time Free", false,   10, 1000, 1,     200,  19.0 / 99.0, "10", "1000",
          &E::stutterTimeFree, &Id::stutterTimeFree, &Name::stutterTimeFree },
        { "stutterTimeBpm",  "Stutter Time BPM",  false,    0,   19, 1,      11,  11.0 / 19.0, "1/64 T", "2 BARS",
          &E::stutterTimeBpm, &Id::stutterTimeBpm, &Name::stutterTimeBpm },
        { "stutterSync",     "Stutter Sync",      true,     0,    1, 1,       1,  1.0, "Off", "On",
          &E::stutterSync, &Id::stutterSync, &Name::stutterSync },
        { "refreshTimeFree", "Refresh Time Free", false,   10, 1000, 1,     200,  19.0 / 99.0, "10", "1000",
          &E::refreshTimeFree, &Id::refreshTimeFree, &Name::refreshTimeFree },
        { "refreshTimeBpm",  "Refresh Time BPM",  false,    0,   19, 1,      13,  13.0 / 19.0, "1/64 T", "2 BARS",
          &E::refreshTimeBpm, &Id::refreshTimeBpm, &Name::refreshTimeBpm },
        { "refreshSync",     "Refresh Sync",      true,     0,    1, 1,       1,  1.0, "Off", "On",
          &E::refreshSync, &Id::refreshSync, &Name::refreshSync },
        { "input",           "Input",             false,  -24,   24, 0.01f,   0,  0.5, "-24.00", "24.00",
          &E::input, &Id::input, &Name::input },
        { "mix",             "Mix",               false,    0,  100, 0.01f, 100,  1.0, "0", "100.00",
          &E::mix, &Id::mix, &Name::mix },
        { "output",          "Output",            false,  -24,   24, 0.01f,   0,  0.5, "-24.00", "24.00",
          &E::output, &Id::output, &Name::output },
        { "filterFreq",      "Filter Frequency",  false,  500, 12000, 1,   8000,  15.0 / 23.0, "500 Hz", "12.00 kHz",
          &E::filterFreq, &Id::filterFreq, &Name::filterFreq },
        { "filterMix",       "Filter Mix",        false, -100,  100, 0.01f,   0,  0.5, "-100.00", "100.00",
          &E::filterMix, &Id::filterMix, &Name::filterMix },
        { "fadeVol",         "Fade Volume",       false,  -36,    0, 0.01f, -12,  2.0 / 3.0, "-36.00", "0",
          &E::fadeVol, &Id::fadeVol, &Name::fadeVol },
        { "fadeMix",         "Fade Mix",          false, -100,  100, 0.01f,   0,  0.5, "-100.00", "100.00",
          &E::fadeMix, &Id::fadeMix, &Name::fadeMix },
        { "stereoWidth",     "Stereo Width",      false,    0,  100, 0.01f, 100,  1.0, "0", "100.00",
          &E::stereoWidth, &Id::stereoWidth, &Name::stereoWidth },
        { "stereoMix",       "Stereo Mix",        false, -100,  100, 0.01f,   0,  0.5, "-100.00", "100.00",
          &E::stereoMix, &Id::stereoMix, &Name::stereoMix },
    };
}

TEST (processorParameterLayout, TheParametersInTheFixedOrderWithTheirRangesDefaultsAndTexts)
{
    BWJitterloomAudioProcessor p;
    const auto& params = p.getParameters();
    // A size mismatch would let the index loop below read past the table, so it stops the test
    // here.
    ASSERT_EQ (params.size(), (int) std::size (table));

    std::set<juce::String> ids;

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->paramID, e.id);
        EXPECT_EQ (ranged->getName (100), e.name);
        // Ties the shared id and name constants to the literal texts as well as to the parameter.
        EXPECT_EQ (*e.globalId, e.id);
        EXPECT_EQ (*e.globalName, e.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        ids.insert (ranged->paramID);

        if (e.isSwitch)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
        }
        else
        {
            // Only float parameters have their range checked; a skew of 1 with no symmetric skew
            // keeps the mapping linear, which the third test relies on.
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
            const auto& range = ranged->getNormalisableRange();
            EXPECT_EQ (range.start, e.start);
            EXPECT_EQ (range.end, e.end);
            EXPECT_EQ (range.interval, e.step);
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_FALSE (range.symmetricSkew);
        }

        // Both the declared default and the current value must sit at the normalised default, so a
        // newly built processor starts on its defaults.
        EXPECT_NEAR (ranged->getDefaultValue(), e.normalisedDefault, 1e-6);
        EXPECT_NEAR (ranged->getValue(), e.normalisedDefault, 1e-6);
        EXPECT_EQ (raw (p, e.id), e.defaultValue);

        // The ends of the range show the parameter's own kind of text, and
        // read back to where they came from.
        EXPECT_EQ (ranged->getText (0.0f, 0), e.startText);
        EXPECT_EQ (ranged->getText (1.0f, 0), e.endText);
        // Reading the end texts must give exactly 0 and 1, so a displayed end value typed back
        // lands on the same end.
        EXPECT_EQ (ranged->getValueForText (e.startText), 0.0f);
        EXPECT_EQ (ranged->getValueForText (e.endText), 1.0f);
    }

    // A repeated id would leave the set smaller than the table.
    EXPECT_EQ (ids.size(), std::size (table));
}

// Each parameter feeds its own engine field and no other.
TEST (processorParameterLayout, EachParameterFeedsItsEngineField)
{
    BWJitterloomAudioProcessor p;
    p.prepareToPlay (44100.0, 512);

    for (const auto& e : table)
    {
        SCOPED_TRACE (e.id);
        std::vector<float> before;
        // Snapshot of every engine field before this parameter moves, in table order so each
        // field's old value is found by its row offset.
        for (const auto& other : table)
            before.push_back (p.engine.params.*other.field);

        // A quarter of the way along the range, away from every default.
        parameter (p, e.id).setValueNotifyingHost (0.25f);

        // The row offset &e - table picks this parameter's own slot in the snapshot; the field
        // must have moved and must equal the parameter's raw value, with no block processed in
        // between.
        EXPECT_NE (p.engine.params.*e.field, before[(size_t) (&e - table)]);
        EXPECT_EQ (p.engine.params.*e.field, raw (p, e.id));

        for (const auto& other : table)
        {
            if (&other == &e)
                continue;

            // Every other field must be untouched, which catches a parameter wired to a
            // neighbour's field.
            EXPECT_EQ (p.engine.params.*other.field, before[(size_t) (&other - table)]) << other.id;
        }
    }
}

TEST (processorParameterLayout, NormalisedValuesMapLinearlyOntoTheRanges)
{
    struct Case { const char* id; float atZero, atHalf, atOne; };
    // Half-way values follow start + 0.5 * (end - start): stutterTimeFree 10 + 495 = 505,
    // filterFreq 500 + 5750 = 6250; for the division parameters 9.5 snaps half up to 10.
    const Case cases[] = {
        { "stutterTimeFree", 10, 505, 1000 },  { "refreshTimeFree", 10, 505, 1000 },
        { "stutterTimeBpm", 0, 10, 19 },       { "refreshTimeBpm", 0, 10, 19 },
        { "filterFreq", 500, 6250, 12000 },    { "fadeVol", -36, -18, 0 },
        { "input", -24, 0, 24 },               { "output", -24, 0, 24 },
        { "filterMix", -100, 0, 100 },         { "fadeMix", -100, 0, 100 },
        { "stereoMix", -100, 0, 100 },         { "mix", 0, 50, 100 },
        { "stereoWidth", 0, 50, 100 },
    };

    BWJitterloomAudioProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& param = parameter (p, c.id);
        param.setValueNotifyingHost (0.0f);
        EXPECT_FLOAT_EQ (raw (p, c.id), c.atZero);
        param.setValueNotifyingHost (0.5f);
        // The half point gets a tolerance for float rounding in the conversion; the ends must be
        // exact.
        EXPECT_NEAR (raw (p, c.id), c.atHalf, 1e-4);
        param.setValueNotifyingHost (1.0f);
        EXPECT_FLOAT_EQ (raw (p, c.id), c.atOne);
    }
}

TEST (processorParameterLayout, ValuesSnapHalfUpToTheStepAndClampToTheRange)
{
    struct Case { const char* id; float set, expected; };
    // Ties at half a step go up, 199.5 to 200 and 200.5 to 201, and out-of-range values clamp to
    // the nearer end, such as input 30 to 24 and stutterTimeBpm -1 to 0.
    const Case snapping[] = {
        { "stutterTimeFree", 200.5f, 201 }, { "stutterTimeFree", 199.5f, 200 },
        { "stutterTimeFree", 200.4f, 200 }, { "stutterTimeBpm", 18.6f, 19 },
        { "stutterTimeBpm", 18.4f, 18 },    { "input", 30, 24 },
        { "stutterTimeBpm", -1, 0 },        { "refreshTimeBpm", 25, 19 },
        { "filterFreq", 7999.6f, 8000 },    { "mix", 150, 100 },
    };

    BWJitterloomAudioProcessor p;

    for (const auto& c : snapping)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.set));
        EXPECT_EQ (parameter (p, c.id).getNormalisableRange().snapToLegalValue (c.set), c.expected);
    }

    // Values set through the parameter land on the same legal values.
    for (const auto& c : { Case { "input", 30, 24 }, Case { "stutterTimeBpm", 18.6f, 19 }, Case { "refreshTimeBpm", -1, 0 } })
    {
        // Setting through the parameter must give the same legal value as snapToLegalValue above.
        setRaw (p, c.id, c.set);
        EXPECT_EQ (raw (p, c.id), c.expected) << c.id;
    }
}
