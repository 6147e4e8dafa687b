#pragma once

#include "InputLayout.h"
#include "OpenedFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace jitterloom::render
{
    // The renderer's input: a WAV (RIFF, RF64) or AIFF/AIFC file read a block
    // at a time, so memory stays the same whatever the file's length or its
    // headers claim. Only frames the file holds are ever read.
    class InputAudioFile
    {
    public:
        // The file opened as IN. Throws InputProblem when it cannot be used.
        InputAudioFile (OpenedFile&& file, int maximumBlockFrames);

        const InputLayout& getLayout() const noexcept { return layout; }

        // Empty, or says that the file ends before the audio its headers declare.
        juce::String getShortfall() const;

        // The one rate the file is rendered and written at: its own, rounded
        // to the nearest whole number of Hz (an AIFF rate need not be one).
        int getRenderRate() const noexcept;

        // Empty, or says that the file's rate is not a whole number and which
        // rate is used instead.
        juce::String getRateNote() const;

        // The next `frames` frames into channels 0..getLayout().channels - 1 of
        // `block` from sample 0; false when the file cannot be read (it changed
        // or a read failed). Never past getLayout().frames.
        bool readNext (juce::AudioBuffer<float>& block, int frames);

    private:
        std::unique_ptr<juce::InputStream> stream;
        InputLayout layout;
        std::vector<char> bytes;
        juce::int64 framesRead = 0;
    };
}
