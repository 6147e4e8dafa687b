#pragma once

#include <gtest/gtest.h>

#include "ParameterIds.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <memory>
#include <vector>

namespace juce
{
    // The framework's own message pump (not in its public headers): lets a test
    // run the messages that other threads posted to the message thread.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace editor_test
{
    // The editor's 15 controls in the order the editor adds them (back to front),
    // with their parameter, bounds and text-box suffix.
    struct Control
    {
        int child;
        const juce::String* parameterId;
        juce::Rectangle<int> bounds;
        bool isSlider;
        bool large;
        const char* suffix;
    };

    namespace Id = ParameterIds;

    inline const std::vector<Control>& controls()
    {
        static const std::vector<Control> table {
            { 0, &Id::stutterTimeFree, { 110, 120, 235, 235 }, true, true, " ms" },
            { 1, &Id::stutterTimeBpm, { 110, 120, 235, 235 }, true, true, "" },
            { 2, &Id::stutterSync, { 173, 375, 45, 16 }, false, false, "" },
            { 3, &Id::refreshTimeFree, { 464, 120, 235, 235 }, true, true, " ms" },
            { 4, &Id::refreshTimeBpm, { 464, 120, 235, 235 }, true, true, "" },
            { 5, &Id::refreshSync, { 513, 375, 45, 16 }, false, false, "" },
            { 6, &Id::input, { -9, 262, 150, 150 }, true, false, " dB" },
            { 7, &Id::mix, { 330, 262, 150, 150 }, true, false, " %" },
            { 8, &Id::output, { 669, 262, 150, 150 }, true, false, " dB" },
            { 9, &Id::filterFreq, { 14, 430, 150, 150 }, true, false, "" },
            { 10, &Id::filterMix, { 112, 430, 150, 150 }, true, false, " %" },
            { 11, &Id::fadeVol, { 281, 430, 150, 150 }, true, false, " dB" },
            { 12, &Id::fadeMix, { 379, 430, 150, 150 }, true, false, " %" },
            { 13, &Id::stereoWidth, { 547, 430, 150, 150 }, true, false, " %" },
            { 14, &Id::stereoMix, { 644, 430, 150, 150 }, true, false, " %" },
        };
        return table;
    }

    enum Child
    {
        stutterFree = 0, stutterBpm = 1, stutterButton = 2,
        refreshFree = 3, refreshBpm = 4, refreshButton = 5
    };

    // Runs what other threads have posted to the message thread (bounded, as
    // the framework's own timers keep posting).
    inline void runPendingMessages()
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false };
    }

    inline juce::MouseEvent mouseEventAt (juce::Component& c)
    {
        return mouseEventAt (c, c.getLocalBounds().getCentre().toFloat());
    }

    // What the mouse does to a component on a click at a point of its own
    // (its centre unless given): enter, press, release, leave. There is no
    // window, so the events go straight to the component.
    inline void click (juce::Component& c, juce::Point<int> at)
    {
        const auto e = mouseEventAt (c, at.toFloat());
        c.mouseEnter (e);
        c.mouseDown (e);
        c.mouseUp (e);
        c.mouseExit (e);
    }

    inline void click (juce::Component& c) { click (c, c.getLocalBounds().getCentre()); }

    class EditorTest : public ::testing::Test
    {
    protected:
        void TearDown() override { editor.reset(); }

        juce::AudioProcessorEditor& open()
        {
            editor.reset (processor.createEditor());
            return *editor;
        }

        juce::Component& child (int index) { return *editor->getChildComponent (index); }
        juce::Slider& slider (int index) { return dynamic_cast<juce::Slider&> (child (index)); }
        juce::ImageButton& button (int index) { return dynamic_cast<juce::ImageButton&> (child (index)); }

        juce::RangedAudioParameter& parameter (const juce::String& id) { return testsupport::parameter (processor, id); }
        float raw (const juce::String& id) { return testsupport::raw (processor, id); }

        // A change as the host makes it: through the parameter, with notification.
        void setRaw (const juce::String& id, float value) { testsupport::setRaw (processor, id, value); }

        // A click where the user makes it, at a point of the control's place in
        // the shown and painted window (its centre unless given, in the
        // control's own coordinates): it goes to whatever the editor finds
        // under that point, which must be the control.
        void clickWhereShown (juce::Component& control, juce::Point<int> local)
        {
            editor->setVisible (true);
            editor->createComponentSnapshot (editor->getLocalBounds());
            const auto point = control.getPosition() + local;
            auto* under = editor->getComponentAt (point);
            ASSERT_EQ (under, &control) << "at " << point.toString() << " the editor finds "
                                        << (under == nullptr ? "nothing" : under == editor.get() ? "only itself" : "another control");
            click (*under, local);
        }

        void clickWhereShown (juce::Component& control) { clickWhereShown (control, control.getLocalBounds().getCentre()); }

        bool showsSynced (int freeChild, int bpmChild)
        {
            const auto freeVisible = child (freeChild).isVisible();
            const auto bpmVisible = child (bpmChild).isVisible();
            EXPECT_NE (freeVisible, bpmVisible) << "exactly one slider of a pair must show";
            return bpmVisible;
        }

        BWJitterloomAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}
