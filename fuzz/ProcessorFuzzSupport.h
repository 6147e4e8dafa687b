#pragma once

// What the processor fuzzers share: the framework set-up, the parameter order
// and checks on the saved-state block.

#include "Parameters.h"
#include "PluginProcessor.h"
#include "SavedState.h"
#include "StateBlock.h"

#include <array>
#include <cmath>

namespace fuzzsupport
{
    // The processor's parameter state wants a message manager. It lives for
    // the whole fuzzing run.
    inline void startFramework()
    {
        static auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
    }


    // The framework pools every name it reads and drops the unused ones on a
    // clock, so what one input leaves in the pool would reach the next ones
    // or not depending on timing. Emptying it before each input makes a run's
    // outcome depend on its inputs alone.
    inline void startInput()
    {
        juce::StringPool::getGlobalPool().garbageCollect();
    }

    [[noreturn]] inline void fail (const juce::String& what)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what.toRawUTF8());
        std::abort();
    }

    // Every parameter's raw value is a number inside its range.
    inline void checkParametersInRange (BWJitterloomAudioProcessor& processor)
    {
        for (const auto* id : ParameterIds::inOrder())
        {
            auto* parameter = processor.apvts.getParameter (*id);
            const auto raw = testsupport::raw (processor, *id);
            const auto& range = parameter->getNormalisableRange();

            if (std::isnan (raw) || raw < range.start || raw > range.end)
                fail (*id + " holds " + juce::String (raw) + ", outside its range");
        }
    }

    // The block a save gives: magic, length = size - 9, one terminating zero,
    // and a state the processor's own reader accepts, so the project can be
    // opened again.
    inline void checkSavedBlock (const juce::MemoryBlock& block)
    {
        const auto size = block.getSize();
        const auto* bytes = static_cast<const char*> (block.getData());

        if (size < StateBlock::headerSize + 1)
            fail ("saved block shorter than its header and a zero");
        if (juce::ByteOrder::littleEndianInt (bytes) != StateBlock::magic)
            fail ("saved block has the wrong magic");
        if (juce::ByteOrder::littleEndianInt (bytes + 4) != (juce::uint32) (size - StateBlock::headerSize - 1))
            fail ("saved block's length field is not the length of its text");
        if (bytes[size - 1] != 0)
            fail ("saved block does not end in a zero byte");

        const auto reading = SavedState::read (bytes, (int) size, [] (const juce::String&) { return 0.0f; });

        if (! reading.state.isValid())
            fail ("saved block is not read back: " + reading.problem);
    }
}
