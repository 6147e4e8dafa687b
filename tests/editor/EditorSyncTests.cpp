// The sync toggles and the time-slider pairs they switch.

#include "EditorTestSupport.h"

#include <thread>

using namespace editor_test;

TEST_F (EditorTest, DefaultsShowBothSyncedSlidersAndLitToggles)
{
    open();

    EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));
    EXPECT_TRUE (showsSynced (refreshFree, refreshBpm));
    EXPECT_TRUE (button (stutterButton).getToggleState());
    EXPECT_TRUE (button (refreshButton).getToggleState());
}

TEST_F (EditorTest, EachPairOpensFollowingOnlyItsOwnSyncParameter)
{
    struct Case
    {
        float stutterSync, refreshSync;
    };

    for (const auto c : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.0f, 0.0f } })
    {
        setRaw (Id::stutterSync, c.stutterSync);
        setRaw (Id::refreshSync, c.refreshSync);
        open();

        EXPECT_EQ (showsSynced (stutterFree, stutterBpm), c.stutterSync > 0.5f);
        EXPECT_EQ (showsSynced (refreshFree, refreshBpm), c.refreshSync > 0.5f);
        EXPECT_EQ (button (stutterButton).getToggleState(), c.stutterSync > 0.5f);
        EXPECT_EQ (button (refreshButton).getToggleState(), c.refreshSync > 0.5f);
    }
}

TEST_F (EditorTest, ClickingAToggleFlipsItsParameterAndItsPair)
{
    open();

    clickWhereShown (button (stutterButton));
    EXPECT_EQ (raw (Id::stutterSync), 0.0f);
    EXPECT_FALSE (button (stutterButton).getToggleState());
    EXPECT_FALSE (showsSynced (stutterFree, stutterBpm));
    // The other pair is untouched.
    EXPECT_EQ (raw (Id::refreshSync), 1.0f);
    EXPECT_TRUE (showsSynced (refreshFree, refreshBpm));

    clickWhereShown (button (stutterButton));
    EXPECT_EQ (raw (Id::stutterSync), 1.0f);
    EXPECT_TRUE (button (stutterButton).getToggleState());
    EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));

    clickWhereShown (button (refreshButton));
    EXPECT_EQ (raw (Id::refreshSync), 0.0f);
    EXPECT_FALSE (showsSynced (refreshFree, refreshBpm));
    EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));
}

// Every state change of a toggle (hover, press, release) runs its handler,
// which sets the pair from the parameter state alone.
TEST_F (EditorTest, HoveringRunsTheHandlerWhichReadsOnlyTheParameter)
{
    open();
    auto& b = button (stutterButton);
    const auto e = mouseEventAt (b);

    // While the pair matches, moving over and off changes nothing.
    for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonOver, juce::Button::buttonNormal })
    {
        b.setState (state);
        EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));
    }

    // Knock the pair out of step: the next hover puts it back.
    child (stutterFree).setVisible (true);
    child (stutterBpm).setVisible (false);
    static_cast<juce::Component&> (b).mouseEnter (e);
    EXPECT_EQ (b.getState(), juce::Button::buttonOver);
    EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));

    // The handler ignores the button's own toggle state.
    b.setToggleState (false, juce::dontSendNotification);
    static_cast<juce::Component&> (b).mouseExit (e);
    EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));
    EXPECT_EQ (raw (Id::stutterSync), 1.0f);
}

// A sync parameter changed from outside the editor, with no mouse near it.
TEST_F (EditorTest, PairFollowsAutomationOnTheMessageThread)
{
    open();

    setRaw (Id::stutterSync, 0.0f);
    EXPECT_FALSE (button (stutterButton).getToggleState());
    EXPECT_FALSE (showsSynced (stutterFree, stutterBpm));
    EXPECT_TRUE (showsSynced (refreshFree, refreshBpm));

    setRaw (Id::refreshSync, 0.0f);
    EXPECT_FALSE (showsSynced (refreshFree, refreshBpm));

    setRaw (Id::stutterSync, 1.0f);
    EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));
    EXPECT_FALSE (showsSynced (refreshFree, refreshBpm));
}

TEST_F (EditorTest, PairFollowsARestoredState)
{
    setRaw (Id::stutterSync, 0.0f);
    juce::MemoryBlock stutterFreeState;
    processor.getStateInformation (stutterFreeState);
    setRaw (Id::stutterSync, 1.0f);

    open();
    ASSERT_TRUE (showsSynced (stutterFree, stutterBpm));

    processor.setStateInformation (stutterFreeState.getData(), (int) stutterFreeState.getSize());
    EXPECT_EQ (raw (Id::stutterSync), 0.0f);
    EXPECT_FALSE (showsSynced (stutterFree, stutterBpm));
    EXPECT_TRUE (showsSynced (refreshFree, refreshBpm));
}

// Some hosts set parameters from their audio thread. The editor is left alone
// there; the pair follows once the message thread has run the change.
TEST_F (EditorTest, PairFollowsAChangeFromAnotherThreadOnlyOnTheMessageThread)
{
    open();

    std::thread audio ([this] { setRaw (Id::refreshSync, 0.0f); });
    audio.join();

    EXPECT_EQ (raw (Id::refreshSync), 0.0f);
    EXPECT_TRUE (showsSynced (refreshFree, refreshBpm)) << "the editor changed off the message thread";

    runPendingMessages();
    EXPECT_FALSE (button (refreshButton).getToggleState());
    EXPECT_FALSE (showsSynced (refreshFree, refreshBpm));
    EXPECT_TRUE (showsSynced (stutterFree, stutterBpm));
}

// The toggle's artwork is a pill with rounded ends, drawn narrower than the
// button and centred in it: the whole button is the target, including the
// margins beside the pill and its rounded corners, where nothing is drawn.
TEST_F (EditorTest, ATogglesTransparentMarginsAndCornersRespondToClicks)
{
    struct Spot
    {
        const char* where;
        juce::Point<int> at;   // in the 45x16 button
    };

    const Spot spots[] = {
        { "left margin, top", { 0, 0 } },      { "left margin, middle", { 2, 8 } },
        { "right margin, bottom", { 44, 15 } }, { "right margin, middle", { 42, 8 } },
        { "top-left corner", { 5, 0 } },        { "bottom-left corner", { 5, 15 } },
        { "top-right corner", { 38, 0 } },      { "bottom-right corner", { 38, 15 } },
    };

    open();

    for (const auto& [index, id] : { std::pair { stutterButton, &Id::stutterSync }, std::pair { refreshButton, &Id::refreshSync } })
    {
        auto& b = button (index);

        for (const auto& spot : spots)
        {
            SCOPED_TRACE (*id + ", " + spot.where);
            const auto before = raw (*id);

            // Nothing of the toggle is drawn there, in its present state.
            const auto drawn = b.createComponentSnapshot (b.getLocalBounds());
            ASSERT_EQ (drawn.getPixelAt (spot.at.x, spot.at.y).getAlpha(), 0);

            clickWhereShown (b, spot.at);

            EXPECT_EQ (raw (*id), 1.0f - before);
            EXPECT_EQ (b.getToggleState(), raw (*id) > 0.5f);
            EXPECT_EQ (showsSynced (index == stutterButton ? stutterFree : refreshFree,
                                    index == stutterButton ? stutterBpm : refreshBpm),
                       raw (*id) > 0.5f);
        }
    }
}
