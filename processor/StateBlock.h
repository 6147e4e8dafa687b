#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The saved state is the framework's XML-in-binary block: a little-endian
// magic, the text length, the XML text on one line and a terminating zero.
namespace StateBlock
{
    // The framing's facts, the framework's own: the magic, then the text's
    // length in bytes without the terminating zero.
    constexpr juce::uint32 magic = 0x21324356;
    constexpr int headerSize = 8;

    // Frames any bytes as a block, the way write() frames an element's text;
    // tests, fuzzers and benchmarks need texts that are not XML, or not UTF-8.
    juce::MemoryBlock frame (const void* text, size_t numBytes);
    juce::MemoryBlock frame (const juce::String& text);

    // Writes the element as a complete block, replacing what dest held.
    void write (const juce::XmlElement& xml, juce::MemoryBlock& dest);

    // The element held by a block, or null for anything that is not a
    // readable block, with the reason in `problem` when it is given. Never
    // reads outside the given bytes; the text is screened before it is
    // parsed, so no block can exhaust the stack or hang the parser, and the
    // time taken grows linearly with the block's size.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, juce::String* problem = nullptr);
}
