#pragma once

// WAV files through the framework's own writer and reader, for tests that
// hand files to the renderer or read what it wrote.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace testsupport
{
    // A writer for a new WAV file (32 bits is float), or null where the
    // framework can't write that format or the file can't be made.
    inline std::unique_ptr<juce::AudioFormatWriter> openWavWriter (const juce::File& f, double rate, int channels, int bits)
    {
        f.deleteFile();
        auto stream = f.createOutputStream();
        if (stream == nullptr)
            return {};
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, bits, {}, 0));
        if (writer != nullptr)
            stream.release();
        return writer;
    }

    inline bool writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate, int bits)
    {
        const auto writer = openWavWriter (f, rate, b.getNumChannels(), bits);
        return writer != nullptr && writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    // A reader of a WAV or RF64 file, or null for anything else.
    inline std::unique_ptr<juce::AudioFormatReader> openWavReader (const juce::File& f)
    {
        auto stream = f.createInputStream();
        if (stream == nullptr)
            return {};
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream.release(), true));
    }

    struct WavContents
    {
        bool readable = false;
        juce::AudioBuffer<float> samples;
        double rate = 0.0;
        unsigned bits = 0;
        bool isFloat = false;
    };

    // A whole WAV file's samples and format.
    inline WavContents readWav (const juce::File& f)
    {
        WavContents c;
        const auto reader = openWavReader (f);
        if (reader == nullptr)
            return c;
        c.readable = true;
        c.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&c.samples, 0, c.samples.getNumSamples(), 0, true, true);
        c.rate = reader->sampleRate;
        c.bits = reader->bitsPerSample;
        c.isFloat = reader->usesFloatingPointData;
        return c;
    }
}
