#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The ids under which the host automates the parameters and the saved state
// stores them, and the names the host shows. Built once at module load and
// never changed; the processor and the editor share the same objects.
namespace ParameterIds
{
    extern const juce::String stutterTimeFree;
    extern const juce::String stutterTimeBpm;
    extern const juce::String stutterSync;
    extern const juce::String refreshTimeFree;
    extern const juce::String refreshTimeBpm;
    extern const juce::String refreshSync;
    extern const juce::String input;
    extern const juce::String mix;
    extern const juce::String output;
    extern const juce::String filterFreq;
    extern const juce::String filterMix;
    extern const juce::String fadeVol;
    extern const juce::String fadeMix;
    extern const juce::String stereoWidth;
    extern const juce::String stereoMix;

    // All 15 ids in the fixed parameter order.
    const std::array<const juce::String*, 15>& inOrder();
}

namespace ParameterNames
{
    extern const juce::String stutterTimeFree;
    extern const juce::String stutterTimeBpm;
    extern const juce::String stutterSync;
    extern const juce::String refreshTimeFree;
    extern const juce::String refreshTimeBpm;
    extern const juce::String refreshSync;
    extern const juce::String input;
    extern const juce::String mix;
    extern const juce::String output;
    extern const juce::String filterFreq;
    extern const juce::String filterMix;
    extern const juce::String fadeVol;
    extern const juce::String fadeMix;
    extern const juce::String stereoWidth;
    extern const juce::String stereoMix;
}
