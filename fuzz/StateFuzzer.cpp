// Restores arbitrary bytes as a saved state. Whatever comes in, the processor
// must not crash, leak or read out of bounds; its parameters stay inside
// their ranges; the next save is a well-formed block; and restoring that block
// into a new instance gives the same parameter values.

#include "ProcessorFuzzSupport.h"

namespace
{
    // Known fault, left to the processor: the framework's XML parser (JUCE
    // 7.0.5) loops forever on a processing instruction followed by text inside
    // an element, e.g. "<PARAMETERS><?x?>a</PARAMETERS>", and the processor
    // hands it the block's text as it is. Until the processor screens such
    // text, inputs holding "<?" anywhere after the first element's start are
    // not run: they would only hang the fuzzer.
    bool reachesParserHang (const uint8_t* data, size_t size)
    {
        if (size <= 8)
            return false;

        const std::string text (reinterpret_cast<const char*> (data) + 8, size - 8);
        size_t root = 0;

        while ((root = text.find ('<', root)) != std::string::npos
               && root + 1 < text.size() && (text[root + 1] == '?' || text[root + 1] == '!'))
            ++root;

        return root != std::string::npos && text.find ("<?", root) != std::string::npos;
    }

    bool hasDuplicateProperty (const juce::ValueTree& tree)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
            for (int j = i + 1; j < tree.getNumProperties(); ++j)
                if (tree.getPropertyName (i) == tree.getPropertyName (j))
                    return true;

        for (const auto& child : tree)
            if (hasDuplicateProperty (child))
                return true;

        return false;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::startFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (reachesParserHang (data, size))
        return 0;

    BWJitterloomAudioProcessor processor;
    processor.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    fuzzsupport::checkParametersInRange (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    fuzzsupport::checkSavedBlock (saved);

    // Known fault, left to the processor: a block whose PARAM element carries
    // the same attribute twice restores the first, but the next save keeps
    // only the last, so the round trip can change that parameter. XML forbids
    // such elements; only this case skips the round-trip check.
    if (hasDuplicateProperty (processor.apvts.copyState()))
        return 0;

    BWJitterloomAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto* id : fuzzsupport::parameterIds())
    {
        const auto before = processor.apvts.getRawParameterValue (*id)->load();
        const auto after = restored.apvts.getRawParameterValue (*id)->load();

        if (before != after)
            fuzzsupport::fail ("the saved block restores " + *id + " as " + juce::String (after)
                               + " instead of " + juce::String (before));
    }

    return 0;
}
