// The rules of which saved states a restore accepts, without a processor:
// the text screen on raw bytes, and the tree a block gives.

#include "ParameterIds.h"
#include "SavedState.h"
#include "StateBlock.h"
#include "XmlScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Framed from raw bytes: the framework's strings would check them as UTF-8.
    juce::MemoryBlock blockOf (const std::string& text) { return StateBlock::frame (text.data(), text.size()); }

    SavedState::Reading read (const std::string& text)
    {
        const auto block = blockOf (text);
        return SavedState::read (block.getData(), (int) block.getSize(),
                                 [] (const juce::String& id) { return (float) id.length(); });
    }
}

TEST (savedStateScreen, BytesThatAreNotStrictUtf8AreRefused)
{
    // The bytes under test sit inside an attribute value of an otherwise valid root, so only their
    // encoding decides the outcome.
    const std::string root = "<PARAMETERS v=\"", end = "\"/>";
    struct Case { const char* name; std::string bytes; bool passes; };
    const Case cases[] = {
        { "two-byte e acute", "\xc3\xa9", true },
        { "four-byte emoji", "\xf0\x9f\x98\x80", true },
        { "last scalar value U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three-byte", "\xe0\x80\xaf", false },
        { "surrogate U+D800", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lone continuation byte", "\x80", false },
        { "lead byte without continuation", "\xe2\x82", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
    };

    for (const auto& c : cases)
    {
        const auto text = root + c.bytes + end;
        // problemWith returns null for a text it accepts, and a reason otherwise.
        EXPECT_EQ (XmlScreen::problemWith (text) == nullptr, c.passes) << c.name;
    }

    // A sequence cut by the end of the text.
    EXPECT_STREQ (XmlScreen::problemWith ("<a/>\xf0\x9f"), "not valid UTF-8");
}

TEST (savedStateScreen, SaysWhatKeepsATextOut)
{
    struct Case { std::string text; const char* problem; };
    // A null problem means the text is accepted: whitespace, a declaration, comments and trailing
    // text around the root all pass, and so does a space before the closing bracket of an end tag.
    const Case cases[] = {
        { "<PARAMETERS/>", nullptr },
        { " <?xml version=\"1.0\"?><!-- c --><PARAMETERS a='1' b = \"2\"/> trailing text", nullptr },
        { "<?xml version=\"1.0\"", "unterminated XML declaration" },
        { "<!DOCTYPE x><PARAMETERS/>", "a document type" },
        { "<?pi?><PARAMETERS/>", "a processing instruction" },
        { "text", "no root element" },
        { "< PARAMETERS/>", "a tag without a name" },
        { "<PARAMETERS a/>", "an attribute without a value" },
        { "<PARAMETERS a=\"1/>", "an attribute value that is never closed" },
        { "<PARAMETERS><!-- </PARAMETERS>", "unterminated comment" },
        { "<PARAMETERS><![CDATA[ </PARAMETERS>", "unterminated CDATA section" },
        { "<PARAMETERS><!ELEMENT x></PARAMETERS>", "markup a saved state never holds" },
        { "<PARAMETERS></PARAMETERS >", nullptr },
        { "<PARAMETERS></PARAMETERS x>", "a malformed end tag" },
        { "<PARAMETERS>&amp;&#65;&#x41;&#X41;</PARAMETERS>", nullptr },
        { "<PARAMETERS>&AMP;</PARAMETERS>", "an unknown entity" },
        { "<PARAMETERS>&#65</PARAMETERS>", "a malformed character reference" },
    };

    for (const auto& c : cases)
    {
        const auto* problem = XmlScreen::problemWith (c.text);
        if (c.problem == nullptr)
            EXPECT_EQ (problem, nullptr) << c.text << ": " << problem;
        else
            EXPECT_STREQ (problem, c.problem) << c.text;
    }
}

TEST (savedStateScreen, CountsElementsAndAttributesUpToTheLimits)
{
    const auto siblings = [] (int count, const std::string& child)
    {
        std::string s = "<PARAMETERS>";
        for (int i = 0; i < count; ++i)
            s += child;
        // Builds a root holding count copies of the child, with no other text.
        return s + "</PARAMETERS>";
    };

    // The root counts as an element too, so maximumElements - 1 children bring the total to
    // exactly the limit, and one more child goes over it.
    EXPECT_EQ (XmlScreen::problemWith (siblings (XmlScreen::maximumElements - 1, "<a/>")), nullptr);
    EXPECT_STREQ (XmlScreen::problemWith (siblings (XmlScreen::maximumElements, "<a/>")), "too many elements");

    std::string attributes = "<PARAMETERS";
    for (int i = 0; i < XmlScreen::maximumAttributes; ++i)
        attributes += " a" + std::to_string (i) + "=''";
    // Exactly maximumAttributes attributes pass, and the extra x attribute makes one too many.
    EXPECT_EQ (XmlScreen::problemWith (attributes + "/>"), nullptr);
    EXPECT_STREQ (XmlScreen::problemWith (attributes + " x=''/>"), "too many attributes");
}

TEST (savedStateReading, ParametersTheBlockDoesNotNameAreFilledInWithTheirCurrentValues)
{
    // The block names only mix, and it also holds an X element that is not a parameter, which the
    // reader keeps in place.
    const auto reading = read ("<PARAMETERS><PARAM id=\"mix\" value=\"7\"/><X/></PARAMETERS>");
    ASSERT_TRUE (reading.state.isValid()) << reading.problem;

    // The block's own children first, then one per unnamed id in ascending order.
    ASSERT_EQ (reading.state.getNumChildren(), 2 + (int) ParameterIds::inOrder().size() - 1);
    EXPECT_EQ (reading.state.getChild (0).getProperty ("value").toString(), "7");
    EXPECT_EQ (reading.state.getChild (1).getType().toString(), "X");

    juce::String previous;
    for (int i = 2; i < reading.state.getNumChildren(); ++i)
    {
        const auto child = reading.state.getChild (i);
        const auto id = child.getProperty ("id").toString();
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_NE (id, "mix");
        EXPECT_LT (previous.compare (id), 0) << id;
        // Each filled-in value is the id's length, which comes from the fallback in read and not
        // from the block.
        EXPECT_EQ ((double) child.getProperty ("value"), (double) id.length()) << id;
        previous = id;
    }
}

TEST (savedStateReading, RefusalsNameTheirReason)
{
    struct Case { std::string text; const char* problem; };
    const Case cases[] = {
        { "<OTHER/>", "a root element other than PARAMETERS" },
        { "<PARAMETERS a=\"1\" a=\"2\"/>", "a root element repeating an attribute" },
        { "<PARAMETERS><a>", "an element that is never closed" },
        { "<PARAMETERS>" + std::string (70, '<') + "</PARAMETERS>", "a tag without a name" },
    };

    for (const auto& c : cases)
    {
        const auto reading = read (c.text);
        EXPECT_FALSE (reading.state.isValid()) << c.text;
        EXPECT_EQ (reading.problem, c.problem) << c.text;
    }

    // A null pointer with size zero is refused before any text screening happens.
    EXPECT_EQ (SavedState::read (nullptr, 0, [] (const juce::String&) { return 0.0f; }).problem,
               "not a saved state block");
}

// The root named "parameters", first spelt with an overlong 'a' (the
// restore takes its root tag in any letter case), would be written cut short.
TEST (savedStateWriting, AStateWhoseNameWouldBeCutSavesTheParametersValuesAlone)
{
    juce::StringPool::getGlobalPool().garbageCollect();
    const juce::Identifier overlongRoot (juce::String::fromUTF8 ("p\xc1\xa1rameters", 11));

    juce::ValueTree state (overlongRoot);
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "mix", nullptr);
    child.setProperty ("value", 7.0, nullptr);
    state.appendChild (child, nullptr);

    juce::MemoryBlock block;
    // Every id is written with its fallback value (its length), so mix is saved as 3, not as the 7
    // the tree held.
    SavedState::write (state, block, [] (const juce::String& id) { return (float) id.length(); });

    const auto xml = StateBlock::read (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // One child per parameter id, with the tree's own children dropped.
    ASSERT_EQ (xml->getNumChildElements(), (int) ParameterIds::inOrder().size());

    for (const auto* id : ParameterIds::inOrder())
    {
        const auto* saved = xml->getChildByAttribute ("id", *id);
        ASSERT_NE (saved, nullptr) << *id;
        EXPECT_EQ (saved->getDoubleAttribute ("value"), (double) id->length()) << *id;
    }
}
