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
// scalar values, and at most `maximumDepth` nested elements. Whatever follows
// the root element is ignored, as the parser ignores it. It never allocates.
namespace XmlScreen
{
    // The state itself is only two levels deep.
    constexpr int maximumDepth = 64;

    // Null when the text passes; otherwise a short description of the first
    // thing that keeps it out, such as "elements nested more than 64 deep".
    const char* problemWith (std::string_view text) noexcept;
}
