#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class BWJitterloomAudioProcessor;

// The fixed 800x600 editor window.
class BWJitterloomAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    BWJitterloomAudioProcessorEditor (BWJitterloomAudioProcessor& processor,
                                      juce::AudioProcessorValueTreeState& state);
    ~BWJitterloomAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& apvts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWJitterloomAudioProcessorEditor)
};
