// Saved states from anywhere: every hostile shape is either ignored, with
// nothing changed, or restored, and a restored block saves again as a block
// that restores the same values.

#include "HostileStateTexts.h"
#include "ProcessorTestUtils.h"
#include "XmlScreen.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

using namespace testutil;

namespace
{
    // Runs f to its end on a thread with the given stack, as a host's worker
    // thread may have. A wide guard below the stack makes any overflow fault,
    // however large the frame that overflows.
    void runOnStackOf (size_t stackBytes, std::function<void()> f)
    {
        pthread_attr_t attributes;
        ASSERT_EQ (pthread_attr_init (&attributes), 0);
        ASSERT_EQ (pthread_attr_setstacksize (&attributes, stackBytes), 0);
        ASSERT_EQ (pthread_attr_setguardsize (&attributes, (size_t) 64 << 20), 0);

        pthread_t thread;
        const auto started = pthread_create (&thread, &attributes, [] (void* body) -> void*
                                             {
                                                 (*static_cast<std::function<void()>*> (body))();
                                                 return nullptr;
                                             }, &f);
        pthread_attr_destroy (&attributes);
        ASSERT_EQ (started, 0);
        ASSERT_EQ (pthread_join (thread, nullptr), 0);
    }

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

// Hosts may restore and save on worker threads with small stacks. The deepest
// block that is restored goes through the framework's recursive parser and
// writer; a far deeper one must be refused before it reaches them.
TEST (processorHostileStates, DeepestRestoredAndDeeperIgnoredBlocksFitASmallThreadStack)
{
    struct Case
    {
        int levels;   // below the root
        hostilestates::Outcome outcome;
    };

    const Case cases[] = {
        { XmlScreen::maximumDepth - 1, hostilestates::Outcome::restored },
        { 100000, hostilestates::Outcome::ignored },
    };

    for (const auto c : cases)
    {
        SCOPED_TRACE (c.levels);
        BWJitterloomAudioProcessor p;
        setRaw (p, "mix", 42.0f);
        const auto block = StateBlock::frame (hostilestates::withMix (hostilestates::nested (c.levels)));
        juce::MemoryBlock saved;

        runOnStackOf (256 * 1024, [&]
        {
            restore (p, block);
            saved = save (p);
        });

        BWJitterloomAudioProcessor again;
        restore (again, saved);

        if (c.outcome == hostilestates::Outcome::ignored)
        {
            EXPECT_EQ (raw (p, "mix"), 42.0f);
            EXPECT_EQ (raw (again, "mix"), 42.0f);
            continue;
        }

        EXPECT_EQ (raw (p, "mix"), 7.0f);
        EXPECT_EQ (raw (again, "mix"), 7.0f);
        // The save wrote the nesting back out, so the deep write ran there too.
        const auto text = textOf (saved);
        int opened = 0;
        for (auto at = text.indexOf ("<a"); at >= 0; at = text.indexOf (at + 1, "<a"))
            ++opened;
        EXPECT_EQ (opened, c.levels);
    }
}
