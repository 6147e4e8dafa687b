#pragma once

#include <juce_core/juce_core.h>

#include "ParameterTable.h"

#include <array>

// The ids under which the host automates the parameters and the saved state
// stores them, and the names the host shows, as the framework's strings for
// the editor and the processor's other users. Each is read from its row of
// ParameterTable once at module load and never changed.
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

    // Every row's id in the fixed parameter order.
    const std::array<const juce::String*, ParameterTable::count>& inOrder();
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
