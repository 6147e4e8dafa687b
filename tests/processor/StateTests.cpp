/*
 * Tests how the processor saves and restores its state block, using the testutil helpers save,
 * restore, raw, setRaw, textOf and StateBlock::frame. A block is an 8-byte header, then XML text,
 * then a terminating zero. The cases pin down the exact bytes a new instance writes, how value
 * texts are formatted, and that a round trip gives back both values and bytes. They also check
 * that malformed blocks leave every value and the next save unchanged, how the parser reads odd
 * content, and that randomly corrupted blocks never push a parameter out of range. The local
 * helpers read values in getParameters order and parse saved text to inspect its children.
 */
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <random>

using namespace testutil;

namespace
{
    // The 616 text bytes a fresh instance writes after the header, with its children in ascending
    // id order.
    const char* const newInstanceText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
        "<PARAM id=\"fadeMix\" value=\"0.0\"/>"
        "<PARAM id=\"fadeVol\" value=\"-12.0\"/>"
        "<PARAM id=\"filterFreq\" value=\"8000.0\"/>"
        "<PARAM id=\"filterMix\" value=\"0.0\"/>"
        "<PARAM id=\"input\" value=\"0.0\"/>"
        "<PARAM id=\"mix\" value=\"100.0\"/>"
        "<PARAM id=\"output\" value=\"0.0\"/>"
        "<PARAM id=\"refreshSync\" value=\"1.0\"/>"
        "<PARAM id=\"refreshTimeBpm\" value=\"13.0\"/>"
        "<PARAM id=\"refreshTimeFree\" value=\"200.0\"/>"
        "<PARAM id=\"stereoMix\" value=\"0.0\"/>"
        "<PARAM id=\"stereoWidth\" value=\"100.0\"/>"
        "<PARAM id=\"stutterSync\" value=\"1.0\"/>"
        "<PARAM id=\"stutterTimeBpm\" value=\"11.0\"/>"
        "<PARAM id=\"stutterTimeFree\" value=\"200.0\"/>"
        "</PARAMETERS>";

    // Collects raw values in getParameters order, which is not the alphabetical order of the saved
    // children; ABlockNamingOnlyMixChangesOnlyMix relies on mix sitting at index 7 here. Every
    // parameter is taken to be a RangedAudioParameter.
    std::vector<float> allValues (BWJitterloomAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (raw (p, dynamic_cast<juce::RangedAudioParameter*> (param)->paramID));
        return values;
    }

    // Gives the id of each root child in document order, or an empty array when the text does not
    // parse.
    juce::StringArray childIds (const juce::MemoryBlock& block)
    {
        juce::StringArray ids;
        if (auto xml = juce::parseXML (textOf (block)))
            for (auto* child : xml->getChildIterator())
                ids.add (child->getStringAttribute ("id"));
        return ids;
    }

    // The two fallback strings let a failure message tell a child that has no value attribute from
    // one that is missing altogether.
    juce::String valueTextOf (const juce::MemoryBlock& block, const juce::String& id)
    {
        if (auto xml = juce::parseXML (textOf (block)))
            if (auto* child = xml->getChildByAttribute ("id", id))
                return child->getStringAttribute ("value", "<none>");
        return "<no child>";
    }

    // Moves every parameter away from its default.
    void changeEverything (BWJitterloomAudioProcessor& p)
    {
        // Moves each normalised value to the other half of its range: above 0.5 it becomes 0.1234,
        // otherwise 0.8765, so a value sitting exactly at 0.5 goes to 0.8765.
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.1234f : 0.8765f);
    }
}

TEST (processorSavedState, ANewInstanceSavesTheKnownBlock)
{
    BWJitterloomAudioProcessor p;
    const auto block = save (p);

    // 625 bytes are the 8-byte header, 616 text bytes and one terminating zero.
    ASSERT_EQ (block.getSize(), 625u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const unsigned char header[] = { 0x56, 0x43, 0x32, 0x21, 0x68, 0x02, 0x00, 0x00 };
    EXPECT_TRUE (std::equal (std::begin (header), std::end (header), bytes));
    EXPECT_EQ (bytes[624], 0);

    // The text starts after the 8-byte header and stops before the terminating zero.
    const std::string text (reinterpret_cast<const char*> (bytes) + 8, 616);
    EXPECT_EQ (text, newInstanceText);
}

TEST (processorSavedState, ValueTextsOfChangedParameters)
{
    BWJitterloomAudioProcessor p;
    setRaw (p, "input", 0.25f);
    setRaw (p, "mix", 12.34f);
    setRaw (p, "filterFreq", 1234.0f);
    setRaw (p, "refreshSync", 0.0f);
    const auto block = save (p);

    EXPECT_EQ (valueTextOf (block, "input"), "0.25");
    // The exact double of the single-precision 12.34 to 16 significant digits.
    EXPECT_EQ (valueTextOf (block, "mix"), "12.34000015258789");
    EXPECT_EQ (valueTextOf (block, "filterFreq"), "1234.0");
    EXPECT_EQ (valueTextOf (block, "refreshSync"), "0.0");
    // The second 32-bit word holds the text length, which is the size minus the 8-byte header and
    // the zero; for a new instance that is 625 - 9 = 616. It is read in host byte order.
    EXPECT_EQ (static_cast<const juce::uint32*> (block.getData())[1], block.getSize() - 9);
}

TEST (processorSavedState, SaveChangeRestoreGivesBackEveryValueAndTheSameBytes)
{
    BWJitterloomAudioProcessor p;
    // Preparing the engine first lets the test check that a restore also reaches engine.params,
    // not only the parameter objects.
    p.prepareToPlay (44100.0, 256);
    setRaw (p, "mix", 12.34f);
    setRaw (p, "stutterSync", 0.0f);
    setRaw (p, "refreshTimeBpm", 4.0f);
    setRaw (p, "fadeVol", -35.99f);
    const auto saved = allValues (p);
    const auto first = save (p);

    changeEverything (p);
    ASSERT_NE (allValues (p), saved);

    restore (p, first);
    EXPECT_EQ (allValues (p), saved);
    EXPECT_EQ (p.engine.params.mix, 12.34f);
    EXPECT_EQ (p.engine.params.stutterSync, 0.0f);
    // Equal bytes show that a restore followed by a save reproduces the original block exactly.
    EXPECT_EQ (save (p), first);

    // Another instance reads the block the same way.
    BWJitterloomAudioProcessor other;
    restore (other, first);
    EXPECT_EQ (allValues (other), saved);
}

TEST (processorSavedState, MalformedBlocksChangeNothing)
{
    BWJitterloomAudioProcessor p;
    setRaw (p, "mix", 42.0f);
    setRaw (p, "stutterTimeFree", 555.0f);
    const auto good = save (p);
    const auto goodText = textOf (good);

    // Copies the good block and overwrites single bytes at the given offsets.
    auto withBytes = [&] (std::initializer_list<std::pair<int, unsigned char>> changes)
    {
        auto b = good;
        for (auto [offset, byte] : changes)
            static_cast<unsigned char*> (b.getData())[offset] = byte;
        return b;
    };

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    // Sizes 0 to 8 give at most the header, so no text at all.
    for (int size = 0; size <= 8; ++size)
        cases.push_back ({ "short", juce::MemoryBlock (good.getData(), (size_t) size) });
    cases.push_back ({ "magic", withBytes ({ { 0, 0x57 } }) });
    cases.push_back ({ "magic last byte", withBytes ({ { 3, 0x20 } }) });
    cases.push_back ({ "length 0", withBytes ({ { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } }) });
    cases.push_back ({ "length top bit", withBytes ({ { 7, 0x80 } }) });
    cases.push_back ({ "length 0xffffffff", withBytes ({ { 4, 0xff }, { 5, 0xff }, { 6, 0xff }, { 7, 0xff } }) });
    // Setting the low length bytes to 100 and 0 makes the length 100, far short of the 616-byte
    // text, so the XML ends mid-document.
    cases.push_back ({ "length cuts the text", withBytes ({ { 4, 100 }, { 5, 0 } }) });
    cases.push_back ({ "not xml", StateBlock::frame ("just some words") });
    cases.push_back ({ "empty text", StateBlock::frame ("") });
    cases.push_back ({ "other root", StateBlock::frame (goodText.replace ("PARAMETERS", "PARAMETER")) });
    cases.push_back ({ "longer root", StateBlock::frame (goodText.replace ("PARAMETERS", "PARAMETERSX")) });
    // Offsets 60 and 61 lie inside the text, past the header.
    cases.push_back ({ "invalid utf-8", withBytes ({ { 60, 0xff }, { 61, 0xfe } }) });
    // The terminating zero becomes a lead byte with no continuation bytes after it.
    cases.push_back ({ "utf-8 lead byte last", withBytes ({ { (int) good.getSize() - 1, 0xf0 } }) });
    // 100000 nested roots that are never closed.
    cases.push_back ({ "deep nesting", StateBlock::frame (juce::String::repeatedString ("<PARAMETERS>", 100000)) });

    for (const auto& [name, block] : cases)
    {
        restore (p, block);
        EXPECT_EQ (raw (p, "mix"), 42.0f) << name;
        EXPECT_EQ (raw (p, "stutterTimeFree"), 555.0f) << name;
        // Comparing the next save with the good block shows that a rejected block leaves the
        // stored tree untouched, not just the two values checked.
        EXPECT_EQ (save (p), good) << name;
    }

    // Null data is passed with a zero size and with a nonzero size.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (save (p), good);
}

// The framework's parser would loop forever on an instruction followed by
// text inside an element; such blocks are ignored instead, wherever the
// instruction stands.
TEST (processorSavedState, ProcessingInstructionsBeyondTheDeclarationAreIgnored)
{
    const char* const texts[] = {
        "<PARAMETERS><?x?>a</PARAMETERS>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"mix\" value=\"7\"/><?x?> a</PARAMETERS>",
        "<PARAMETERS><PARAM id=\"mix\" value=\"7\"><?x y?>a</PARAM></PARAMETERS>",
        "<?x?><PARAMETERS><PARAM id=\"mix\" value=\"7\"/></PARAMETERS>",
        "<!DOCTYPE P [<!ENTITY e \"&#60;a&#62;&#60;?x?&#62;b&#60;/a&#62;\">]><PARAMETERS>&e;</PARAMETERS>",
    };

    BWJitterloomAudioProcessor p;
    setRaw (p, "mix", 42.0f);
    const auto good = save (p);

    for (const auto* text : texts)
    {
        restore (p, StateBlock::frame (text));
        EXPECT_EQ (raw (p, "mix"), 42.0f) << text;
        EXPECT_EQ (save (p), good) << text;
    }

    // The leading declaration alone is still read.
    restore (p, StateBlock::frame ("  <?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"mix\" value=\"7\"/></PARAMETERS>"));
    // A declaration with leading spaces and no encoding attribute is still accepted.
    EXPECT_EQ (raw (p, "mix"), 7.0f);
}

// A child repeating an attribute is malformed: it is dropped, so what the
// restore sets and what the next save writes agree.
TEST (processorSavedState, AChildRepeatingAnAttributeIsDropped)
{
    const char* const children[] = {
        "<PARAM id=\"mix\" value=\"10pm\" value=\"11.0\"/>",
        "<PARAM id=\"mix\" id=\"mix\" value=\"11.0\"/>",
        "<PARAM id=\"mix\" value=\"11.0\"><X a=\"1\" a=\"2\"/></PARAM>",
    };

    for (const auto* child : children)
    {
        BWJitterloomAudioProcessor p;
        setRaw (p, "mix", 42.0f);
        // Each block also carries a valid input child, so the test can show that the rest of the
        // block still applies after the bad child is dropped.
        restore (p, StateBlock::frame (juce::String ("<PARAMETERS>") + child
                              + "<PARAM id=\"input\" value=\"3\"/></PARAMETERS>"));
        EXPECT_EQ (raw (p, "mix"), 42.0f) << child;
        EXPECT_EQ (raw (p, "input"), 3.0f) << child;

        const auto saved = save (p);
        // The saved text for mix is the value it kept, not text taken from the dropped child.
        EXPECT_EQ (valueTextOf (saved, "mix"), "42.0") << child;

        BWJitterloomAudioProcessor restored;
        restore (restored, saved);
        EXPECT_EQ (allValues (restored), allValues (p)) << child;
    }

    BWJitterloomAudioProcessor p;
    setRaw (p, "mix", 42.0f);
    const auto good = save (p);
    // A repeated attribute on the root rejects the whole block, whereas on a child only that child
    // is dropped.
    restore (p, StateBlock::frame ("<PARAMETERS a=\"1\" a=\"2\"><PARAM id=\"mix\" value=\"7\"/></PARAMETERS>"));
    EXPECT_EQ (save (p), good);
}

TEST (processorSavedState, RootTagInAnyLetterCaseIsAccepted)
{
    for (const char* tag : { "parameters", "Parameters" })
    {
        BWJitterloomAudioProcessor p;
        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + tag
                          + "><PARAM id=\"mix\" value=\"25.0\"/></" + tag + ">";
        restore (p, StateBlock::frame (text));
        EXPECT_EQ (raw (p, "mix"), 25.0f) << tag;
        // The save keeps the letter case the root was restored with, both in the opening and the
        // closing tag.
        EXPECT_TRUE (textOf (save (p)).contains (juce::String ("<") + tag + "><PARAM id=\"mix\"")) << tag;
        EXPECT_TRUE (textOf (save (p)).endsWith (juce::String ("</") + tag + ">")) << tag;
    }
}

TEST (processorSavedState, ALengthFieldBeyondTheDataStillRestores)
{
    BWJitterloomAudioProcessor source;
    setRaw (source, "fadeMix", -33.0f);
    auto block = save (source);
    // Sets the length word far beyond the data; the restore still reads the text, up to the
    // terminating zero.
    static_cast<juce::uint32*> (block.getData())[1] = 100000;

    BWJitterloomAudioProcessor p;
    restore (p, block);
    EXPECT_EQ (raw (p, "fadeMix"), -33.0f);

    // Without the terminating zero the text ends with the block.
    block.setSize (block.getSize() - 1);
    BWJitterloomAudioProcessor q;
    restore (q, block);
    EXPECT_EQ (raw (q, "fadeMix"), -33.0f);
}

TEST (processorSavedState, ABlockNamingOnlyMixChangesOnlyMix)
{
    BWJitterloomAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    changeEverything (p);
    auto before = allValues (p);

    restore (p, StateBlock::frame ("<PARAMETERS><PARAM id=\"mix\" value=\"33.0\"/></PARAMETERS>"));

    // Index 7 of getParameters order is mix; every other entry must keep its changed value.
    before[7] = 33.0f;
    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.engine.params.mix, 33.0f);

    // The next save lists mix first, then the others in ascending id order,
    // each with the value it kept, so restoring that block changes nothing.
    const auto next = save (p);
    const juce::StringArray expectedOrder { "mix", "fadeMix", "fadeVol", "filterFreq", "filterMix", "input",
                                            "output", "refreshSync", "refreshTimeBpm", "refreshTimeFree",
                                            "stereoMix", "stereoWidth", "stutterSync", "stutterTimeBpm",
                                            "stutterTimeFree" };
    // Only ids the block named come first; the rest follow in ascending id order.
    EXPECT_EQ (childIds (next), expectedOrder);

    BWJitterloomAudioProcessor fresh;
    restore (fresh, next);
    EXPECT_EQ (allValues (fresh), before);
}

TEST (processorSavedState, StoredValuesAreReadAsTheFrameworkReadsThem)
{
    struct Case { const char* child; const char* id; float expected; };
    const Case cases[] = {
        { "<PARAM id=\"stutterTimeFree\" value=\"5000\"/>", "stutterTimeFree", 1000 },
        { "<PARAM id=\"stutterTimeFree\" value=\"abc\"/>", "stutterTimeFree", 10 },
        { "<PARAM id=\"stutterTimeFree\"/>", "stutterTimeFree", 200 },
        { "<PARAM id=\"stutterTimeFree\" value=\"nan\"/>", "stutterTimeFree", 10 },
        { "<PARAM id=\"input\" value=\"NaN\"/>", "input", 0 },
        { "<PARAM id=\"input\" value=\"inf\"/>", "input", 24 },
        { "<PARAM id=\"filterFreq\" value=\"1234.4\"/>", "filterFreq", 1234 },
        { "<PARAM id=\"mix\" value=\"1\"/><PARAM id=\"mix\" value=\"2\"/>", "mix", 2 },
        { "<OTHER id=\"mix\" value=\"7\"/>", "mix", 7 },
        { "<PARAM id=\"refreshSync\" value=\"0\"/>", "refreshSync", 0 },
        { "<PARAM id=\"input\" value=\"1e99999999999\"/>", "input", 24 },
        { "<PARAM id=\"input\" value=\"-1e99999999999\"/>", "input", -24 },
        { "<PARAM id=\"input\" value=\"1e-99999999999\"/>", "input", 0 },
    };

    for (const auto& c : cases)
    {
        BWJitterloomAudioProcessor p;
        // Presetting 3 shows whether a case kept the old value or wrote a new one.
        setRaw (p, c.id, 3.0f);
        restore (p, StateBlock::frame (juce::String ("<PARAMETERS>") + c.child + "</PARAMETERS>"));
        EXPECT_EQ (raw (p, c.id), c.expected) << c.child;
    }
}

TEST (processorSavedState, RestoredTextIsWrittenBackUntilTheValueChanges)
{
    BWJitterloomAudioProcessor p;
    restore (p, StateBlock::frame ("<PARAMETERS><PARAM id=\"stutterTimeFree\" value=\"200\"/>"
                          "<PARAM id=\"stereoWidth\" value=\"5000\"/><UNKNOWN keep=\"me\"/></PARAMETERS>"));

    const auto first = save (p);
    EXPECT_EQ (valueTextOf (first, "stutterTimeFree"), "200");
    // An out-of-range text is rewritten with the value it became.
    EXPECT_EQ (valueTextOf (first, "stereoWidth"), "100.0");
    // Content the parameters don't use stays.
    EXPECT_TRUE (textOf (first).contains ("<UNKNOWN keep=\"me\"/>"));

    // A change that ends where it began before the next save keeps the text.
    setRaw (p, "stutterTimeFree", 201.0f);
    setRaw (p, "stutterTimeFree", 200.0f);
    // Changing the value and setting it back before any save keeps the restored text "200".
    EXPECT_EQ (valueTextOf (save (p), "stutterTimeFree"), "200");

    setRaw (p, "stutterTimeFree", 201.0f);
    EXPECT_EQ (valueTextOf (save (p), "stutterTimeFree"), "201.0");
    setRaw (p, "stutterTimeFree", 200.0f);
    // Once a save has written the changed value, the text is regenerated, so returning to 200 now
    // writes "200.0".
    EXPECT_EQ (valueTextOf (save (p), "stutterTimeFree"), "200.0");
}

TEST (processorSavedState, ArbitraryBytesNeverLeaveAParameterOutsideItsRange)
{
    BWJitterloomAudioProcessor p;
    const auto good = save (p);
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random (1234);

    for (int round = 0; round < 3000; ++round)
    {
        auto block = good;
        auto* bytes = static_cast<unsigned char*> (block.getData());
        // Each round writes one to four random bytes, and every third round also cuts the block to
        // a random length shorter than the full size.
        const int flips = 1 + (int) (random() % 4);
        for (int f = 0; f < flips; ++f)
            bytes[random() % block.getSize()] = (unsigned char) random();
        if (round % 3 == 0)
            block.setSize (random() % block.getSize());

        restore (p, block);

        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto v = raw (p, ranged->paramID);
            const auto& range = ranged->getNormalisableRange();
            // ASSERT stops at the first parameter outside its range and names its id and value.
            ASSERT_TRUE (v >= range.start && v <= range.end) << ranged->paramID << " " << v;
        }
    }
}
