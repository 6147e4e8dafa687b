// What a save writes when the framework would write a block the reader
// refuses, without a processor.

#include "ParameterIds.h"
#include "ReadableSave.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

TEST (readableSave, AStateWhoseNameWouldBeCutSavesTheParametersValuesAlone)
{
    // The root named "parameters", first spelt with an overlong 'a' (the
    // restore takes its root tag in any letter case).
    juce::StringPool::getGlobalPool().garbageCollect();
    const juce::Identifier overlongRoot (juce::String::fromUTF8 ("p\xc1\xa1rameters", 11));

    juce::ValueTree state (overlongRoot);
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "mix", nullptr);
    child.setProperty ("value", 7.0, nullptr);
    state.appendChild (child, nullptr);

    juce::MemoryBlock block;
    ReadableSave::write (state, block, [] (const juce::String& id) { return (float) id.length(); });

    const auto xml = StateBlock::read (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    ASSERT_EQ (xml->getNumChildElements(), (int) ParameterIds::inOrder().size());

    for (const auto* id : ParameterIds::inOrder())
    {
        const auto* saved = xml->getChildByAttribute ("id", *id);
        ASSERT_NE (saved, nullptr) << *id;
        EXPECT_EQ (saved->getDoubleAttribute ("value"), (double) id->length()) << *id;
    }
}
