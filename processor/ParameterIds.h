#pragma once

#include <juce_core/juce_core.h>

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
