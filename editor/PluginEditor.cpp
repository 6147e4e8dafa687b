#include "PluginEditor.h"

#include "JitterloomImages.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "SkinPainter.h"

BWJitterloomAudioProcessorEditor::BWJitterloomAudioProcessorEditor (BWJitterloomAudioProcessor& p,
                                                                    juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p), apvts (state)
{
    initializeControls();

    // Last, so that the resized() it triggers finds every control set up.
    setSize (800, 600);
}

BWJitterloomAudioProcessorEditor::~BWJitterloomAudioProcessorEditor()
{
    // The look-and-feels are destroyed before the sliders; no slider may still
    // point at one by then.
    for (auto* slider : { &stutterTimeFreeSlider, &stutterTimeBpmSlider, &refreshTimeFreeSlider,
                          &refreshTimeBpmSlider, &inputSlider, &mixSlider, &outputSlider,
                          &filterFreqSlider, &filterMixSlider, &fadeVolSlider, &fadeMixSlider,
                          &stereoWidthSlider, &stereoMixSlider })
        slider->setLookAndFeel (nullptr);
}

void BWJitterloomAudioProcessorEditor::paint (juce::Graphics& g)
{
    EditorSkin::draw (g, getLocalBounds().toFloat(), JitterloomImages::skin_png, JitterloomImages::skin_pngSize);
}

void BWJitterloomAudioProcessorEditor::initializeControls()
{
    const auto toggleDownImage = juce::ImageCache::getFromMemory (JitterloomImages::toggleon_png,
                                                                  JitterloomImages::toggleon_pngSize);
    const auto toggleNormalImage = juce::ImageCache::getFromMemory (JitterloomImages::toggleoff_png,
                                                                    JitterloomImages::toggleoff_pngSize);

    setUpSlider (stutterTimeFreeSlider, stutterTimeFreeAttachment, ParameterIds::stutterTimeFree, " ms", largeSliderLookAndFeel);
    setUpSlider (stutterTimeBpmSlider, stutterTimeBpmAttachment, ParameterIds::stutterTimeBpm, {}, largeSliderLookAndFeel);
    showTimeSliderFor (ParameterIds::stutterSync, stutterTimeFreeSlider, stutterTimeBpmSlider);
    setUpSyncButton (stutterSyncButton, stutterSyncAttachment, ParameterIds::stutterSync,
                     toggleNormalImage, toggleDownImage,
                     [this] { showTimeSliderFor (ParameterIds::stutterSync, stutterTimeFreeSlider, stutterTimeBpmSlider); });

    setUpSlider (refreshTimeFreeSlider, refreshTimeFreeAttachment, ParameterIds::refreshTimeFree, " ms", largeSliderLookAndFeel);
    setUpSlider (refreshTimeBpmSlider, refreshTimeBpmAttachment, ParameterIds::refreshTimeBpm, {}, largeSliderLookAndFeel);
    showTimeSliderFor (ParameterIds::refreshSync, refreshTimeFreeSlider, refreshTimeBpmSlider);
    setUpSyncButton (refreshSyncButton, refreshSyncAttachment, ParameterIds::refreshSync,
                     toggleNormalImage, toggleDownImage,
                     [this] { showTimeSliderFor (ParameterIds::refreshSync, refreshTimeFreeSlider, refreshTimeBpmSlider); });

    // The parameters' own texts carry no unit except the filter frequency's.
    setUpSlider (inputSlider, inputAttachment, ParameterIds::input, " dB", smallSliderLookAndFeel);
    setUpSlider (mixSlider, mixAttachment, ParameterIds::mix, " %", smallSliderLookAndFeel);
    setUpSlider (outputSlider, outputAttachment, ParameterIds::output, " dB", smallSliderLookAndFeel);
    setUpSlider (filterFreqSlider, filterFreqAttachment, ParameterIds::filterFreq, {}, smallSliderLookAndFeel);
    setUpSlider (filterMixSlider, filterMixAttachment, ParameterIds::filterMix, " %", smallSliderLookAndFeel);
    setUpSlider (fadeVolSlider, fadeVolAttachment, ParameterIds::fadeVol, " dB", smallSliderLookAndFeel);
    setUpSlider (fadeMixSlider, fadeMixAttachment, ParameterIds::fadeMix, " %", smallSliderLookAndFeel);
    setUpSlider (stereoWidthSlider, stereoWidthAttachment, ParameterIds::stereoWidth, " %", smallSliderLookAndFeel);
    setUpSlider (stereoMixSlider, stereoMixAttachment, ParameterIds::stereoMix, " %", smallSliderLookAndFeel);
}

void BWJitterloomAudioProcessorEditor::setUpSlider (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                                                    const juce::String& parameterId, const juce::String& suffix,
                                                    juce::LookAndFeel& look)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The 80-pixel text-box height makes the base layout leave a band above the
    // knob, which the look-and-feels then fill with the knob and an 80x20 box.
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 40, 80);
    slider.setTextValueSuffix (suffix);
    slider.setLookAndFeel (&look);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00FFFFFF));
    addAndMakeVisible (slider);
    attachment = std::make_unique<SliderAttachment> (apvts, parameterId, slider);
}

void BWJitterloomAudioProcessorEditor::setUpSyncButton (juce::ImageButton& button, std::unique_ptr<ButtonAttachment>& attachment,
                                                        const juce::String& parameterId, const juce::Image& normalImage,
                                                        const juce::Image& downImage, std::function<void()> syncHandler)
{
    const juce::Colour noOverlay (0x00000000);
    button.setImages (true, true, true,
                      normalImage, 1.0f, noOverlay,
                      normalImage, 1.0f, noOverlay,
                      downImage, 1.0f, noOverlay,
                      0.0f);
    button.setState (juce::Button::buttonNormal);
    button.setClickingTogglesState (true);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (button);
    attachment = std::make_unique<ButtonAttachment> (apvts, parameterId, button);
    // Installed after the attachment, whose first update must not run it.
    button.onStateChange = std::move (syncHandler);
}

void BWJitterloomAudioProcessorEditor::showTimeSliderFor (const juce::String& syncParameterId,
                                                          juce::Slider& freeSlider, juce::Slider& syncedSlider)
{
    // Read the parameter object itself rather than the state's cached raw value:
    // when the sync parameter changes from outside the editor, the button
    // attachment hears of it (and runs this) before the state's cache is
    // updated, while the parameter already holds the new value. Both agree at
    // every other moment.
    auto* parameter = apvts.getParameter (syncParameterId);
    const auto rawValue = parameter->convertFrom0to1 (parameter->getValue());

    if (rawValue > 0.5f)
    {
        freeSlider.setVisible (false);
        syncedSlider.setVisible (true);
    }
    else
    {
        freeSlider.setVisible (true);
        syncedSlider.setVisible (false);
    }
}

void BWJitterloomAudioProcessorEditor::resized()
{
    // Fixed places on the skin; they do not depend on the editor's size.
    stutterTimeFreeSlider.setBounds (110, 120, 235, 235);
    stutterTimeBpmSlider.setBounds (110, 120, 235, 235);
    refreshTimeFreeSlider.setBounds (464, 120, 235, 235);
    refreshTimeBpmSlider.setBounds (464, 120, 235, 235);
    stutterSyncButton.setBounds (173, 375, 45, 16);
    refreshSyncButton.setBounds (513, 375, 45, 16);
    inputSlider.setBounds (-9, 262, 150, 150);
    mixSlider.setBounds (330, 262, 150, 150);
    outputSlider.setBounds (669, 262, 150, 150);
    filterFreqSlider.setBounds (14, 430, 150, 150);
    filterMixSlider.setBounds (112, 430, 150, 150);
    fadeVolSlider.setBounds (281, 430, 150, 150);
    fadeMixSlider.setBounds (379, 430, 150, 150);
    stereoWidthSlider.setBounds (547, 430, 150, 150);
    stereoMixSlider.setBounds (644, 430, 150, 150);
}
