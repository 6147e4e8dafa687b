#pragma once

#include "PluginProcessor.h"

#include <memory>

// Small helpers shared by the processor tests.
namespace testutil
{
    inline juce::RangedAudioParameter& parameter (BWJitterloomAudioProcessor& p, const juce::String& id)
    {
        auto* param = p.apvts.getParameter (id);
        if (param == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *param;
    }

    // Sets a parameter the way a host or the editor does, through its normalised value.
    inline void setRaw (BWJitterloomAudioProcessor& p, const juce::String& id, float rawValue)
    {
        auto& param = parameter (p, id);
        param.setValueNotifyingHost (param.convertTo0to1 (rawValue));
    }

    inline float raw (BWJitterloomAudioProcessor& p, const juce::String& id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    // A host play head whose position the test sets.
    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> position;

        juce::Optional<PositionInfo> getPosition() const override { return position; }

        void set (juce::Optional<double> bpm, bool playing)
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            position = info;
        }
    };

    inline juce::MemoryBlock save (BWJitterloomAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    inline void restore (BWJitterloomAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    inline juce::String textOf (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 9)
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    // A block in the saved-state format around the given XML text.
    inline juce::MemoryBlock blockFor (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        {
            juce::MemoryOutputStream out (block, false);
            out.writeInt ((int) 0x21324356);
            out.writeInt ((int) xmlText.getNumBytesAsUTF8());
            out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
            out.writeByte (0);
        }
        return block;
    }
}
