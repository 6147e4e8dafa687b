/*
 * Writes a save through the framework's XML-in-binary framing, then reads the written block back
 * with the same StateBlock::read a restore uses. If the tree gives no XML, or that read refuses
 * the block, it writes a tree holding one PARAM child per parameter with its current value
 * instead, so every save ends as a block the plug-in can read.
 */
#include "ReadableSave.h"

#include "ParameterIds.h"
#include "SavedState.h"
#include "StateBlock.h"

namespace
{
    // Built when the plug-in loads, before any block is read, so the pool
    // holds these names in their own spelling.
    const juce::Identifier parameterChildType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    // Builds the fallback tree in ParameterIds::inOrder order, each child holding an id and its
    // current value stored as a double.
    juce::ValueTree valuesAlone (const std::function<float (const juce::String&)>& currentValueOf)
    {
        juce::ValueTree state (SavedState::rootType);

        for (const auto* id : ParameterIds::inOrder())
        {
            juce::ValueTree child (parameterChildType);
            child.setProperty (idProperty, *id, nullptr);
            child.setProperty (valueProperty, (double) currentValueOf (*id), nullptr);
            state.appendChild (child, nullptr);
        }

        return state;
    }
}

namespace ReadableSave
{
    void write (const juce::ValueTree& state, juce::MemoryBlock& dest,
                const std::function<float (const juce::String&)>& currentValueOf)
    {
        if (const auto xml = state.createXml())
        {
            StateBlock::write (*xml, dest);

            // The read-back catches a name that was pooled in an overlong spelling and written cut
            // short, since the block's text then fails the strict UTF-8 screen.
            if (StateBlock::read (dest.getData(), (int) dest.getSize()) != nullptr)
                return;
        }

        if (const auto xml = valuesAlone (currentValueOf).createXml())
            StateBlock::write (*xml, dest);
    }
}
