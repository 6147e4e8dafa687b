// Drives the whole processor as a host would, and as a broken host might:
// sequences of layout changes and prepares (1 Hz to 768 kHz, mono or stereo,
// maximum blocks of 0 to 16384), blocks up to twice the prepared maximum with
// NaN, infinite and huge samples, tempos of every kind, transport changes,
// no play head or one without a tempo, host automation, raw engine values
// beyond every range, and save/restore round trips. Every output sample must
// be finite and within [-1, 1].

#include "FuzzerEntryPoints.h"
#include "FuzzValues.h"
#include "ProcessorFuzzSupport.h"
#include "TestPlayHead.h"

namespace
{
    constexpr long long frameBudget = 1 << 18;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::startFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::startInput();
    FuzzedDataProvider in (data, size);

    BWJitterloomAudioProcessor processor;
    testsupport::TestPlayHead playHead;
    processor.setPlayHead (&playHead);

    int maxBlock = 512;
    processor.prepareToPlay (48000.0, maxBlock);

    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    long long budget = frameBudget;

    while (in.remaining_bytes() > 0 && budget > 0)
    {
        switch (in.ConsumeIntegralInRange (0, 5))
        {
            case 0:
            {
                // As a host does it: release, set the layout, prepare again.
                const auto set = in.ConsumeBool() ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (set);
                layout.outputBuses.add (set);
                processor.releaseResources();
                processor.setBusesLayout (layout);

                maxBlock = in.ConsumeIntegralInRange (0, 16384);
                processor.prepareToPlay (fuzzvalues::sampleRate (in, false), maxBlock);
                break;
            }

            case 1:
            {
                const int channels = processor.getTotalNumOutputChannels();
                const int numSamples = in.ConsumeIntegralInRange (0, 2 * std::max (1, maxBlock));

                playHead.report = (testsupport::TestPlayHead::Report) in.ConsumeIntegralInRange (0, 2);
                playHead.bpm = fuzzvalues::tempo (in);
                playHead.playing = in.ConsumeBool();
                const bool attached = in.ConsumeIntegralInRange (0, 7) != 0;
                processor.setPlayHead (attached ? &playHead : nullptr);

                block.setSize (channels, numSamples, false, false, true);
                for (int ch = 0; ch < channels; ++ch)
                    fuzzvalues::fillSamples (in, block.getWritePointer (ch), numSamples);

                processor.processBlock (block, midi);
                budget -= numSamples;

                for (int ch = 0; ch < channels; ++ch)
                {
                    const float* out = block.getReadPointer (ch);
                    for (int i = 0; i < numSamples; ++i)
                        if (! std::isfinite (out[i]) || std::abs (out[i]) > 1.0f)
                            fuzzvalues::fail ("output outside [-1, 1]", ch, i, out[i]);
                }
                break;
            }

            case 2:
            {
                // Host automation, normalised, at, inside and just beyond 0..1.
                const auto& ids = ParameterIds::inOrder();
                auto* parameter = processor.apvts.getParameter (*ids[in.ConsumeIntegralInRange<size_t> (0, ids.size() - 1)]);
                static constexpr std::array<float, 5> edges { 0.0f, 1.0f, -0.5f, 1.5f, 0.5f };
                parameter->setValueNotifyingHost (in.ConsumeBool() ? fuzzvalues::pick (in, edges)
                                                                   : in.ConsumeProbability<float>());
                break;
            }

            case 3:
            {
                // Values that only a fault elsewhere could write into the engine.
                const auto index = in.ConsumeIntegralInRange<size_t> (0, ParameterTable::count - 1);
                fuzzvalues::setEngineField (processor.engine.params, index, fuzzvalues::parameterValue (in, index));
                break;
            }

            case 4:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
                break;
            }

            default:
                processor.releaseResources();
                break;
        }
    }

    processor.setPlayHead (nullptr);
    return 0;
}
