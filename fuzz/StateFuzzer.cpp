// Restores arbitrary bytes as a saved state. Whatever comes in, the processor
// must not crash, leak or read out of bounds; its parameters stay inside
// their ranges; the next save is a well-formed block; and restoring that block
// into a new instance gives the same parameter values.

#include "FuzzerEntryPoints.h"
#include "Parameters.h"
#include "ProcessorFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::startFramework();
    return 0;
}

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

// Most mutations of a block change its text's length, and a length field
// left behind cuts the text off before the reader sees what was inserted.
// So nine times in ten a framed input has only its text mutated, and its
// length field and terminating zero are written again; otherwise, and for
// inputs without the magic, the whole input is mutated, framing included.
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    constexpr size_t header = StateBlock::headerSize;
    const bool framed = size > header && maxSize > header + 1
                        && juce::ByteOrder::littleEndianInt (data) == StateBlock::magic;

    if (! framed || seed % 10 == 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    auto textSize = size - header - (data[size - 1] == 0 ? 1 : 0);
    textSize = LLVMFuzzerMutate (data + header, std::max<size_t> (textSize, 1), maxSize - header - 1);

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) textSize);
    std::memcpy (data + 4, &length, sizeof (length));
    data[header + textSize] = 0;
    return header + textSize + 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::startInput();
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
        const auto before = testsupport::raw (processor, *id);
        const auto after = testsupport::raw (restored, *id);

        if (before != after)
            fuzzsupport::fail ("the saved block restores " + *id + " as " + juce::String (after)
                               + " instead of " + juce::String (before));
    }

    return 0;
}
