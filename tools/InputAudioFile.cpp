/*
 * Opens the renderer's input from an already-opened descriptor and refuses folders and FIFOs. It
 * finds the layout by trying WAV and then AIFF, then reads fixed-size blocks of raw bytes through
 * a 64 KiB buffered stream. decodeSamples turns those bytes into float channels. `framesRead`
 * keeps each read within the frames the file really holds.
 */
#include "InputAudioFile.h"

#include "DescriptorStreams.h"
#include "SampleDecoder.h"

#include <charconv>
#include <cmath>

#include <sys/stat.h>

namespace jitterloom::render
{
    InputAudioFile::InputAudioFile (OpenedFile&& file, int maximumBlockFrames)
    {
        if (! file.isOpen())
            throw InputProblem { file.openProblem() };
        if (S_ISDIR (file.info.st_mode))
            throw InputProblem { "is a folder" };
        // The layout is found by moving about the file, which a stream
        // cannot do.
        if (S_ISFIFO (file.info.st_mode))
            throw InputProblem { "is a pipe or FIFO; the renderer reads audio only from a file it can seek in" };

        // The descriptor's ownership passes to the stream, which closes it.
        auto fileStream = std::make_unique<DescriptorInputStream> (file.descriptor.release());

        auto found = readWavLayout (*fileStream);
        if (! found)
            found = readAiffLayout (*fileStream);
        if (! found)
            throw InputProblem { "not an audio file the renderer can read (WAV or AIFF)" };

        layout = *found;
        // Sized once for the largest block. readNext refuses any request that needs more bytes
        // than this.
        bytes.resize ((size_t) maximumBlockFrames * (size_t) layout.bytesPerFrame());

        // Buffered, so that small processing blocks don't each cost a read from the system.
        stream = std::make_unique<juce::BufferedInputStream> (fileStream.release(), 1 << 16, true);
        // The layout readers leave the position wherever their walk ended, so the stream seeks
        // back to the first frame.
        if (! stream->setPosition (layout.dataOffset))
            throw InputProblem { "the audio data could not be read" };
    }

    juce::String InputAudioFile::getShortfall() const
    {
        if (layout.frames >= layout.declaredFrames)
            return {};
        return "the file ends early: it holds " + juce::String (layout.frames) + " of the "
             + juce::String (layout.declaredFrames) + " frames its header declares; only those are rendered";
    }

    int InputAudioFile::getRenderRate() const noexcept
    {
        // The layout holds only rates from lowestSampleRate to highestSampleRate.
        return (int) std::lround (layout.sampleRate);
    }

    juce::String InputAudioFile::getRateNote() const
    {
        // For example, an AIFF rate of 44100.5 Hz is rounded by lround, half away from zero, to
        // 44101. That differs from 44100.5, so a note is returned.
        if ((double) getRenderRate() == layout.sampleRate)
            return {};
        // The shortest text that reads back as the file's rate.
        char text[32];
        const auto written = std::to_chars (text, text + sizeof (text), layout.sampleRate);
        return "the rate " + juce::String (text, (size_t) (written.ptr - text)) + " Hz is rendered and written as "
             + juce::String (getRenderRate()) + " Hz";
    }

    bool InputAudioFile::readNext (juce::AudioBuffer<float>& block, int frames)
    {
        // The request is checked before any read. For example, with 1000 frames held and 900 read,
        // a request for 200 frames fails and nothing is consumed.
        if (frames < 0 || frames > layout.frames - framesRead || block.getNumSamples() < frames
            || block.getNumChannels() < layout.channels
            || (size_t) frames * (size_t) layout.bytesPerFrame() > bytes.size())
            return false;

        const int size = frames * layout.bytesPerFrame();
        // A short read returns false and leaves `framesRead` unchanged.
        if (stream->read (bytes.data(), size) != size)
            return false;

        decodeSamples (bytes.data(), layout.format, layout.channels, frames, block.getArrayOfWritePointers());
        framesRead += frames;
        return true;
    }
}
