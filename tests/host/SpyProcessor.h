#pragma once

#include "PluginProcessor.h"

#include <thread>
#include <vector>

// The real processor, recording what the host layer does to it. Calls are
// logged in order; the log outlives the processor so deletion shows too.
struct CallLog
{
    struct Prepare
    {
        double sampleRate;
        int blockSize;
        bool underCallbackLock;
    };

    int constructed = 0;
    int destroyed = 0;
    int blocks = 0;
    int bypassedBlocks = 0;
    int blocksOutsideLock = 0;
    std::vector<Prepare> prepares;
    std::vector<std::string> order;
};

class SpyProcessor : public BWJitterloomAudioProcessor
{
public:
    explicit SpyProcessor (CallLog& l) : log (l) { ++log.constructed; log.order.push_back ("construct"); }
    ~SpyProcessor() override { ++log.destroyed; log.order.push_back ("destroy"); }

    void prepareToPlay (double rate, int block) override
    {
        log.prepares.push_back ({ rate, block, lockHeldHere() });
        log.order.push_back ("prepare");
        BWJitterloomAudioProcessor::prepareToPlay (rate, block);
    }

    void releaseResources() override
    {
        log.order.push_back ("release");
        BWJitterloomAudioProcessor::releaseResources();
    }

    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
    {
        ++log.blocks;
        if (! lockHeldHere())
            ++log.blocksOutsideLock;
        BWJitterloomAudioProcessor::processBlock (b, m);
    }

    void processBlockBypassed (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
    {
        ++log.bypassedBlocks;
        if (! lockHeldHere())
            ++log.blocksOutsideLock;
        BWJitterloomAudioProcessor::processBlockBypassed (b, m);
    }

    using BWJitterloomAudioProcessor::processBlock;
    using BWJitterloomAudioProcessor::processBlockBypassed;

private:
    // The callback lock is re-entrant, so ask from another thread whether
    // someone (this thread) holds it.
    bool lockHeldHere() const
    {
        bool free = false;
        std::thread probe ([&] {
            free = getCallbackLock().tryEnter();
            if (free)
                getCallbackLock().exit();
        });
        probe.join();
        return ! free;
    }

    CallLog& log;
};
