#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class BWJitterloomAudioProcessor;

// The fixed 800x600 editor window: a skin image with 13 rotary sliders and two
// sync toggles on it, each bound to its parameter. Each time control is a pair
// of sliders in one place, free (milliseconds) and synced (note division);
// the pair's toggle decides which one shows.
class BWJitterloomAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    BWJitterloomAudioProcessorEditor (BWJitterloomAudioProcessor& processor,
                                      juce::AudioProcessorValueTreeState& state);
    ~BWJitterloomAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Look of the four 235x235 time sliders: only a white thumb shows over
    // the skin's knob face, with the text box above it.
    class LargeSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LargeSliderLookAndFeel();
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    };

    // The same look for the nine 150x150 sliders, with the text box lower.
    class SmallSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallSliderLookAndFeel();
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    };

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void initializeControls();
    void setUpSlider (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                      const juce::String& parameterId, const juce::String& suffix,
                      juce::LookAndFeel& look);
    void setUpSyncButton (juce::ImageButton& button, std::unique_ptr<ButtonAttachment>& attachment,
                          const juce::String& parameterId, const juce::Image& normalImage,
                          const juce::Image& downImage, std::function<void()> syncHandler);
    void showTimeSliderFor (const juce::String& syncParameterId,
                            juce::Slider& freeSlider, juce::Slider& syncedSlider);

    // Declaration order matters: each attachment is destroyed before the control
    // it binds, and the look-and-feels before the sliders (which the destructor
    // detaches from them first).
    juce::Slider stutterTimeFreeSlider;
    juce::Slider stutterTimeBpmSlider;
    juce::Slider refreshTimeFreeSlider;
    juce::Slider refreshTimeBpmSlider;
    juce::Slider inputSlider;
    juce::Slider mixSlider;
    juce::Slider outputSlider;
    juce::Slider filterFreqSlider;
    juce::Slider filterMixSlider;
    juce::Slider fadeVolSlider;
    juce::Slider fadeMixSlider;
    juce::Slider stereoWidthSlider;
    juce::Slider stereoMixSlider;

    std::unique_ptr<SliderAttachment> stutterTimeFreeAttachment;
    std::unique_ptr<SliderAttachment> stutterTimeBpmAttachment;
    std::unique_ptr<SliderAttachment> refreshTimeFreeAttachment;
    std::unique_ptr<SliderAttachment> refreshTimeBpmAttachment;
    std::unique_ptr<SliderAttachment> inputAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::unique_ptr<SliderAttachment> filterFreqAttachment;
    std::unique_ptr<SliderAttachment> filterMixAttachment;
    std::unique_ptr<SliderAttachment> fadeVolAttachment;
    std::unique_ptr<SliderAttachment> fadeMixAttachment;
    std::unique_ptr<SliderAttachment> stereoWidthAttachment;
    std::unique_ptr<SliderAttachment> stereoMixAttachment;

    juce::ImageButton stutterSyncButton;
    juce::ImageButton refreshSyncButton;

    std::unique_ptr<ButtonAttachment> stutterSyncAttachment;
    std::unique_ptr<ButtonAttachment> refreshSyncAttachment;

    juce::AudioProcessorValueTreeState& apvts;

    LargeSliderLookAndFeel largeSliderLookAndFeel;
    SmallSliderLookAndFeel smallSliderLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWJitterloomAudioProcessorEditor)
};
