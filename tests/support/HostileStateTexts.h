#pragma once

// Saved-state texts a hostile or broken file could hold, each with what a
// restore must do with it. The processor's restore and the renderer's
// --load-state run the same table. The sizes are those that crashed the
// framework's recursive parser or froze a restore that grew faster than the
// block.

#include <juce_core/juce_core.h>

#include <vector>

namespace hostilestates
{
    enum class Outcome
    {
        ignored,    // nothing changes
        restored    // mix becomes 7; the parameters not named keep their values
    };

    struct Case
    {
        juce::String name;
        juce::String text;
        Outcome outcome;
    };

    inline juce::String repeated (const juce::String& s, int times) { return juce::String::repeatedString (s, times); }

    inline juce::String nested (int levels) { return repeated ("<a>", levels) + repeated ("</a>", levels); }

    // A root holding the given children, then a child setting mix to 7.
    inline juce::String withMix (const juce::String& children)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>" + children
               + "<PARAM id=\"mix\" value=\"7\"/></PARAMETERS>";
    }

    // `count` attributes a0="0" a1="1" ..., the last one repeating the first when asked.
    inline juce::String manyAttributes (int count, bool repeatFirst)
    {
        juce::MemoryOutputStream s;
        for (int i = 0; i < count; ++i)
            s << " a" << i << "=\"" << i << "\"";
        if (repeatFirst)
            s << " a0=\"x\"";
        return s.toString();
    }

    inline std::vector<Case> cases()
    {
        using O = Outcome;
        const auto closers = repeated ("</x>", 30000);
        const auto deep = nested (30000);

        return {
            // A sane block, and the shapes that are sane however large.
            { "control", withMix (""), O::restored },
            { "64 levels in all", withMix (nested (63)), O::restored },
            { "4000 self-closing siblings", withMix (repeated ("<a/>", 4000)), O::restored },
            { "990 attributes on one child", withMix ("<b" + manyAttributes (990, false) + "/>"), O::restored },
            { "a value of a megabyte", withMix ("<b v=\"" + repeated ("0123456789", 100000) + "\"/>"), O::restored },
            { "end tags in CDATA, comments and values",
              withMix ("<b x=\"</b>\" y='</b>'><![CDATA[</b></b>]]><!-- </b> --></b>"), O::restored },
            { "references the writer produces",
              withMix ("<b v=\"&amp;&lt;&gt;&quot;&apos;&#1;&#233;&#x1F600;&#10;\"/>"), O::restored },
            { "1000 attributes and the parameters the restore adds", withMix ("<b" + manyAttributes (1000, false) + "/>"), O::ignored },
            { "a child repeating an attribute among 1000", withMix ("<b" + manyAttributes (1000, true) + "/>"), O::restored },

            // Nesting the framework's recursive parser can't take, plain or
            // behind closing-tag look-alikes a naive count would take as real.
            { "65 levels in all", withMix (nested (64)), O::ignored },
            { "100000 levels", withMix (nested (100000)), O::ignored },
            { "nesting behind CDATA", withMix ("<![CDATA[" + closers + "]]>" + deep), O::ignored },
            { "nesting behind a comment", withMix ("<!--" + closers + "-->" + deep), O::ignored },
            { "nesting behind a double-quoted value", withMix ("<b v=\"" + closers + "\">" + deep + "</b>"), O::ignored },
            { "nesting behind a single-quoted value", withMix ("<b v='" + closers + "'>" + deep + "</b>"), O::ignored },
            { "nesting behind a processing instruction", withMix ("<?p " + closers + "?>" + deep), O::ignored },

            // Restores, or saves after them, that grew with the square or
            // cube of the block.
            { "a root repeating one of 1000 attributes", "<PARAMETERS" + manyAttributes (1000, true) + "><PARAM id=\"mix\" value=\"7\"/></PARAMETERS>", O::ignored },
            { "100000 attributes on one child", withMix ("<b" + manyAttributes (100000, false) + "/>"), O::ignored },
            { "100000 self-closing siblings", withMix (repeated ("<a/>", 100000)), O::ignored },
            { "100000 distinct names",
              withMix ([] { juce::MemoryOutputStream s; for (int i = 0; i < 50000; ++i) s << "<b" << i << " a" << i << "=\"\"/>"; return s.toString(); }()),
              O::ignored },

            // Markup a saved state never holds, which could hang the parser
            // or hand it text the screen never saw.
            { "an instruction inside an element", withMix ("<b><?p?>text</b>"), O::ignored },
            { "a document type", "<!DOCTYPE P [<!ENTITY e \"x\">]>" + withMix ("&e;"), O::ignored },
            { "an unknown entity", withMix ("<b v=\"&e;\"/>"), O::ignored },
            { "a reference to character 0", withMix ("<b v=\"&#0;\"/>"), O::ignored },
            { "a reference to a surrogate", withMix ("<b v=\"&#xD800;\"/>"), O::ignored },
            { "a reference beyond Unicode", withMix ("<b v=\"&#x110000;\"/>"), O::ignored },
            { "a reference without digits", withMix ("<b v=\"&#x;&#meFree\"/>"), O::ignored },
            { "a reference with too many digits", withMix ("<b v=\"&#0000000000065;\"/>"), O::ignored },
            { "mismatched end tags", withMix ("<b></c>"), O::ignored },
            { "an element never closed", "<PARAMETERS><PARAM id=\"mix\" value=\"7\"/>", O::ignored },
            { "an unquoted value", withMix ("<b v=1/>"), O::ignored },
            { "a binary value of negative size", withMix ("<b base64:v=\"-13.AAAA\"/>"), O::ignored },
            { "a binary value of 2 GB", withMix ("<b base64:v=\"2000000000.AAAA\"/>"), O::ignored },
            { "a binary value its text holds", withMix ("<b base64:v=\"3.AAAA\"/>"), O::restored },
        };
    }
}
