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
    struct BoxWatcher : juce::ComponentListener
    {
        juce::Slider* slider = nullptr;
        juce::WeakReference<juce::LookAndFeel> large, small;
        bool deleted = false, lookAndFeelsAlive = false, sliderDetached = false;

        void componentBeingDeleted (juce::Component& box) override
        {
            box.removeComponentListener (this);
            deleted = true;
            lookAndFeelsAlive = large != nullptr && small != nullptr;
            if (lookAndFeelsAlive)
                sliderDetached = &slider->getLookAndFeel() != large.get() && &slider->getLookAndFeel() != small.get();
        }
    };

    open();
    juce::WeakReference<juce::LookAndFeel> large (&slider (stutterFree).getLookAndFeel());
    juce::WeakReference<juce::LookAndFeel> small (&slider (14).getLookAndFeel());
    ASSERT_NE (large.get(), small.get());

    std::vector<std::unique_ptr<BoxWatcher>> watchers;
    for (const auto& c : controls())
    {
        if (! c.isSlider)
            continue;

        auto& s = slider (c.child);
        auto w = std::make_unique<BoxWatcher>();
        w->slider = &s;
        w->large = large;
        w->small = small;
        for (auto* box : s.getChildren())
            if (dynamic_cast<juce::Label*> (box) != nullptr)
                box->addComponentListener (w.get());
        watchers.push_back (std::move (w));
    }
    ASSERT_EQ (watchers.size(), 13u);

    editor.reset();

    EXPECT_EQ (large.get(), nullptr);
    EXPECT_EQ (small.get(), nullptr);
    for (size_t i = 0; i < watchers.size(); ++i)
    {
        SCOPED_TRACE (*controls()[i < 2 ? i : i < 4 ? i + 1 : i + 2].parameterId);
        EXPECT_TRUE (watchers[i]->deleted);
        EXPECT_TRUE (watchers[i]->lookAndFeelsAlive);
        EXPECT_TRUE (watchers[i]->sliderDetached);
    }

    // No attachment outlived its control: parameter changes now reach nothing.
    for (const auto& c : controls())
        setRaw (*c.parameterId, parameter (*c.parameterId).convertFrom0to1 (0.25f));
}
