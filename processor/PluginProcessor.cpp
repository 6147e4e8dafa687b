/*
 * Implements the plug-in's processor. Each ParameterTable row becomes a bool or float parameter
 * whose text conversion comes from ParameterTexts, and a listener copies every change into the
 * engine's settings. prepareToPlay sizes the engine and a wet buffer. processBlock reads tempo and
 * transport from the play head, then runs the audio in chunks no longer than that buffer. Each
 * chunk soft-clips the input, lets the engine process a copy, and mixes the result back with
 * output gain and a fixed trim. State goes through SavedState together with the current raw
 * parameter values.
 */
#include "PluginProcessor.h"

#include "ParameterTexts.h"
#include "PluginEditor.h"
#include "SavedState.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
    // Fixed -3 dB after the output gain.
    const float outputTrim = std::pow (10.0f, -0.15f);

    // Used when there is no play head, no position, or no tempo from the host.
    constexpr double defaultBpm = 120.0;

    // Narrowing a double beyond float's range is undefined; such tempos reach
    // the engine as infinities, which it handles like any other unusable tempo.
    float toFloatBpm (double bpm) noexcept
    {
        // Example: a host tempo of 1e300 reaches the engine as +infinity, while 140.5 converts as
        // it is.
        constexpr auto largest = (double) std::numeric_limits<float>::max();

        if (bpm > largest)  return std::numeric_limits<float>::infinity();
        if (bpm < -largest) return -std::numeric_limits<float>::infinity();
        return (float) bpm;
    }

    using FloatParameter = juce::AudioParameterFloat;
    using Texts = std::function<juce::String (float, int)>;
    using Parse = std::function<float (const juce::String&)>;

    // Each float parameter gets version 1 in its id, an empty label and a linear range (skew 1.0)
    // stepped by the row's step, with the given text functions moved in.
    std::unique_ptr<FloatParameter> makeFloat (const ParameterTable::Row& row, Texts toText, Parse fromText)
    {
        return std::make_unique<FloatParameter> (juce::ParameterID { row.id, 1 }, row.name,
                                                 juce::NormalisableRange<float> { row.start, row.end, row.step, 1.0f },
                                                 row.defaultValue,
                                                 juce::AudioParameterFloatAttributes()
                                                     .withLabel ({})
                                                     .withCategory (juce::AudioProcessorParameter::genericParameter)
                                                     .withStringFromValueFunction (std::move (toText))
                                                     .withValueFromStringFunction (std::move (fromText)));
    }
}

//==============================================================================
BWJitterloomAudioProcessor::BWJitterloomAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, SavedState::rootType, createParameterLayout())
{
    // The raw value pointers are fetched once, in row order, so updateParameters reads them
    // without looking ids up. This needs inOrder()[i] to be the id of rows[i].
    for (std::size_t i = 0; i < ParameterTable::count; ++i)
        rawValues[i] = apvts.getRawParameterValue (*ParameterIds::inOrder()[i]);

    // This processor listens to every parameter, so any change rewrites all engine settings; the
    // destructor removes each listener while apvts still exists.
    for (const auto* id : ParameterIds::inOrder())
        apvts.addParameterListener (*id, this);
}

BWJitterloomAudioProcessor::~BWJitterloomAudioProcessor()
{
    for (const auto* id : ParameterIds::inOrder())
        apvts.removeParameterListener (*id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout BWJitterloomAudioProcessor::createParameterLayout()
{
    namespace T = ParameterTexts;
    using Style = ParameterTable::TextStyle;

    // Each text lambda ignores its int argument, the maximum length the host passes.
    const auto whole = [] (float v, int) { return T::wholeNumber (v); };
    const auto twoDecimals = [] (float v, int) { return T::twoDecimals (v); };
    const auto frequency = [] (float v, int) { return T::frequency (v); };
    const auto number = [] (const juce::String& s) { return T::parseNumber (s); };
    const auto parseFrequency = [] (const juce::String& s) { return T::parseFrequency (s); };
    // The engine is built after the parameters; these only read it when
    // called, which is never before construction has finished.
    const auto division = [this] (float v, int) { return T::division (engine, v); };
    const auto parseDivision = [this] (const juce::String& s) { return T::parseDivision (engine, s); };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (const auto& row : ParameterTable::rows)
    {
        // The row's text style alone chooses the parameter type: onOff rows become bool
        // parameters, on by default when the row's default is above 0.5; every other style becomes
        // a float parameter.
        switch (row.text)
        {
            case Style::onOff:
                parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { row.id, 1 }, row.name,
                                                                                  row.defaultValue > 0.5f));
                break;
            case Style::wholeNumber:
                parameters.push_back (makeFloat (row, whole, number));
                break;
            case Style::twoDecimals:
                parameters.push_back (makeFloat (row, twoDecimals, number));
                break;
            case Style::frequency:
                parameters.push_back (makeFloat (row, frequency, parseFrequency));
                break;
            case Style::division:
                parameters.push_back (makeFloat (row, division, parseDivision));
                break;
        }
    }

    // The parameters enter the layout in row order, the same order inOrder uses.
    return { parameters.begin(), parameters.end() };
}

//==============================================================================
const juce::String BWJitterloomAudioProcessor::getName() const { return "Jitterloom"; }

double BWJitterloomAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool BWJitterloomAudioProcessor::acceptsMidi() const { return false; }
bool BWJitterloomAudioProcessor::producesMidi() const { return false; }
bool BWJitterloomAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BWJitterloomAudioProcessor::createEditor()
{
    return new BWJitterloomAudioProcessorEditor (*this, apvts);
}

bool BWJitterloomAudioProcessor::hasEditor() const { return true; }

// There is only one program: it has no name, and selecting or renaming it does nothing.
int BWJitterloomAudioProcessor::getNumPrograms() { return 1; }
int BWJitterloomAudioProcessor::getCurrentProgram() { return 0; }
void BWJitterloomAudioProcessor::setCurrentProgram (int) {}
const juce::String BWJitterloomAudioProcessor::getProgramName (int) { return {}; }
void BWJitterloomAudioProcessor::changeProgramName (int, const juce::String&) {}

bool BWJitterloomAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Example: mono to mono and stereo to stereo are accepted; mono in with stereo out, or any
    // other output set, is refused.
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void BWJitterloomAudioProcessor::parameterChanged (const juce::String&, float)
{
    // The id and value of the change are ignored because every row is copied again from the raw
    // values.
    updateParameters();
}

void BWJitterloomAudioProcessor::updateParameters()
{
    // Each row's raw value, in the parameter's own units rather than normalised, is stored in the
    // engine field named by that row's member pointer.
    for (std::size_t i = 0; i < ParameterTable::count; ++i)
        engine.params.*ParameterTable::rows[i].field = rawValues[i]->load();
}

//==============================================================================
void BWJitterloomAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numOutputChannels = getTotalNumOutputChannels();

    juce::dsp::ProcessSpec spec;
    spec.sampleRate = sampleRate;
    spec.maximumBlockSize = (juce::uint32) maximumExpectedSamplesPerBlock;
    // The engine is prepared for the output channel count, which isBusesLayoutSupported keeps
    // equal to the input count.
    spec.numChannels = (juce::uint32) numOutputChannels;
    engine.prepare (spec);
    gainValues.reset();
    // Copying the parameters here means the engine starts the first block with the current
    // settings.
    updateParameters();

    // A host asking for more than can be had gets audio passed through
    // rather than an allocation failure thrown into it.
    try
    {
        // The buffer takes the larger of the input and output channel counts and at least one
        // sample, so a host announcing 0 samples still gets a usable buffer.
        wetBuffer.setSize (juce::jmax (getTotalNumInputChannels(), numOutputChannels),
                           juce::jmax (1, maximumExpectedSamplesPerBlock));
        // These capacities bound each resize in processChunk. That resize asks for no more than
        // was allocated here and keeps the memory, so the audio path does not allocate.
        wetCapacity = wetBuffer.getNumSamples();
        wetChannelCapacity = wetBuffer.getNumChannels();
    }
    catch (const std::bad_alloc&)
    {
        // A failed resize leaves the buffer pointing at freed memory.
        wetBuffer = juce::AudioBuffer<float>();
        // Zero capacity makes processBlock return after clearing the extra output channels, so the
        // audio passes through unchanged.
        wetCapacity = 0;
        wetChannelCapacity = 0;
    }
}

void BWJitterloomAudioProcessor::releaseResources() {}

void BWJitterloomAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputChannels = getTotalNumInputChannels();
    const auto numOutputChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Output channels with no matching input may hold leftover data, so they are silenced first.
    for (int c = numInputChannels; c < numOutputChannels; ++c)
        buffer.clear (c, 0, numSamples);

    // Never prepared: nothing to run the engine with.
    if (wetCapacity == 0)
        return;

    auto bpm = defaultBpm;
    auto playing = false;

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto hostBpm = position->getBpm())
                bpm = *hostBpm;

            // Without a position the transport stays stopped.
            playing = position->getIsPlaying();
        }
    }

    const auto engineBpm = toFloatBpm (bpm);

    // A block longer than prepared runs in pieces through the same stages;
    // every stage works sample by sample, so the result is the same.
    int start = 0;

    // A do/while, so that an empty block still makes one pass with a count of 0 and reaches the
    // engine. Example: with wetCapacity 1024, a 2500-sample block runs as 1024, 1024 and 452.
    do
    {
        const auto count = juce::jmin (wetCapacity, numSamples - start);
        processChunk (buffer, start, count, numOutputChannels, engineBpm, playing);
        start += count;
    }
    while (start < numSamples);
}

void BWJitterloomAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                               int numOutputChannels, float bpm, bool playing) noexcept
{
    const auto numWetChannels = juce::jmin (buffer.getNumChannels(), wetChannelCapacity);
    // Passing true for avoidReallocating, with sizes within the capacities set in prepareToPlay,
    // reuses the existing allocation.
    wetBuffer.setSize (numWetChannels, numSamples, false, false, true);

    // Only channels with a wet copy are staged; with the layouts accepted and a
    // prepare for each layout, that is every output channel.
    numOutputChannels = juce::jmin (numOutputChannels, numWetChannels);

    // An empty block still reaches the engine, which re-arms while stopped.
    if (numSamples == 0)
    {
        engine.process (wetBuffer, bpm, playing);
        return;
    }

    // The gains are taken once per chunk, as the engine takes its settings
    // once per block; with them fixed, the stages run as block code.
    gainValues.take (engine.params);
    // Input and output are in decibels and mix in percent: an input of 6 dB gives a gain of about
    // 2, and a mix of 50 gives 0.5.
    const auto inputGain = juce::Decibels::decibelsToGain (gainValues[&EngineParameters::input]);
    const float mix = gainValues[&EngineParameters::mix] / 100.0f;
    const auto outputGain = juce::Decibels::decibelsToGain (gainValues[&EngineParameters::output]);

    for (int c = 0; c < numOutputChannels; ++c)
        SampleShaping::softClipScaled (buffer.getWritePointer (c, startSample), numSamples, inputGain);

    for (int c = 0; c < numWetChannels; ++c)
        wetBuffer.copyFrom (c, 0, buffer, c, startSample, numSamples);

    // Only the wet copy is processed; buffer still holds the dry signal for the mix.
    engine.process (wetBuffer, bpm, playing);

    // The dry signal and the engine's output are combined channel by channel, with the mix, the
    // output gain and the fixed -3 dB trim.
    for (int c = 0; c < numOutputChannels; ++c)
        SampleShaping::softClipMixed (buffer.getWritePointer (c, startSample), wetBuffer.getReadPointer (c),
                                      numSamples, mix, outputGain, outputTrim);
}

//==============================================================================
void BWJitterloomAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The callback gives SavedState the current raw value of each parameter by id, alongside the
    // copied state tree.
    SavedState::write (apvts.copyState(), destData, [this] (const juce::String& id)
                       { return apvts.getRawParameterValue (id)->load(); });
}

void BWJitterloomAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // SavedState gets the same raw-value lookup as on saving.
    const auto reading = SavedState::read (data, sizeInBytes, [this] (const juce::String& id)
                                         { return apvts.getRawParameterValue (id)->load(); });

    // A block that can't be read safely is ignored: nothing changes.
    if (reading.state.isValid())
        apvts.replaceState (reading.state);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Ownership of the new processor passes to the caller.
    return new BWJitterloomAudioProcessor();
}
