/*
 * Hosts one processor the way a plug-in client would. create checks the settings, builds the
 * processor through the factory and gives it matching input and output buses; the constructor then
 * attaches the play head and prepares the processor. process runs each block under the processor's
 * callback lock, prepares again when a block outgrows the prepared size, and afterwards advances
 * the play head the instance owns. Parameters and state pass straight through to the processor,
 * and the destructor releases resources and detaches the play head before deleting the processor.
 */
#include "PluginInstance.h"

#include "ParameterValues.h"

namespace jitterloom::host
{
    std::unique_ptr<PluginInstance> PluginInstance::create (const Settings& settings, juce::String* error)
    {
        // Every refusal goes through this lambda, so the reason is written only when the caller
        // gave somewhere to put it; the result is always an empty pointer.
        const auto fail = [error] (const juce::String& why) -> std::unique_ptr<PluginInstance>
        {
            if (error != nullptr)
                *error = why;
            return {};
        };

        // Written as a negation so that a NaN rate is refused too, since every comparison with NaN
        // is false.
        if (! (settings.sampleRate > 0.0))
            return fail ("the sample rate must be positive");

        auto processor = settings.factory != nullptr ? settings.factory() : nullptr;
        if (processor == nullptr)
            return fail ("the plug-in could not be created");

        juce::AudioProcessor::BusesLayout layout;
        // The same channel set goes on both sides because process works in place on one buffer.
        layout.inputBuses.add (settings.stemFormat);
        layout.outputBuses.add (settings.stemFormat);

        // setBusesLayout is only tried when checkBusesLayoutSupported has accepted the layout.
        if (! processor->checkBusesLayoutSupported (layout) || ! processor->setBusesLayout (layout))
            return fail ("the plug-in does not accept " + settings.stemFormat.getDescription()
                         + " (" + juce::String (settings.stemFormat.size()) + " channels)");

        return std::unique_ptr<PluginInstance> (new PluginInstance (std::move (processor), settings));
    }

    PluginInstance::PluginInstance (std::unique_ptr<juce::AudioProcessor> p, const Settings& settings)
        : processor (std::move (p)),
          sampleRate (settings.sampleRate),
          numChannels (settings.stemFormat.size())
    {
        // The play head gets the rate before the processor can first ask it for a position.
        playHead.setSampleRate (sampleRate);
        processor->setPlayHead (&playHead);
        processor->setNonRealtime (settings.offline);
        processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor->prepareToPlay (sampleRate, maximumBlockSize);
        // Room for the largest MIDI traffic a block could carry, so the empty
        // buffer handed over never has to grow on the audio thread.
        midi.ensureSize (2048);
    }

    PluginInstance::~PluginInstance()
    {
        processor->releaseResources();
        processor->setPlayHead (nullptr);
        // Deleted explicitly while playHead and midi still exist: members are destroyed in reverse
        // order of declaration, and processor is declared first, so it would otherwise outlive
        // both.
        processor.reset();
    }

    void PluginInstance::setPlayHeadAttached (bool attached)
    {
        // The lock keeps this swap from landing in the middle of a processBlock call that reads
        // the play head.
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (attached ? &playHead : nullptr);
    }

    void PluginInstance::process (juce::AudioBuffer<float>& block)
    {
        jassert (block.getNumChannels() >= numChannels);
        const int numSamples = block.getNumSamples();

        // Hand over exactly the instance's channels, referring to the caller's memory.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(),
                                       juce::jmin (numChannels, block.getNumChannels()),
                                       numSamples);
        // Cleared before each block so no event from an earlier block reaches the processor;
        // clearing keeps the room reserved in the constructor.
        midi.clear();

        {
            const juce::ScopedLock lock (processor->getCallbackLock());

            // Example: prepared at 1024, a 4096-sample block raises maximumBlockSize to 4096 and
            // prepares again before processing; later shorter blocks never lower it.
            if (numSamples > maximumBlockSize)
            {
                maximumBlockSize = numSamples;
                processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
                processor->prepareToPlay (sampleRate, maximumBlockSize);
            }

            if (bypassed)
                processor->processBlockBypassed (view, midi);
            else
                processor->processBlock (view, midi);
        }

        // Advanced only after processing, so during the block the processor sees the position of
        // the block's first sample.
        playHead.advance (numSamples);
    }

    bool PluginInstance::setParameter (const juce::String& id, float normalisedValue)
    {
        auto* parameter = findParameter (*processor, id);
        if (parameter == nullptr)
            return false;

        // Clamped, so out-of-range automation such as 1.3 sets 1.0.
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
        return true;
    }

    juce::MemoryBlock PluginInstance::saveState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void PluginInstance::restoreState (const void* data, int sizeInBytes)
    {
        processor->setStateInformation (data, sizeInBytes);
    }
}
