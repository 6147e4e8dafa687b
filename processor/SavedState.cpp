#include "SavedState.h"

#include "ParameterIds.h"
#include "ParameterTexts.h"
#include "StateBlock.h"
#include "XmlScreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Built when the plug-in loads, before any block is read, so the pool
    // holds these names in their own spelling.
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier parameterChildType { "PARAM" };

    juce::ValueTree parameterChild (const juce::String& id, float value)
    {
        juce::ValueTree child (parameterChildType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, (double) value, nullptr);
        return child;
    }

    // Identifiers are pooled, so equal names share one address: sorting the
    // addresses finds a repeat in n log n, however many attributes there are.
    bool repeatsAProperty (const juce::ValueTree& tree, std::vector<const void*>& scratch)
    {
        const auto count = tree.getNumProperties();

        if (count < 2)
            return false;

        scratch.clear();

        for (int i = 0; i < count; ++i)
            scratch.push_back (tree.getPropertyName (i).getCharPointer().getAddress());

        std::sort (scratch.begin(), scratch.end());
        return std::adjacent_find (scratch.begin(), scratch.end()) != scratch.end();
    }

    bool repeatsAPropertyWithin (const juce::ValueTree& tree, std::vector<const void*>& scratch)
    {
        if (repeatsAProperty (tree, scratch))
            return true;

        for (const auto& child : tree)
            if (repeatsAPropertyWithin (child, scratch))
                return true;

        return false;
    }

    // XML allows an attribute once per element. The tree would keep every
    // copy and read the first, while the next save keeps only the last, so a
    // restore and the save after it would disagree. A child of the root
    // holding such an element is dropped, so the parameter it names keeps its
    // value; a root repeating an attribute makes the block unreadable.
    bool dropChildrenRepeatingAProperty (juce::ValueTree& state)
    {
        std::vector<const void*> scratch;

        if (repeatsAProperty (state, scratch))
            return false;

        for (int i = state.getNumChildren(); --i >= 0;)
            if (repeatsAPropertyWithin (state.getChild (i), scratch))
                state.removeChild (i, nullptr);

        return true;
    }

    // The framework reads an attribute "base64:x" as binary of the size its
    // text declares before a '.', and allocates that size untested: "-13.A"
    // asks for 2^64 bytes, "2000000000.A" for 2 GB. A declared size must be
    // plain digits and no more than the text after the dot can encode.
    bool declaresAnImpossibleBinary (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (! element.getAttributeName (i).startsWith ("base64:"))
                continue;

            const auto value = element.getAttributeValue (i);
            const auto dot = value.indexOfChar ('.');

            if (dot < 0)
                continue;

            const auto declared = value.substring (0, dot);
            const auto encodable = (juce::int64) (value.length() - dot - 1) * 3 / 4 + 1;

            if (declared.isEmpty() || declared.length() > 10 || ! declared.containsOnly ("0123456789")
                || declared.getLargeIntValue() > encodable)
                return true;
        }

        for (const auto* child : element.getChildIterator())
            if (declaresAnImpossibleBinary (*child))
                return true;

        return false;
    }

    struct Counts
    {
        int elements = 0, attributes = 0;
    };

    void count (const juce::ValueTree& tree, Counts& counts)
    {
        ++counts.elements;
        counts.attributes += tree.getNumProperties();

        for (const auto& child : tree)
            count (child, counts);
    }

    // The next save writes the tree as it stands after the fill-in, which
    // adds up to one child per parameter: that block too has to pass the
    // screen, or a restore and the save after it would leave a project that
    // can't be opened again.
    bool savesWithinTheScreensLimits (const juce::ValueTree& state)
    {
        Counts counts;
        count (state, counts);
        return counts.elements <= XmlScreen::maximumElements && counts.attributes <= XmlScreen::maximumAttributes;
    }

    void repairNumbers (juce::ValueTree& state)
    {
        for (auto child : state)
        {
            // The framework reads a stored text with a reader whose exponent
            // overflows on texts such as "1e99999999999"; those become the
            // number they stand for before it sees them.
            if (const auto* value = child.getPropertyPointer (valueProperty); value != nullptr && value->isString())
            {
                const auto reading = ParameterTexts::readNumber (value->toString());

                if (reading.frameworkOverflows)
                    child.setProperty (valueProperty, reading.value, nullptr);
            }

            // A value reading as NaN would slip past the range limits.
            if (const auto* value = child.getPropertyPointer (valueProperty))
                if (std::isnan ((float) *value))
                    child.setProperty (valueProperty, 0.0, nullptr);
        }
    }

    // Parameters the block does not name keep their values: they get a child
    // holding the current value, so the framework has nothing to reset and
    // the next save still records them. Appended in ascending id order.
    void fillInUnnamedParameters (juce::ValueTree& state,
                                  const std::function<float (const juce::String&)>& currentValueOf)
    {
        std::vector<juce::String> unnamed;

        for (const auto* id : ParameterIds::inOrder())
            if (! state.getChildWithProperty (idProperty, *id).isValid())
                unnamed.push_back (*id);

        std::sort (unnamed.begin(), unnamed.end(),
                   [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

        for (const auto& id : unnamed)
            state.appendChild (parameterChild (id, currentValueOf (id)), nullptr);
    }
}

namespace SavedState
{
    const juce::Identifier rootType { "PARAMETERS" };

    Reading read (const void* data, int sizeInBytes,
                  const std::function<float (const juce::String& parameterId)>& currentValueOf)
    {
        Reading reading;
        const auto xml = StateBlock::read (data, sizeInBytes, &reading.problem);

        if (xml == nullptr)
            return reading;

        // Any letter case (hasTagName would say the same, but asserts in
        // debug builds on a case-only difference).
        if (! xml->getTagName().equalsIgnoreCase (rootType.toString()))
        {
            reading.problem = "a root element other than " + rootType.toString();
            return reading;
        }

        if (declaresAnImpossibleBinary (*xml))
        {
            reading.problem = "a binary value larger than its text";
            return reading;
        }

        auto state = juce::ValueTree::fromXml (*xml);

        if (! dropChildrenRepeatingAProperty (state))
        {
            reading.problem = "a root element repeating an attribute";
            return reading;
        }

        repairNumbers (state);
        fillInUnnamedParameters (state, currentValueOf);

        if (! savesWithinTheScreensLimits (state))
        {
            reading.problem = "too many elements or attributes";
            return reading;
        }

        reading.state = std::move (state);
        return reading;
    }

    void write (const juce::ValueTree& state, juce::MemoryBlock& dest,
                const std::function<float (const juce::String& parameterId)>& currentValueOf)
    {
        if (const auto xml = state.createXml())
        {
            StateBlock::write (*xml, dest);

            if (read (dest.getData(), (int) dest.getSize(), currentValueOf).state.isValid())
                return;
        }

        juce::ValueTree valuesAlone (rootType);

        for (const auto* id : ParameterIds::inOrder())
            valuesAlone.appendChild (parameterChild (*id, currentValueOf (*id)), nullptr);

        if (const auto xml = valuesAlone.createXml())
            StateBlock::write (*xml, dest);
    }
}
