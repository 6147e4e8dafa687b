// Feeds arbitrary text to every parameter's text-to-value conversion, as a
// host or the editor's text boxes do, and asks every parameter for the text
// of arbitrary normalised values. A parsed value is never NaN and, after the
// framework's snapping, always lies inside the parameter's range.

#include "FuzzerEntryPoints.h"
#include "ProcessorFuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace
{
    BWJitterloomAudioProcessor& processor()
    {
        static auto* instance = new BWJitterloomAudioProcessor();
        return *instance;
    }

    // Hosts hand over UTF-8; bytes that are not valid UTF-8 are taken one
    // code point per byte, so every input still becomes some text.
    juce::String toText (const std::string& bytes)
    {
        if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
            return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        juce::String text;
        for (const auto byte : bytes)
            text += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);
        return text;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::startFramework();
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    const auto normalised = in.ConsumeFloatingPoint<float>();
    const auto text = toText (in.ConsumeRemainingBytesAsString());

    for (auto* parameter : processor().getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto value = ranged->getValueForText (text);

        if (std::isnan (value) || value < 0.0f || value > 1.0f)
            fuzzsupport::fail (ranged->getParameterID() + ": \"" + text + "\" parses to normalised "
                               + juce::String (value));

        const auto raw = ranged->convertFrom0to1 (value);

        if (std::isnan (raw) || raw < range.start || raw > range.end)
            fuzzsupport::fail (ranged->getParameterID() + ": \"" + text + "\" parses to " + juce::String (raw));

        // Texts of whatever normalised value a host may ask about.
        juce::ignoreUnused (ranged->getText (normalised, 1024));
        juce::ignoreUnused (ranged->getText (value, 1024));
    }

    return 0;
}
