#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"
#include "StateBlock.h"
#include "TestPlayHead.h"

// Small helpers shared by the processor tests.
namespace testutil
{
    using testsupport::parameter;
    using testsupport::raw;
    using testsupport::setRaw;
    using testsupport::TestPlayHead;

    // A processor with a host's play head attached for its whole life, the
    // transport playing at the given tempo until the test changes it.
    struct Hosted
    {
        explicit Hosted (double bpm = 120.0, bool playing = true) : head (bpm, playing) { p.setPlayHead (&head); }
        ~Hosted() { p.setPlayHead (nullptr); }

        Hosted (const Hosted&) = delete;
        Hosted& operator= (const Hosted&) = delete;

        TestPlayHead head;
        BWJitterloomAudioProcessor p;
    };

    // One block through the processor, as a host calls it.
    inline void process (BWJitterloomAudioProcessor& p, juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    inline juce::MemoryBlock save (BWJitterloomAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    inline void restore (BWJitterloomAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // The text a block frames, without its terminating zero.
    inline juce::String textOf (const juce::MemoryBlock& block)
    {
        if (block.getSize() < StateBlock::headerSize + 1)
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + StateBlock::headerSize,
                                       (int) block.getSize() - StateBlock::headerSize - 1);
    }
}
