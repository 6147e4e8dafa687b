// Restores arbitrary bytes as a saved state. Whatever comes in, the processor
// must not crash, leak or read out of bounds; its parameters stay inside
// their ranges; the next save is a well-formed block; and restoring that block
// into a new instance gives the same parameter values.

#include "ProcessorFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::startFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    BWJitterloomAudioProcessor processor;
    processor.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    fuzzsupport::checkParametersInRange (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    fuzzsupport::checkSavedBlock (saved);

    BWJitterloomAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto* id : ParameterIds::inOrder())
    {
        const auto before = processor.apvts.getRawParameterValue (*id)->load();
        const auto after = restored.apvts.getRawParameterValue (*id)->load();

        if (before != after)
            fuzzsupport::fail ("the saved block restores " + *id + " as " + juce::String (after)
                               + " instead of " + juce::String (before));
    }

    return 0;
}
