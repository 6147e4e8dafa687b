// The editor's window, its controls' places, styles, look-and-feels and
// bindings, and the texts their boxes show.

#include "EditorTestSupport.h"

using namespace editor_test;
using Editor = BWJitterloomAudioProcessorEditor;

namespace
{
    juce::Label* textBoxOf (juce::Slider& slider)
    {
        for (auto* c : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label;
        return nullptr;
    }
}

TEST_F (EditorTest, OpensAt800x600WithAllControlsInOrderAndPlace)
{
    auto& e = open();

    EXPECT_EQ (e.getWidth(), 800);
    EXPECT_EQ (e.getHeight(), 600);
    EXPECT_FALSE (e.isResizable());
    ASSERT_EQ (e.getNumChildComponents(), 15);

    for (const auto& c : controls())
    {
        SCOPED_TRACE (*c.parameterId);
        auto& comp = child (c.child);
        EXPECT_EQ (comp.getBounds(), c.bounds);

        if (c.isSlider)
        {
            auto& s = slider (c.child);
            EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxAbove);
            EXPECT_TRUE (s.isTextBoxEditable());
            EXPECT_EQ (s.getTextBoxWidth(), 40);
            EXPECT_EQ (s.getTextBoxHeight(), 80);
            EXPECT_EQ (s.getTextValueSuffix(), juce::String (c.suffix));
            EXPECT_EQ (s.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00FFFFFF));

            auto& lookAndFeel = s.getLookAndFeel();
            if (c.large)
                EXPECT_NE (dynamic_cast<Editor::LargeSliderLookAndFeel*> (&lookAndFeel), nullptr);
            else
                EXPECT_NE (dynamic_cast<Editor::SmallSliderLookAndFeel*> (&lookAndFeel), nullptr);
        }
        else
        {
            auto& b = button (c.child);
            EXPECT_TRUE (b.isVisible());
            EXPECT_TRUE (b.getClickingTogglesState());
            EXPECT_EQ (b.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
            // The buttons keep the framework's look.
            EXPECT_EQ (&b.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
        }
    }

    for (int small = 6; small < 15; ++small)
        EXPECT_TRUE (child (small).isVisible());
}

// Where the knob and the text box of every slider land in the window: on the
// skin's knob faces and display windows.
TEST_F (EditorTest, KnobAreasAndTextBoxesLandOnTheSkin)
{
    open();

    for (const auto& c : controls())
    {
        if (! c.isSlider)
            continue;

        SCOPED_TRACE (*c.parameterId);
        auto& s = slider (c.child);
        const auto origin = c.bounds.getPosition();
        const auto layout = s.getLookAndFeel().getSliderLayout (s);

        const auto expectedKnob = c.large ? juce::Rectangle<int> (origin.x - 5, 160, 235, 155)
                                          : juce::Rectangle<int> (origin.x - 5, origin.y + 40, 150, 70);
        const auto expectedBox = c.large ? juce::Rectangle<int> (origin.x + 72, 124, 80, 20)
                                         : juce::Rectangle<int> (origin.x + 29, origin.y + 20, 80, 20);

        EXPECT_EQ (layout.sliderBounds + origin, expectedKnob);

        auto* box = textBoxOf (s);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getBounds() + origin, expectedBox);
    }

    // The text boxes of the two sliders that reach past the window lie inside it.
    EXPECT_EQ (textBoxOf (slider (6))->getBounds() + juce::Point<int> (-9, 262), juce::Rectangle<int> (20, 282, 80, 20));
    EXPECT_EQ (textBoxOf (slider (8))->getBounds() + juce::Point<int> (669, 262), juce::Rectangle<int> (698, 282, 80, 20));
}

TEST (SliderLookAndFeels, PlaceKnobAndFixedSizeTextBox)
{
    Editor::LargeSliderLookAndFeel large;
    Editor::SmallSliderLookAndFeel small;

    struct Case
    {
        juce::LookAndFeel* lookAndFeel;
        int width, height;
        juce::Rectangle<int> knob, textBox;
    };

    const Case cases[] {
        { &large, 235, 235, { -5, 40, 235, 155 }, { 72, 4, 80, 20 } },  // (235 - 80) / 2 truncates to 77
        { &small, 150, 150, { -5, 40, 150, 70 }, { 29, 20, 80, 20 } },
        // Narrower than the box: the division truncates toward zero, (75 - 80) / 2 = -2.
        { &large, 75, 235, { -5, 40, 75, 155 }, { -7, 4, 80, 20 } },
        { &small, 75, 150, { -5, 40, 75, 70 }, { -8, 20, 80, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        juce::Slider s (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxAbove);
        s.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 40, 80);
        s.setSize (c.width, c.height);

        const auto layout = c.lookAndFeel->getSliderLayout (s);
        EXPECT_EQ (layout.sliderBounds, c.knob);
        EXPECT_EQ (layout.textBoxBounds, c.textBox);

        // The box stays 80x20 whatever size the slider asks for its text box.
        s.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 100, 30);
        const auto other = c.lookAndFeel->getSliderLayout (s);
        EXPECT_EQ (other.textBoxBounds.getWidth(), 80);
        EXPECT_EQ (other.textBoxBounds.getHeight(), 20);
        EXPECT_EQ (other.sliderBounds.getPosition(), juce::Point<int> (-5, 40));
    }
}

TEST (SliderLookAndFeels, ShowOnlyAWhiteThumb)
{
    Editor::LargeSliderLookAndFeel large;
    Editor::SmallSliderLookAndFeel small;
    const juce::LookAndFeel_V4 plain;

    for (juce::LookAndFeel* lookAndFeel : { static_cast<juce::LookAndFeel*> (&large), static_cast<juce::LookAndFeel*> (&small) })
    {
        EXPECT_EQ (lookAndFeel->findColour (juce::Slider::thumbColourId), juce::Colour (0xFFFFFFFF));
        EXPECT_EQ (lookAndFeel->findColour (juce::Slider::rotarySliderOutlineColourId), juce::Colour (0x00FFFFFF));
        EXPECT_EQ (lookAndFeel->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0x00FFFFFF));
        // Everything else is the framework's V4 look.
        EXPECT_EQ (lookAndFeel->findColour (juce::Slider::textBoxTextColourId), plain.findColour (juce::Slider::textBoxTextColourId));
    }

    // Drawn over a black ground, a knob shows white at its thumb and nothing of
    // its arcs. A 150x150 slider's knob area is (-5, 40, 150, 70): centre (70, 75).
    juce::Slider s (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxAbove);
    s.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 40, 80);
    s.setLookAndFeel (&small);
    s.setRange (0.0, 1.0);
    s.setValue (0.5);
    s.setBounds (0, 0, 150, 150);
    juce::Image image (juce::Image::RGB, 150, 150, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        s.paint (g);
    }
    s.setLookAndFeel (nullptr);

    // At half travel the thumb sits at twelve o'clock, 21 pixels above the centre.
    EXPECT_EQ (image.getPixelAt (70, 54), juce::Colour (0xFFFFFFFF));
    // On the arc, well away from the thumb: nothing drawn.
    EXPECT_EQ (image.getPixelAt (70 - 21, 75), juce::Colour (0xFF000000));
    EXPECT_EQ (image.getPixelAt (70 + 21, 75), juce::Colour (0xFF000000));
}

// Each control is bound to its own parameter both ways, and its box shows the
// parameter's text with the slider's suffix.
TEST_F (EditorTest, EveryControlFollowsAndDrivesItsParameter)
{
    struct Case
    {
        int child;
        float value;
        const char* text;
    };

    const Case cases[] {
        { 0, 200.0f, "200 ms" },
        { 1, 11.0f, "1/8 D" },
        { 3, 1000.0f, "1000 ms" },
        { 4, 19.0f, "2 BARS" },
        { 6, -12.0f, "-12.00 dB" },
        { 7, 100.0f, "100.00 %" },
        { 8, 3.5f, "3.50 dB" },
        { 9, 8000.0f, "8.00 kHz" },
        { 10, -50.0f, "-50.00 %" },
        { 11, -36.0f, "-36.00 dB" },
        { 12, 25.0f, "25.00 %" },
        { 13, 60.0f, "60.00 %" },
        { 14, -100.0f, "-100.00 %" },
    };

    open();

    for (const auto& c : cases)
    {
        const auto& id = *controls()[(size_t) c.child].parameterId;
        SCOPED_TRACE (id);
        auto& s = slider (c.child);

        setRaw (id, c.value);
        EXPECT_FLOAT_EQ ((float) s.getValue(), c.value);
        ASSERT_NE (textBoxOf (s), nullptr);
        EXPECT_EQ (textBoxOf (s)->getText(), juce::String (c.text));

        // And back: moving the slider sets the parameter, and only this one.
        const auto before = processor.apvts.copyState().createXml()->toString();
        const auto moved = (float) s.getMinimum();
        s.setValue (moved, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (raw (id), moved);
        setRaw (id, c.value);
        EXPECT_EQ (processor.apvts.copyState().createXml()->toString(), before);
    }

    // The filter frequency's own unit switches at 1000 Hz; no suffix is added.
    setRaw (Id::filterFreq, 500.0f);
    EXPECT_EQ (textBoxOf (slider (9))->getText(), "500 Hz");

    // Typing into a box goes through the parameter's parser.
    textBoxOf (slider (0))->setText ("350 ms", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (Id::stutterTimeFree), 350.0f);
    textBoxOf (slider (4))->setText ("1/4 T", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (Id::refreshTimeBpm), 12.0f);

    // The toggles follow their switch parameters too.
    setRaw (Id::stutterSync, 0.0f);
    EXPECT_FALSE (button (stutterButton).getToggleState());
    EXPECT_TRUE (button (refreshButton).getToggleState());
    setRaw (Id::refreshSync, 0.0f);
    EXPECT_FALSE (button (refreshButton).getToggleState());
}
