// A restore and the save after it: the saved block must be XML the framework
// reads, and restore the same values into a new instance.
//
// The framework's pool of names is shared by the whole process. It compares
// names by character and keeps the first spelling it meets, until a
// collection (every 30 s once it holds 300 names) drops the unused ones; its
// writer writes a name with as many bytes as the shortest spelling needs.
// A name first met spelt overlong in UTF-8, even in a block that is then
// ignored, is later written cut short, in the middle of a character. Each
// case collects the pool first, as the framework would, so the spelling its
// blocks bring is the one kept.

#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testutil;

namespace
{
    // Framed from raw bytes: the framework's strings would check them as UTF-8.
    juce::MemoryBlock blockOf (const std::string& text) { return StateBlock::frame (text.data(), text.size()); }

    std::vector<float> allValues (BWJitterloomAudioProcessor& p)
    {
        std::vector<float> values;
        for (const auto* id : ParameterIds::inOrder())
            values.push_back (raw (p, *id));
        return values;
    }

    void expectSaveRestoresTheSameValues (BWJitterloomAudioProcessor& p, const char* name)
    {
        const auto saved = save (p);
        EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr) << name;

        BWJitterloomAudioProcessor again;
        restore (again, saved);
        EXPECT_EQ (allValues (again), allValues (p)) << name;
    }

    // "\xc1\xa1" is 'a' and "\xc1\xad" is 'm', each spelt in two bytes. The
    // names are ones nothing else in the process holds.
    const std::string plainExtra = "<PARAMETERS><PARAM id=\"mix\" value=\"7\" extra=\"1\"/></PARAMETERS>";
}

TEST (processorStateRoundTrip, SavesAfterBlocksSpellingANameOverlongAreReadable)
{
    struct Case { const char* name; std::vector<std::string> blocks; };
    const Case cases[] = {
        { "attribute name spelt overlong",
          { "<PARAMETERS><PARAM id=\"mix\" value=\"7\" extr\xc1\xa1=\"1\"/></PARAMETERS>" } },
        { "element name spelt overlong",
          { "<PARAMETERS><PARAM id=\"mix\" value=\"7\"/><loo\xc1\xad/></PARAMETERS>" } },
        { "plain name after an ignored block spelt it overlong",
          { "<PARAMETERS><PARAM extr\xc1\xa1=\"1\"/>", plainExtra } },
    };

    for (const auto& c : cases)
    {
        juce::StringPool::getGlobalPool().garbageCollect();

        // Each block into an instance of its own, as separate projects would.
        for (size_t i = 0; i + 1 < c.blocks.size(); ++i)
        {
            BWJitterloomAudioProcessor earlier;
            restore (earlier, blockOf (c.blocks[i]));
        }

        BWJitterloomAudioProcessor p;
        restore (p, blockOf (c.blocks.back()));
        expectSaveRestoresTheSameValues (p, c.name);
    }
}

// The VST3 wrapper reads its own data from the end of a host's block with
// ValueTree::readFromData, which takes names in any bytes, so a name can be
// spelt overlong in the pool whatever the state's reader refuses.
TEST (processorStateRoundTrip, SaveIsReadableAfterTheWrapperSpeltANameOverlong)
{
    juce::StringPool::getGlobalPool().garbageCollect();

    juce::MemoryBlock privateData;
    {
        juce::MemoryOutputStream out (privateData, false);
        out.writeString ("JUCEPrivateData");
        out.writeCompressedInt (1);
        out.write ("extr\xc1\xa1", 7); // with its terminating zero
        juce::var (1).writeToStream (out);
        out.writeCompressedInt (0);
    }
    juce::ValueTree::readFromData (privateData.getData(), privateData.getSize());

    BWJitterloomAudioProcessor p;
    restore (p, blockOf (plainExtra));
    ASSERT_EQ (raw (p, "mix"), 7.0f);

    expectSaveRestoresTheSameValues (p, "extra");
}
