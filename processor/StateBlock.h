#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The saved state is the framework's XML-in-binary block: a little-endian
// magic, the text length, the XML text on one line and a terminating zero.
namespace StateBlock
{
    // Writes the element as a complete block, replacing what dest held.
    void write (const juce::XmlElement& xml, juce::MemoryBlock& dest);

    // The element held by a block, or null for anything that is not a
    // readable block, with the reason in `problem` when it is given. Never
    // reads outside the given bytes; the text is screened before it is
    // parsed, so no block can exhaust the stack or hang the parser, and the
    // time taken grows linearly with the block's size.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, juce::String* problem = nullptr);
}
