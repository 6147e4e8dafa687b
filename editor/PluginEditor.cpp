#include "PluginEditor.h"

#include "PluginProcessor.h"

BWJitterloomAudioProcessorEditor::BWJitterloomAudioProcessorEditor (BWJitterloomAudioProcessor& p,
                                                                    juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p), apvts (state)
{
    setSize (800, 600);
}

BWJitterloomAudioProcessorEditor::~BWJitterloomAudioProcessorEditor() = default;

void BWJitterloomAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void BWJitterloomAudioProcessorEditor::resized() {}
