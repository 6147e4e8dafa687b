#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

/**
    The width effect's delay line: a single-channel, linearly interpolating ring
    buffer that gives the same samples, bit for bit, as the framework's
    juce::dsp::DelayLine<float, Linear> used through its channel 0 (same sizes,
    same pointer movement, same interpolation formula).

    It exists because the framework's push and pop are out-of-line calls with
    two integer divisions each, run for every channel of every frame; here they
    inline to a few compares. Every channel of a block passes through this one
    line in turn, so it has no channels to prepare or name.

    setMaximumDelayInSamples() allocates and belongs to the engine's prepare on
    the message thread; everything else runs on the audio thread without
    allocating.
*/
class WidthDelayLine
{
public:
    /** An empty line of the smallest size, four samples. */
    WidthDelayLine() { setMaximumDelayInSamples (0); }

    /** Sizes the ring for delays up to maxDelayInSamples and clears it (both
        pointers back to the start). May allocate; call only from prepare.
        A failed allocation throws std::bad_alloc and leaves the line as it was.
    */
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        // The new storage is complete before the line takes it: a failed
        // allocation leaves the line as it was.
        const int size = std::max (4, maxDelayInSamples + 1);
        std::vector<float> fresh ((size_t) size, 0.0f);
        buffer.swap (fresh);
        totalSize = size;
        reset();
    }

    /** The longest delay the ring holds. */
    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    /** Sets the delay, limited to [0, getMaximumDelayInSamples()]. */
    void setDelay (float newDelayInSamples) noexcept
    {
        delay = juce::jlimit (0.0f, (float) getMaximumDelayInSamples(), newDelayInSamples);
        delayInt = static_cast<int> (std::floor (delay));
        delayFrac = delay - (float) delayInt;
    }

    /** The delay as set, after the limit. */
    float getDelay() const noexcept { return delay; }

    /** Clears the ring and puts both pointers back to the start. */
    void reset() noexcept
    {
        writePos = 0;
        readPos = 0;
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    }

    /** Writes one sample and moves the write pointer on. */
    void pushSample (float sample) noexcept
    {
        buffer[(size_t) writePos] = sample;
        writePos = writePos == 0 ? totalSize - 1 : writePos - 1;
    }

    /** Reads the sample the delay reaches back to, first setting a new delay
        when delayInSamples is not negative; moves the read pointer on unless
        updateReadPointer is false (a probe that leaves the line as it was).
    */
    float popSample (float delayInSamples = -1.0f, bool updateReadPointer = true) noexcept
    {
        if (delayInSamples >= 0.0f)
            setDelay (delayInSamples);

        // readPos < totalSize and delayInt < totalSize, so one wrap is enough.
        int index1 = readPos + delayInt;
        int index2 = index1 + 1;

        if (index1 >= totalSize) index1 -= totalSize;
        if (index2 >= totalSize) index2 -= totalSize;

        const float value1 = buffer[(size_t) index1];
        const float value2 = buffer[(size_t) index2];
        const float result = value1 + delayFrac * (value2 - value1);

        if (updateReadPointer)
            readPos = readPos == 0 ? totalSize - 1 : readPos - 1;

        return result;
    }

    /** The most samples process() takes in one go: pushing them all before
        the first pop must not overwrite any sample a pop still reads.
    */
    int getLongestRun() const noexcept { return totalSize - delayInt - 1; }

    /** out[i] = the pop after pushing in[i], for each i in turn.

        With the two pointers together (as pushes paired with pops keep them)
        and at most getLongestRun() samples, it is done as all pushes and then
        all pops, which keeps each loop free of the other's dependencies;
        otherwise push and pop take turns.
    */
    void process (const float* in, float* out, int count) noexcept
    {
        if (readPos != writePos || count > getLongestRun())
        {
            for (int i = 0; i < count; ++i)
            {
                pushSample (in[i]);
                out[i] = popSample();
            }
            return;
        }

        // Pushes run down the ring and wrap from 0 to the top: as long
        // stretches of plain stores as the wrap allows.
        float* data = buffer.data();
        for (int i = 0; i < count;)
        {
            const int n = std::min (count - i, writePos + 1);
            float* to = data + writePos;
            for (int j = 0; j < n; ++j)
                to[-j] = in[i + j];
            i += n;
            writePos -= n;
            if (writePos < 0)
                writePos += totalSize;
        }

        // Pops likewise, in stretches where neither the read position nor
        // the two samples read wrap; the second sample wrapping to 0 is
        // taken on its own.
        int read = readPos;
        for (int i = 0; i < count;)
        {
            int index1 = read + delayInt;
            if (index1 >= totalSize) index1 -= totalSize;

            int n = 1;

            if (index1 + 1 == totalSize)
            {
                const float value1 = data[index1];
                out[i] = value1 + delayFrac * (data[0] - value1);
            }
            else
            {
                n = std::min ({ count - i, read + 1, index1 + 1 });
                const float* from = data + index1;
                for (int j = 0; j < n; ++j)
                {
                    const float value1 = from[-j];
                    const float value2 = from[1 - j];
                    out[i + j] = value1 + delayFrac * (value2 - value1);
                }
            }

            i += n;
            read -= n;
            if (read < 0)
                read += totalSize;
        }

        readPos = read;
    }

private:
    std::vector<float> buffer;
    int totalSize = 4;
    int writePos = 0;
    int readPos = 0;
    float delay = 0.0f;
    int delayInt = 0;
    float delayFrac = 0.0f;
};
