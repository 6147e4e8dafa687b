#include "StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string_view>

namespace
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr int headerSize = 8;

    // Hosts hand back whatever bytes they stored; a hostile block nested
    // deeply enough would exhaust the stack of the recursive XML parser.
    // The state itself is only two levels deep.
    constexpr int maximumNesting = 64;

    bool nestsTooDeeply (const char* text, size_t length) noexcept
    {
        int depth = 0;

        for (size_t i = 0; i + 1 < length; ++i)
        {
            if (text[i] != '<')
                continue;

            const auto next = text[i + 1];

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!' && ++depth > maximumNesting)
                return true;
        }

        return false;
    }

    // The framework's XML parser (JUCE 7.0.5) never gets past a processing
    // instruction followed by text inside an element: it skips the
    // instruction, finds the text, steps back to before the instruction and
    // starts over. A saved state holds none, apart from the leading XML
    // declaration, so any other "<?" marks the block as not ours. Nor does it
    // hold a document type, whose entities would hand the parser text this
    // check never saw.
    bool holdsMarkupStatesNeverHold (const char* text, size_t length) noexcept
    {
        const std::string_view view (text, length);

        if (view.find ("<!DOCTYPE") != std::string_view::npos)
            return true;
        auto start = view.find_first_not_of (" \t\n\v\f\r");

        if (start != std::string_view::npos && view.compare (start, 5, "<?xml") == 0)
        {
            const auto end = view.find ("?>", start);

            if (end == std::string_view::npos)
                return true;

            start = end + 2;
        }
        else
        {
            start = 0;
        }

        return view.find ("<?", start) != std::string_view::npos;
    }

    // The framework's tree stores an attribute "base64:x" as the property "x".
    juce::String propertyNameOf (const juce::String& attributeName)
    {
        return attributeName.startsWith ("base64:") ? attributeName.substring (7) : attributeName;
    }

    bool repeatsAnAttribute (const juce::XmlElement& element)
    {
        const auto count = element.getNumAttributes();

        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (propertyNameOf (element.getAttributeName (i)) == propertyNameOf (element.getAttributeName (j)))
                    return true;

        return false;
    }

    bool repeatsAnAttributeWithin (const juce::XmlElement& element)
    {
        if (repeatsAnAttribute (element))
            return true;

        for (const auto* child : element.getChildIterator())
            if (repeatsAnAttributeWithin (*child))
                return true;

        return false;
    }

    // XML allows an attribute once per element. The framework's tree would
    // keep every copy and read the first, while the next save keeps only the
    // last, so a restore and the save after it would disagree. A child of the
    // root holding such an element is dropped, so the parameter it names
    // keeps its value; a root repeating an attribute makes the block unreadable.
    std::unique_ptr<juce::XmlElement> withoutRepeatedAttributes (std::unique_ptr<juce::XmlElement> root)
    {
        if (root == nullptr || repeatsAnAttribute (*root))
            return {};

        for (auto* child = root->getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();

            if (repeatsAnAttributeWithin (*child))
                root->removeChildElement (child, true);

            child = next;
        }

        return root;
    }
}

namespace StateBlock
{
    void write (const juce::XmlElement& xml, juce::MemoryBlock& dest)
    {
        juce::AudioProcessor::copyXmlToBinary (xml, dest);
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= headerSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != magic)
            return {};

        const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (declaredLength <= 0)
            return {};

        // The text ends at the declared length, the end of the block or the
        // first zero byte, whichever comes first.
        const auto available = (size_t) juce::jmin (declaredLength, sizeInBytes - headerSize);
        const auto* text = bytes + headerSize;
        size_t length = 0;

        while (length < available && text[length] != 0)
            ++length;

        // Invalid UTF-8 would send the decoder past the end of the bytes.
        if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
            return {};

        if (nestsTooDeeply (text, length) || holdsMarkupStatesNeverHold (text, length))
            return {};

        return withoutRepeatedAttributes (juce::parseXML (juce::String::fromUTF8 (text, (int) length)));
    }
}
