#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Which saved states the plug-in accepts and what a restore of one applies.
// The processor's restore and the renderer's --load-state both read blocks
// through here, so a block one of them ignores the other refuses.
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
}
