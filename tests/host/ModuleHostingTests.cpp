// Loads the built VST3 and LV2 bundles through the framework's own plug-in
// hosting, in a program that holds no copy of the plug-in's code, and checks
// them against the in-process processor as jitterloom-render runs it.

#include "BitExact.h"
#include "ChildProcess.h"
#include "HostPlayHead.h"
#include "ParameterTable.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int numFrames = 2 * 44100;

    // The same settings as raw values for jitterloom-render and as
    // normalised values for a host; every one is exact in both forms.
    struct Setting
    {
        const char* id;
        float raw;

        const ParameterTable::Row& row() const { return ParameterTable::rows[ParameterTable::indexOf (id)]; }
        juce::String name() const { return row().name; }
        float normalised() const { return (raw - row().start) / (row().end - row().start); }
    };

    const Setting settings[] = {
        { "stutterTimeBpm", 9 },   // "1/8 T"
        { "mix", 75 },
        { "filterMix", -50 },
        { "filterFreq", 6250 },
        { "fadeMix", 50 },
        { "stereoMix", 100 },
        { "input", 6 },
    };

    juce::AudioBuffer<float> testSignal()
    {
        juce::AudioBuffer<float> b (2, numFrames);
        juce::Random rng (11);
        for (int i = 0; i < numFrames; ++i)
        {
            const float tone = 0.4f * std::sin ((float) i * 0.031f);
            b.setSample (0, i, tone + rng.nextFloat() * 0.4f - 0.2f);
            b.setSample (1, i, 0.6f * std::sin ((float) i * 0.0173f) + rng.nextFloat() * 0.2f - 0.1f);
        }
        return b;
    }

    // The in-process processor's output for the test signal and settings,
    // rendered once by jitterloom-render.
    const juce::AudioBuffer<float>& reference()
    {
        static const juce::AudioBuffer<float> result = [] {
            const auto dir = juce::File::createTempFile ("jitterloom-module-test");
            dir.createDirectory();
            const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
            EXPECT_TRUE (testsupport::writeWav (in, testSignal(), sampleRate, 32));

            std::vector<std::string> args { "in.wav", "out.wav", "--tempo", "120", "--block", std::to_string (blockSize) };
            for (const auto& s : settings)
                args.insert (args.end(), { "--set", (s.id + ("=" + juce::String (s.raw))).toStdString() });
            const auto r = testsupport::run (JITTERLOOM_RENDER_BINARY, dir, args);
            EXPECT_EQ (r.exitCode, 0) << r.err;

            auto b = testsupport::readWav (out).samples;
            dir.deleteRecursively();
            return b;
        }();
        return result;
    }

    struct Loaded
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::PluginDescription description;
    };

    Loaded findPlugin (const juce::String& formatName)
    {
        Loaded l;
        juce::OwnedArray<juce::PluginDescription> found;

        if (formatName == "VST3")
        {
            l.format = std::make_unique<juce::VST3PluginFormat>();
            l.format->findAllTypesForFile (found, JITTERLOOM_VST3_BUNDLE);
        }
        else
        {
            l.format = std::make_unique<juce::LV2PluginFormat>();
            const auto bundle = juce::File (JITTERLOOM_LV2_BUNDLE);
            for (const auto& uri : l.format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false))
                l.format->findAllTypesForFile (found, uri);
        }

        for (auto* d : found)
            if (d->name == "Jitterloom")
                l.description = *d;
        return l;
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (const Loaded& l)
    {
        juce::String error;
        auto instance = l.format->createInstanceFromDescription (l.description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (100) == name)
                return param;
        return nullptr;
    }

    // Renders the test signal; beforeBlock, when given, runs before each block
    // with the block's index.
    juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& instance,
                                            const std::function<void (int)>& beforeBlock = {})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (instance.setBusesLayout (layout));

        jitterloom::host::HostPlayHead head;
        head.setSampleRate (sampleRate);
        head.setTransport (120.0, true);
        instance.setPlayHead (&head);
        instance.prepareToPlay (sampleRate, blockSize);

        auto audio = testSignal();
        juce::MidiBuffer midi;
        for (int pos = 0; pos < numFrames; pos += blockSize)
        {
            if (beforeBlock)
                beforeBlock (pos / blockSize);
            const int n = std::min (blockSize, numFrames - pos);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, pos, n);
            instance.processBlock (block, midi);
            head.advance (n);
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);
        return audio;
    }

    using testsupport::largestDifference;

    class ModuleTest : public ::testing::TestWithParam<const char*> {};
}

TEST_P (ModuleTest, IdentifiesItselfWithTheFifteenParameters)
{
    const auto loaded = findPlugin (GetParam());
    ASSERT_EQ (loaded.description.name, "Jitterloom");
    EXPECT_EQ (loaded.description.manufacturerName, "Brindlewave");
    EXPECT_FALSE (loaded.description.isInstrument);

    auto instance = instantiate (loaded);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Jitterloom");

    // The table's parameters, in whatever order the format lists them, plus
    // at most the format's own bypass switch.
    juce::StringArray names, expected;
    for (const auto& row : ParameterTable::rows)
        expected.add (row.name);
    for (auto* p : instance->getParameters())
        if (p->getName (100).toLowerCase() != "bypass")
            names.add (p->getName (100));
    EXPECT_LE (instance->getParameters().size(), expected.size() + 1);
    names.sort (false);
    expected.sort (false);
    EXPECT_EQ (names, expected);
}

TEST_P (ModuleTest, RendersLikeTheInProcessProcessor)
{
    const auto& expected = reference();
    ASSERT_EQ (expected.getNumSamples(), numFrames);

    auto instance = instantiate (findPlugin (GetParam()));
    ASSERT_NE (instance, nullptr);
    for (const auto& s : settings)
    {
        auto* p = parameterNamed (*instance, s.name());
        ASSERT_NE (p, nullptr) << s.name();
        p->setValueNotifyingHost (s.normalised());
    }

    const auto output = renderThrough (*instance);
    EXPECT_EQ (largestDifference (output, expected), 0.0f);

    // The settings matter: with the defaults the output differs clearly.
    auto plain = instantiate (findPlugin (GetParam()));
    EXPECT_GT (largestDifference (renderThrough (*plain), expected), 0.05f);
}

TEST_P (ModuleTest, StateChunkRoundTripsThroughTheModule)
{
    const auto loaded = findPlugin (GetParam());
    auto source = instantiate (loaded);
    ASSERT_NE (source, nullptr);
    for (const auto& s : settings)
        parameterNamed (*source, s.name())->setValueNotifyingHost (s.normalised());
    // LV2 hands parameter changes to the plug-in while it processes, as a
    // host session would have done long before it saves.
    renderThrough (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = instantiate (loaded);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (largestDifference (renderThrough (*restored), reference()), 0.0f);
    // An LV2 host learns the restored values from the plug-in's own messages
    // while it runs, so the host side is compared after the render.
    for (const auto& s : settings)
        EXPECT_NEAR (parameterNamed (*restored, s.name())->getValue(), s.normalised(), 1.0e-6f) << s.name();
}

INSTANTIATE_TEST_SUITE_P (Formats, ModuleTest, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& c) { return std::string (c.param); });

namespace
{
    // Renders with the settings, sending `value` (normalised) to one parameter
    // for the block that holds the first refresh and the setting's own value
    // again after it.
    juce::AudioBuffer<float> renderWithOneBlockAt (const Loaded& loaded, const ParameterTable::Row& row, float value)
    {
        auto instance = instantiate (loaded);
        if (instance == nullptr)
            return {};
        for (const auto& s : settings)
            parameterNamed (*instance, s.name())->setValueNotifyingHost (s.normalised());
        auto* param = parameterNamed (*instance, row.name);
        EXPECT_NE (param, nullptr);
        if (param == nullptr)
            return {};
        const float before = param->getValue();
        const int badBlock = 22050 / blockSize;

        return renderThrough (*instance, [&] (int block)
        {
            if (block == badBlock)
                param->setValueNotifyingHost (value);
            if (block == badBlock + 1)
                param->setValueNotifyingHost (before);
        });
    }
}

// A host sends NaN or an infinity as the normalised value of one parameter for
// one block, then the value it had. After NaN the instance sounds exactly like
// an untouched twin; an infinity counts as the end of the range it points to
// and sounds exactly like a twin sent that end. No sample is ever non-finite
// or beyond [-1, 1].
TEST_P (ModuleTest, NonFiniteParameterValuesLeaveNoTrace)
{
    const auto loaded = findPlugin (GetParam());
    auto twin = instantiate (loaded);
    ASSERT_NE (twin, nullptr);
    for (const auto& s : settings)
        parameterNamed (*twin, s.name())->setValueNotifyingHost (s.normalised());
    const auto untouched = renderThrough (*twin);

    for (const auto& row : ParameterTable::rows)
    {
        if (row.text == ParameterTable::TextStyle::onOff)
            continue;

        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (juce::String (row.id) + " " + juce::String (bad));
            const auto output = renderWithOneBlockAt (loaded, row, bad);
            EXPECT_TRUE (testsupport::withinUnit (output));
            if (std::isnan (bad))
                EXPECT_EQ (largestDifference (output, untouched), 0.0f);
            else
                EXPECT_EQ (largestDifference (output, renderWithOneBlockAt (loaded, row, bad > 0.0f ? 1.0f : 0.0f)), 0.0f);
        }
    }
}
