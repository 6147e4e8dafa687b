#pragma once

#include "ProcessorFactory.h"

#include <vector>

namespace jitterloom::host
{
    // One registered component: a main-input/main-output stem pair the
    // processor accepts, with its native and offline (AudioSuite) plug-in ids.
    struct StemComponent
    {
        juce::AudioChannelSet input;
        juce::AudioChannelSet output;
        int inputPosition = 0;   // position in stemFormats()
        int outputPosition = 0;
        juce::uint32 nativeId = 0;
        juce::uint32 offlineId = 0;
    };

    // What the plug-in client tells the host when it registers the effect.
    struct EffectDescription
    {
        juce::StringArray names;
        juce::String effectId;
        juce::String manufacturer;
        juce::uint32 manufacturerCode = 0;
        juce::uint32 productCode = 0;
        juce::uint32 category = 0;
        juce::uint32 versionCode = 0;
        bool bypassAllowed = false;
        bool offlineProcessingOffered = false;
        bool hasEditor = false;
        bool acceptsMidi = false;
        bool producesMidi = false;
        bool isMidiEffect = false;
        std::vector<StemComponent> components;
    };

    // The channel layouts the client offers for each main bus, in the order
    // that numbers them for the plug-in ids: disabled 0, mono 1, stereo 2,
    // then the surround and ambisonic sets.
    const std::vector<juce::AudioChannelSet>& stemFormats();

    // "jccc" for 0x6a636363: first character in the most significant byte.
    juce::String fourCharText (juce::uint32 code);

    // Registers the effect as the client does: builds one temporary processor,
    // asks it its name, MIDI flags, editor and every input/output stem pair
    // (input in the outer loop), and deletes it without preparing it.
    EffectDescription describeEffect (const ProcessorFactory& factory = createJitterloom);
}
