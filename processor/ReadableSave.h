#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// What a save writes: a block the plug-in's own restore reads again.
//
// The framework writes a name with as many bytes as its characters need in
// shortest-form UTF-8, while its process-wide pool of names compares them by
// character and keeps the first spelling it met. A name first met spelt
// overlong (the VST3 wrapper, for one, reads names from a host's bytes
// unchecked) is written cut short, in the middle of a character, and the
// saved project could not be opened again.
namespace ReadableSave
{
    // Writes the state as a complete block, replacing what dest held. A state
    // the framework would write as a block StateBlock::read refuses is
    // written as the parameters' values alone, currentValueOf (id) for each.
    void write (const juce::ValueTree& state, juce::MemoryBlock& dest,
                const std::function<float (const juce::String& parameterId)>& currentValueOf);
}
