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
    // readable block. Never reads outside the given bytes.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
}
