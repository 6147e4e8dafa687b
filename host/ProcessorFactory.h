#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace jitterloom::host
{
    // Makes a new processor the way the plug-in client does. The stand-in
    // layer takes one so tests can watch what the client does to a processor.
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    // The plug-in's own factory, createPluginFilter().
    std::unique_ptr<juce::AudioProcessor> createJitterloom();
}
