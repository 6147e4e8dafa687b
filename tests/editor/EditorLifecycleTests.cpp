// Opening, closing and reopening the editor on one processor.

#include "EditorTestSupport.h"

using namespace editor_test;

TEST_F (EditorTest, ReopenedEditorShowsCurrentValuesAndIsIndependent)
{
    open();
    slider (stutterFree).setValue (420.0, juce::sendNotificationSync);
    click (button (refreshButton));
    ASSERT_EQ (raw (Id::refreshSync), 0.0f);

    editor.reset();
    // Changes while the view is closed reach no editor and no stale listener.
    setRaw (Id::mix, 37.5f);
    setRaw (Id::stutterSync, 0.0f);

    auto* first = &open();
    EXPECT_FLOAT_EQ ((float) slider (stutterFree).getValue(), 420.0f);
    EXPECT_FLOAT_EQ ((float) slider (7).getValue(), 37.5f);
    EXPECT_FALSE (showsSynced (stutterFree, stutterBpm));
    EXPECT_FALSE (showsSynced (refreshFree, refreshBpm));

    // A second editor open at the same time shares nothing but the parameters.
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    EXPECT_NE (second.get(), first);
    dynamic_cast<juce::Slider&> (*second->getChildComponent (7)).setValue (80.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (Id::mix), 80.0f);
    EXPECT_FLOAT_EQ ((float) slider (7).getValue(), 80.0f);
    EXPECT_NE (&slider (7).getLookAndFeel(),
               &dynamic_cast<juce::Slider&> (*second->getChildComponent (7)).getLookAndFeel());
    second.reset();

    slider (7).setValue (12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (Id::mix), 12.0f);
}

// Each slider must let go of its look-and-feel while that look-and-feel still
// exists. A slider rebuilds its text box when its look-and-feel changes, so the
// moment its old box goes shows when that happened.
TEST_F (EditorTest, SlidersLetGoOfTheirLookAndFeelsBeforeTheseAreDestroyed)
{
    struct LookAndFeels
    {
        juce::WeakReference<juce::LookAndFeel> large, small;
        const juce::LookAndFeel* largeAddress = nullptr;
        const juce::LookAndFeel* smallAddress = nullptr;
        bool checked = false, aliveWhenFirstBoxWent = false;
    };

    struct BoxWatcher : juce::ComponentListener
    {
        BoxWatcher (LookAndFeels& l, juce::Slider& s) : lookAndFeels (l), slider (s) {}

        void componentBeingDeleted (juce::Component& box) override
        {
            box.removeComponentListener (this);
            deleted = true;

            if (! lookAndFeels.checked)
            {
                lookAndFeels.checked = true;
                lookAndFeels.aliveWhenFirstBoxWent = lookAndFeels.large != nullptr && lookAndFeels.small != nullptr;
                // Let go of them, so that only the editor's own references count
                // when they are destroyed.
                lookAndFeels.large = nullptr;
                lookAndFeels.small = nullptr;
            }

            const auto* current = &slider.getLookAndFeel();
            sliderDetached = current != lookAndFeels.largeAddress && current != lookAndFeels.smallAddress;
        }

        LookAndFeels& lookAndFeels;
        juce::Slider& slider;
        bool deleted = false, sliderDetached = false;
    };

    open();
    LookAndFeels lookAndFeels;
    lookAndFeels.large = &slider (stutterFree).getLookAndFeel();
    lookAndFeels.small = &slider (14).getLookAndFeel();
    lookAndFeels.largeAddress = lookAndFeels.large.get();
    lookAndFeels.smallAddress = lookAndFeels.small.get();
    ASSERT_NE (lookAndFeels.largeAddress, lookAndFeels.smallAddress);

    std::vector<std::unique_ptr<BoxWatcher>> watchers;
    for (const auto& c : controls())
    {
        if (! c.isSlider)
            continue;

        auto& s = slider (c.child);
        watchers.push_back (std::make_unique<BoxWatcher> (lookAndFeels, s));
        for (auto* box : s.getChildren())
            if (dynamic_cast<juce::Label*> (box) != nullptr)
                box->addComponentListener (watchers.back().get());
    }
    ASSERT_EQ (watchers.size(), 13u);

    editor.reset();

    EXPECT_TRUE (lookAndFeels.aliveWhenFirstBoxWent);
    for (const auto& w : watchers)
    {
        EXPECT_TRUE (w->deleted);
        EXPECT_TRUE (w->sliderDetached);
    }

    // No attachment outlived its control: parameter changes now reach nothing.
    for (const auto& c : controls())
        setRaw (*c.parameterId, parameter (*c.parameterId).convertFrom0to1 (0.25f));
}
