#pragma once

#include <string_view>

// Decides, in one pass over a saved state's text, whether it is safe to hand
// to the framework's XML parser. That parser recurses once per nested element
// and never finishes on some inputs (a processing instruction followed by
// text inside an element), so a text from anywhere is screened first.
//
// The screen reads the text the way the parser does (comments, CDATA,
// quoted attribute values in either quote, self-closing tags, entity and
// character references) and passes only well-formed text of the kind the
// framework's writer produces: strict UTF-8, an optional leading XML
// declaration, no document type, no other processing instructions, ASCII
// names, matching end tags, known entities, character references to Unicode
// scalar values, at most `maximumDepth` nested elements, and at most
// `maximumElements` elements and `maximumAttributes` attributes in all.
// Whatever follows the root element is ignored, as the parser ignores it. It
// never allocates.
namespace XmlScreen
{
    // The state itself is only two levels deep.
    constexpr int maximumDepth = 64;

    // The state holds 16 elements and 30 attributes. The framework's parser
    // keeps every distinct name in one sorted pool and its writer looks each
    // attribute up among its element's others, so their time grows with the
    // square of these counts; the limits keep a restore and the save after
    // it to milliseconds whatever the block holds.
    constexpr int maximumElements = 4096;
    constexpr int maximumAttributes = 1024;

    // Null when the text passes; otherwise a short description of the first
    // thing that keeps it out, such as "elements nested too deeply".
    const char* problemWith (std::string_view text) noexcept;
}
