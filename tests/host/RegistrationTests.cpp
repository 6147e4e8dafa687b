/*
 * Tests describeEffect, which builds one temporary processor from a factory, by default
 * Jitterloom's own, and copies its names, codes and flags into a description. It then asks
 * isBusesLayoutSupported about every input and output pair from stemFormats, input in the outer
 * loop. Each accepted pair becomes a component with a native and an offline four-character id. The
 * expected ids follow "jc" or "jy" plus one letter per format position counted from 'a'. For
 * example, mono (1) to stereo (2) gives "jcbc" and "jybc".
 */
#include "EffectRegistration.h"
#include "SpyProcessor.h"

#include <gtest/gtest.h>

using namespace jitterloom::host;

namespace
{
    // A processor that accepts a few odd pairs, to check the loop order and the
    // id rule beyond the two pairs Jitterloom takes.
    class OddLayoutsProcessor : public juce::AudioProcessor
    {
    public:
        // queries refers to the test's counter, which must outlive the processor.
        explicit OddLayoutsProcessor (int& queryCount)
            : juce::AudioProcessor (BusesProperties()
                                      .withInput ("In", juce::AudioChannelSet::stereo())
                                      .withOutput ("Out", juce::AudioChannelSet::stereo()))
          , queries (queryCount)
        {
        }

        bool isBusesLayoutSupported (const BusesLayout& l) const override
        {
            // Counted on every call, so the test can see how many pairs were asked.
            ++queries;
            const auto in = l.getMainInputChannelSet(), out = l.getMainOutputChannelSet();
            using S = juce::AudioChannelSet;
            // Exactly four pairs are accepted, none of them matching input to output except 5.1.
            return (in == S::create5point1() && out == S::create5point1())
                || (in == S::stereo() && out == S::mono())
                || (in == S::mono() && out == S::stereo())
                || (in == S::disabled() && out == S::ambisonic (3));
        }

        // Holds the plug-in's own name and a repeated "JLoom", so merging and dropping duplicates
        // can be checked.
        juce::StringArray getAlternateDisplayNames() const override { return { "JLoom", "Jitterloom", "JLoom" }; }

        const juce::String getName() const override { return "Odd"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        // True here, unlike Jitterloom, so the flag is seen to come from the processor.
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    private:
        int& queries;
    };
}

// Among all the pairs asked, the default processor accepts only mono to mono and stereo to stereo,
// giving two components.
TEST (Registration, JitterloomRegistersTwoComponentsWithTheDefaultIds)
{
    const auto d = describeEffect();

    EXPECT_EQ (d.names, juce::StringArray { "Jitterloom" });
    EXPECT_EQ (d.manufacturer, "Brindlewave");
    EXPECT_EQ (d.effectId, "com.Brindlewave.Jitterloom");
    EXPECT_EQ (d.manufacturerCode, 0x4272776Cu);
    EXPECT_EQ (d.productCode, 0x4A746C6Du);
    EXPECT_EQ (fourCharText (d.manufacturerCode), "Brwl");
    EXPECT_EQ (fourCharText (d.productCode), "Jtlm");
    EXPECT_EQ (d.category, 0x2000u);
    EXPECT_EQ (d.versionCode, (juce::uint32) JITTERLOOM_VERSION_CODE);
    EXPECT_TRUE (d.bypassAllowed);
    // Offered unless the build turns it off, as the AAX client reads it.
   #if defined (JucePlugin_AAXDisableAudioSuite) && JucePlugin_AAXDisableAudioSuite
    EXPECT_FALSE (d.offlineProcessingOffered);
   #else
    EXPECT_TRUE (d.offlineProcessingOffered);
   #endif
    EXPECT_TRUE (d.hasEditor);
    EXPECT_FALSE (d.acceptsMidi);
    EXPECT_FALSE (d.producesMidi);
    EXPECT_FALSE (d.isMidiEffect);

    ASSERT_EQ (d.components.size(), 2u);
    EXPECT_EQ (d.components[0].input, juce::AudioChannelSet::mono());
    EXPECT_EQ (d.components[0].output, juce::AudioChannelSet::mono());
    EXPECT_EQ (fourCharText (d.components[0].nativeId), "jcbb");
    EXPECT_EQ (fourCharText (d.components[0].offlineId), "jybb");
    EXPECT_EQ (d.components[1].input, juce::AudioChannelSet::stereo());
    EXPECT_EQ (d.components[1].output, juce::AudioChannelSet::stereo());
    EXPECT_EQ (fourCharText (d.components[1].nativeId), "jccc");
    EXPECT_EQ (fourCharText (d.components[1].offlineId), "jycc");
}

TEST (Registration, TheTemporaryProcessorIsOnlyAskedAndDeleted)
{
    CallLog log;
    // A spy from the factory shows the temporary processor's whole life: built once, queried,
    // destroyed, with no prepare and no block.
    const auto d = describeEffect ([&log] { return std::make_unique<SpyProcessor> (log); });

    EXPECT_EQ (log.constructed, 1);
    EXPECT_EQ (log.destroyed, 1);
    EXPECT_TRUE (log.prepares.empty());
    EXPECT_EQ (log.blocks + log.bypassedBlocks, 0);
    EXPECT_EQ (log.order, (std::vector<std::string> { "construct", "destroy" }));
    EXPECT_EQ (d.components.size(), 2u);
}

TEST (Registration, EveryPairIsAskedWithTheInputInTheOuterLoop)
{
    int queries = 0;
    const auto d = describeEffect ([&] { return std::make_unique<OddLayoutsProcessor> (queries); });

    // Plug-in name first, duplicates gone.
    EXPECT_EQ (d.names, (juce::StringArray { "Jitterloom", "JLoom" }));
    EXPECT_TRUE (d.acceptsMidi);
    EXPECT_FALSE (d.hasEditor);

    const auto n = stemFormats().size();
    EXPECT_EQ (n, 19u);
    // One query per pair: 19 × 19 = 361.
    EXPECT_EQ (queries, (int) (n * n));
    EXPECT_EQ (stemFormats()[0], juce::AudioChannelSet::disabled());
    EXPECT_EQ (stemFormats()[1], juce::AudioChannelSet::mono());
    EXPECT_EQ (stemFormats()[2], juce::AudioChannelSet::stereo());

    struct Expected { const char* native; const char* offline; int in, out; };
    // With the input outer, (1, 2) precedes (2, 1). With the output outer, stereo to mono (output
    // 1) would come first.
    const Expected expected[] = {
        { "jcas", "jyas", 0, 18 },  // disabled -> 3rd-order ambisonics
        { "jcbc", "jybc", 1, 2 },   // mono -> stereo
        { "jccb", "jycb", 2, 1 },   // stereo -> mono
        { "jchh", "jyhh", 7, 7 },   // 5.1 -> 5.1
    };
    ASSERT_EQ (d.components.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (fourCharText (d.components[i].nativeId), expected[i].native);
        EXPECT_EQ (fourCharText (d.components[i].offlineId), expected[i].offline);
        EXPECT_EQ (d.components[i].inputPosition, expected[i].in);
        EXPECT_EQ (d.components[i].outputPosition, expected[i].out);
    }
}
