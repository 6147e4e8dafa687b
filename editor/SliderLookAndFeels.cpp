#include "PluginEditor.h"

namespace
{
    // Only the thumb shows: the arcs are drawn fully transparent so the skin's
    // knob face stays visible under them.
    void setKnobColours (juce::LookAndFeel_V4& lookAndFeel)
    {
        lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colour (0xFFFFFFFF));
        lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00FFFFFF));
        lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x00FFFFFF));
    }

    // The base layout reserves the slider's text-box height above the knob; the
    // knob is then moved into that band and the text box replaced by a fixed
    // 80x20 box, so both land on the skin's knob face and display window.
    juce::Slider::SliderLayout placeKnobAndTextBox (juce::Slider::SliderLayout layout,
                                                    const juce::Slider& slider, int textBoxShiftLeft, int textBoxTop)
    {
        layout.sliderBounds.setPosition (-5, 40);
        layout.textBoxBounds = { (slider.getWidth() - 80) / 2 - textBoxShiftLeft, textBoxTop, 80, 20 };
        return layout;
    }
}

BWJitterloomAudioProcessorEditor::LargeSliderLookAndFeel::LargeSliderLookAndFeel()
{
    setKnobColours (*this);
}

juce::Slider::SliderLayout BWJitterloomAudioProcessorEditor::LargeSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return placeKnobAndTextBox (juce::LookAndFeel_V2::getSliderLayout (slider), slider, 5, 4);
}

BWJitterloomAudioProcessorEditor::SmallSliderLookAndFeel::SmallSliderLookAndFeel()
{
    setKnobColours (*this);
}

juce::Slider::SliderLayout BWJitterloomAudioProcessorEditor::SmallSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return placeKnobAndTextBox (juce::LookAndFeel_V2::getSliderLayout (slider), slider, 6, 20);
}
