#pragma once

#include "HostPlayHead.h"
#include "ProcessorFactory.h"

#include <atomic>

namespace jitterloom::host
{
    // One plug-in instance driven the way the plug-in client drives it:
    // created through the factory, its buses set to the host's stem format,
    // prepared at the host's rate with a maximum block of 1024 samples, blocks
    // processed in place under the processor's callback lock, bypass through
    // the framework's bypassed processing, parameters set by id on the calling
    // thread, and releaseResources before deletion.
    class PluginInstance
    {
    public:
        static constexpr int initialMaximumBlockSize = 1024;

        struct Settings
        {
            juce::AudioChannelSet stemFormat = juce::AudioChannelSet::stereo();
            double sampleRate = 44100.0;
            bool offline = false;   // offline (AudioSuite-style) rendering
            ProcessorFactory factory = createJitterloom;
        };

        // nullptr, with the reason in `error`, when the processor refuses the
        // stem format or cannot be created.
        static std::unique_ptr<PluginInstance> create (const Settings& settings,
                                                       juce::String* error = nullptr);
        ~PluginInstance();

        juce::AudioProcessor& getProcessor() noexcept        { return *processor; }
        HostPlayHead& getPlayHead() noexcept                  { return playHead; }

        // The host may also give the processor no play head at all.
        void setPlayHeadAttached (bool attached);

        int getNumChannels() const noexcept                   { return numChannels; }
        double getSampleRate() const noexcept                 { return sampleRate; }
        int getMaximumBlockSize() const noexcept              { return maximumBlockSize; }

        void setBypassed (bool shouldBypass) noexcept         { bypassed = shouldBypass; }
        bool isBypassed() const noexcept                      { return bypassed; }

        // Processes the block in place. It must hold at least getNumChannels()
        // channels; only those are handed to the processor. A block longer
        // than any before prepares the processor again first, inside the
        // callback lock. The play head moves on by the block's length.
        void process (juce::AudioBuffer<float>& block);

        // Host automation: sets a parameter by id from a normalised value, on
        // the calling thread. False when no parameter has that id.
        bool setParameter (const juce::String& id, float normalisedValue);

        juce::MemoryBlock saveState();
        void restoreState (const void* data, int sizeInBytes);

    private:
        PluginInstance (std::unique_ptr<juce::AudioProcessor>, const Settings&);

        std::unique_ptr<juce::AudioProcessor> processor;
        HostPlayHead playHead;
        juce::MidiBuffer midi;
        double sampleRate = 44100.0;
        int numChannels = 0;
        int maximumBlockSize = initialMaximumBlockSize;
        std::atomic<bool> bypassed { false };
    };
}
