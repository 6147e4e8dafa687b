/*
 * Frames and unframes state blocks. write hands the element to the framework's copyXmlToBinary,
 * and frame builds the same layout from raw bytes. read checks the header, bounds the text by the
 * declared length, the block's end and the first zero byte, screens it with XmlScreen and parses
 * only text that passed.
 */
#include "StateBlock.h"

#include "XmlScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    using StateBlock::headerSize;
    using StateBlock::magic;

    // Sets the reason only when the caller asked for one, and returns null so each failure is a
    // single return.
    std::unique_ptr<juce::XmlElement> refuse (juce::String* problem, const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;

        return {};
    }
}

namespace StateBlock
{
    void write (const juce::XmlElement& xml, juce::MemoryBlock& dest)
    {
        juce::AudioProcessor::copyXmlToBinary (xml, dest);
    }

    juce::MemoryBlock frame (const void* text, size_t numBytes)
    {
        juce::MemoryBlock block;
        {
            // The stream trims the block to what it wrote when it goes.
            juce::MemoryOutputStream out (block, false);
            // OutputStream::writeInt writes little-endian, which is the order read's
            // littleEndianInt expects.
            out.writeInt ((int) magic);
            out.writeInt ((int) numBytes);
            out.write (text, numBytes);
            // The terminating zero is written but not counted in the length.
            out.writeByte (0);
        }
        return block;
    }

    juce::MemoryBlock frame (const juce::String& text)
    {
        return frame (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, juce::String* problem)
    {
        const auto* bytes = static_cast<const char*> (data);

        // A block of headerSize bytes or fewer holds no text, so it is refused before either
        // header word is read.
        if (bytes == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (bytes) != magic)
            return refuse (problem, "not a saved state block");

        // Read as signed, so a declared length of 0x80000000 or more comes out negative and is
        // refused below.
        const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (declaredLength <= 0)
            return refuse (problem, "a saved state block without text");

        // The text ends at the declared length, the end of the block or the
        // first zero byte, whichever comes first.
        const auto available = (size_t) juce::jmin (declaredLength, sizeInBytes - headerSize);
        // With a declared length of 100 in a 50-byte block, available is 42, so the scan for a
        // zero byte never passes the block's end.
        const auto* text = bytes + headerSize;
        size_t length = 0;

        while (length < available && text[length] != 0)
            ++length;

        if (length == 0)
            return refuse (problem, "a saved state block without text");

        if (const auto* why = XmlScreen::problemWith ({ text, length }))
            return refuse (problem, why);

        // The cast is safe: length is at most sizeInBytes minus the header.
        auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));

        if (xml == nullptr)
            return refuse (problem, "text that is not XML");

        return xml;
    }
}
