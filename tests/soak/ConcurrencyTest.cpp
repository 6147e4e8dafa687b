// Host automation and state restores on the message thread while the audio
// thread processes block after block, as in a live session. The output must
// stay finite and within [-1, 1]; under ThreadSanitizer this test also shows
// that the two threads share nothing unsafely.

#include "SoakSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (Concurrency, AutomationAndRestoresWhileProcessing)
{
    BWJitterloomAudioProcessor processor;
    soak::TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);

    const auto& ids = ParameterIds::inOrder();
    std::mt19937 random (99);
    auto randomise = [&]
    {
        for (const auto* id : ids)
            processor.apvts.getParameter (*id)->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    };

    // States to restore while the audio runs: the defaults, and two random ones.
    std::vector<juce::MemoryBlock> states (3);
    processor.getStateInformation (states[0]);
    randomise();
    processor.getStateInformation (states[1]);
    randomise();
    processor.getStateInformation (states[2]);

    // Effects on, short slices: the audio thread reads every parameter constantly.
    soak::setRaw (processor, ParameterIds::filterMix, 100.0f);
    soak::setRaw (processor, ParameterIds::stereoMix, -100.0f);

    constexpr int numBlocks = 20000;
    std::atomic<bool> audioDone { false };
    std::atomic<int> badBlocks { 0 };

    std::thread audio ([&]
    {
        soak::Signal signal (3);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            // The transport stops now and then, as a user would stop it.
            playHead.playing = (b / 300) % 5 != 4;
            signal.fill (block);
            processor.processBlock (block, midi);

            int channel = 0;
            if (soak::firstOutOfRange (block, channel) >= 0)
                ++badBlocks;
        }

        audioDone = true;
    });

    int rounds = 0, restores = 0, saves = 0;

    while (! audioDone)
    {
        randomise();
        playHead.bpm = std::uniform_real_distribution<double> (60.0, 200.0) (random);

        if (++rounds % 10 == 0)
        {
            const auto& state = states[(size_t) (rounds / 10) % states.size()];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            ++restores;
        }

        if (rounds % 25 == 0)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            ++saves;
        }
    }

    audio.join();
    processor.setPlayHead (nullptr);

    EXPECT_EQ (badBlocks.load(), 0);
    // Both threads really overlapped for a good while.
    EXPECT_GT (rounds, 100);
    EXPECT_GT (restores, 10);
    EXPECT_GT (saves, 4);
}
