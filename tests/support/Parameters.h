#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

namespace testsupport
{
    inline juce::RangedAudioParameter& parameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* p = state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    // Sets a raw value the way a host's automation or the editor does: through
    // the parameter object, normalised, with notification.
    inline void setRaw (juce::AudioProcessorValueTreeState& state, const juce::String& id, float rawValue)
    {
        auto& p = parameter (state, id);
        p.setValueNotifyingHost (p.convertTo0to1 (rawValue));
    }

    // The raw value the audio thread reads.
    inline float raw (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* value = state.getRawParameterValue (id);
        if (value == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return value->load();
    }

    // The same for anything that holds its parameters as `apvts`, as the
    // plug-in's processor does.
    template <typename Processor>
    juce::RangedAudioParameter& parameter (Processor& p, const juce::String& id) { return parameter (p.apvts, id); }

    template <typename Processor>
    void setRaw (Processor& p, const juce::String& id, float rawValue) { setRaw (p.apvts, id, rawValue); }

    template <typename Processor>
    float raw (Processor& p, const juce::String& id) { return raw (p.apvts, id); }
}
