// Saved states from anywhere: every hostile shape is either ignored, with
// nothing changed, or restored, and a restored block saves again as a block
// that restores the same values.

#include "HostileStateTexts.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

using namespace testutil;

namespace
{
    std::vector<float> allValues (BWJitterloomAudioProcessor& p)
    {
        std::vector<float> values;
        for (const auto* id : ParameterIds::inOrder())
            values.push_back (raw (p, *id));
        return values;
    }
}

TEST (processorHostileStates, EachShapeIsIgnoredOrRestoredAndSavesAgain)
{
    for (const auto& c : hostilestates::cases())
    {
        BWJitterloomAudioProcessor p;
        setRaw (p, "mix", 42.0f);
        setRaw (p, "input", -5.0f);
        const auto before = save (p);

        restore (p, StateBlock::frame (c.text));

        EXPECT_EQ (raw (p, "input"), -5.0f) << c.name;

        if (c.outcome == hostilestates::Outcome::ignored)
        {
            EXPECT_EQ (raw (p, "mix"), 42.0f) << c.name;
            EXPECT_EQ (save (p), before) << c.name;
            continue;
        }

        EXPECT_EQ (raw (p, "mix"), 7.0f) << c.name;

        BWJitterloomAudioProcessor again;
        restore (again, save (p));
        EXPECT_EQ (allValues (again), allValues (p)) << c.name;
    }
}
