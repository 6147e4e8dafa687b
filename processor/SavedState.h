#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Which saved states the plug-in accepts, what a restore of one applies, and
// what a save writes. The processor's restore and the renderer's --load-state
// both read blocks through here, so a block one of them ignores the other
// refuses; and every block a save writes is one they accept.
namespace SavedState
{
    // The type of the state tree and the tag of a block's root element.
    extern const juce::Identifier rootType;

    struct Reading
    {
        juce::ValueTree state;   // invalid when the block is to be ignored
        juce::String problem;    // why it is ignored
    };

    // The tree a restore hands the framework for the block: the block's own
    // tree, read safely (see StateBlock::read) with a root of `rootType` in
    // any letter case, with children that repeat an attribute dropped,
    // stored numbers repaired, and a child holding currentValueOf (id) for
    // every parameter the block does not name, so those keep their values.
    Reading read (const void* data, int sizeInBytes,
                  const std::function<float (const juce::String& parameterId)>& currentValueOf);

    // Writes the state as a complete block, replacing what dest held. A state
    // the framework would write as a block `read` refuses is written as the
    // parameters' values alone, currentValueOf (id) for each: the framework
    // writes a name with as many bytes as its characters need in shortest-form
    // UTF-8, while its process-wide pool of names compares them by character
    // and keeps the first spelling it met, so a name first met spelt overlong
    // (the VST3 wrapper, for one, reads names from a host's bytes unchecked)
    // is written cut short, and the saved project could not be opened again.
    void write (const juce::ValueTree& state, juce::MemoryBlock& dest,
                const std::function<float (const juce::String& parameterId)>& currentValueOf);
}
