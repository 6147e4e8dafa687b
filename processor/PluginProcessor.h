#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIds.h"
#include "StutterEngine.h"

// The plug-in's audio processor: owns the parameters and the stutter engine,
// stages the gains around the engine and saves and restores the parameters.
class BWJitterloomAudioProcessor : public juce::AudioProcessor,
                                   public juce::AudioProcessorValueTreeState::Listener
{
public:
    BWJitterloomAudioProcessor();
    ~BWJitterloomAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Copies every current raw parameter value into its field of engine.params.
    void updateParameters();

    juce::AudioProcessorValueTreeState apvts;
    StutterEngine engine;

private:
    // Each parameter's raw value as the parameter state holds it, in the
    // table's order, found once so that a change copies them without a search.
    std::array<std::atomic<float>*, ParameterTable::count> rawValues {};

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                       int numOutputChannels, float bpm, bool playing) noexcept;

    // The engine's copy of the block, sized in prepareToPlay so that processing
    // never allocates; blocks longer than it are processed in pieces.
    juce::AudioBuffer<float> wetBuffer;
    int wetCapacity = 0;
    // The channels prepared for: a narrower block narrows the buffer for
    // itself only.
    int wetChannelCapacity = 0;

    // The gain stages' values, taken by the same rule as the engine's: a
    // value that is not finite keeps the last finite one. Audio thread only.
    FiniteParameters gainValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWJitterloomAudioProcessor)
};
