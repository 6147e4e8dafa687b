/*
 * Screens state text in a single forward pass, before the framework's parser sees it. It accepts
 * only strict UTF-8, an optional declaration, comments, one root element with quoted attributes,
 * text, comments and CDATA. Scanner holds the text, a position that only moves forward, and
 * element and attribute counts kept across the whole text. problem() checks the encoding and
 * prologue, then elements() walks tags iteratively, using attributes, skipText and reference. The
 * result is a static reason string or null.
 */
#include "XmlScreen.h"

#include "StrictUtf8.h"

#include <array>

namespace
{
    // The framework's identifier characters, ASCII only: beyond ASCII its
    // test depends on the process's locale.
    bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isSpace (char c) noexcept
    {
        // '\t' through '\r' covers tab, line feed, vertical tab, form feed and carriage return.
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    class Scanner
    {
    public:
        // Keeps a view, so the text must outlive the scanner. One scanner serves one call, since
        // its position and counts are never reset.
        explicit Scanner (std::string_view textToScan) noexcept : text (textToScan) {}

        const char* problem() noexcept
        {
            // After this check every byte at or above 0x80 belongs to a valid character; name
            // characters are ASCII, so such a byte ends a name.
            if (! StrictUtf8::isValid (text))
                return "not valid UTF-8";

            skipSpace();

            if (startsWith ("<?xml"))
            {
                // The declaration's content is not examined. The search starts at pos, so the "?>"
                // found is this declaration's.
                const auto end = text.find ("?>", pos);

                if (end == std::string_view::npos)
                    return "unterminated XML declaration";

                pos = end + 2;
            }

            // Any number of comments may come before the root.
            for (;;)
            {
                skipSpace();

                if (! startsWith ("<!--"))
                    break;

                if (! skipPast ("-->", 4))
                    return "unterminated comment";
            }

            if (startsWith ("<!DOCTYPE"))
                return "a document type";

            if (startsWith ("<?"))
                return "a processing instruction";

            // This also covers text that is empty or only space.
            if (! startsWith ("<"))
                return "no root element";

            return elements();
        }

    private:
        // From the root's start tag to its end tag, without recursion: the
        // open elements' names are kept for matching their end tags.
        const char* elements() noexcept
        {
            // Views into the text, so end-tag names compare without copying; the fixed size bounds
            // memory at maximumDepth names.
            std::array<std::string_view, XmlScreen::maximumDepth> open;
            int depth = 0;

            for (;;)
            {
                // At the '<' of a start tag.
                ++pos;
                // "< a>" gives an empty name, since a space is not a name character.
                const auto name = readName();

                if (name.empty())
                    return "a tag without a name";

                // Counted before its attributes are read, so the element that crosses the limit is
                // refused at once.
                if (++elementCount > XmlScreen::maximumElements)
                    return "too many elements";

                bool selfClosing = false;

                if (const auto* problem = attributes (selfClosing))
                    return problem;

                if (! selfClosing)
                {
                    // At maximumDepth the array is full.
                    if (depth == XmlScreen::maximumDepth)
                        return "elements nested too deeply";

                    open[(size_t) depth++] = name;
                }
                else if (depth == 0)
                {
                    // A self-closing root is the whole document, and text after it is not scanned.
                    return nullptr;
                }

                // Content up to the next start tag, or to the end of the root.
                for (;;)
                {
                    // Whenever this loop runs, depth is at least 1: a self-closing element at
                    // depth 0 has already returned.
                    const auto* problem = skipText();

                    if (problem != nullptr)
                        return problem;

                    // The text ended with elements still open.
                    if (pos >= text.size())
                        return "an element that is never closed";

                    if (startsWith ("<!--"))
                    {
                        if (! skipPast ("-->", 4))
                            return "unterminated comment";
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        if (! skipPast ("]]>", 9))
                            return "unterminated CDATA section";
                    }
                    else if (startsWith ("</"))
                    {
                        pos += 2;

                        if (readName() != open[(size_t) depth - 1])
                            return "an end tag that does not match its start tag";

                        skipSpace();

                        if (! startsWith (">"))
                            return "a malformed end tag";

                        ++pos;

                        // Text after the root's end tag is not scanned.
                        if (--depth == 0)
                            return nullptr;
                    }
                    else if (startsWith ("<?"))
                    {
                        return "a processing instruction";
                    }
                    else if (startsWith ("<!"))
                    {
                        return "markup a saved state never holds";
                    }
                    else
                    {
                        // Any other '<' is taken as the next start tag; the outer loop steps past
                        // it.
                        break;
                    }
                }
            }
        }

        // After a tag's name: attributes up to '>' or "/>".
        const char* attributes (bool& selfClosing) noexcept
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("/>"))
                {
                    pos += 2;
                    selfClosing = true;
                    return nullptr;
                }

                if (startsWith (">"))
                {
                    ++pos;
                    return nullptr;
                }

                if (readName().empty())
                    return "a malformed tag";

                // The count runs across the whole text, not per element.
                if (++attributeCount > XmlScreen::maximumAttributes)
                    return "too many attributes";

                skipSpace();

                if (! startsWith ("="))
                    return "an attribute without a value";

                ++pos;
                skipSpace();

                if (! startsWith ("\"") && ! startsWith ("'"))
                    return "an attribute value without quotes";

                // Only the opening quote character closes the value, so the other quote may appear
                // inside it.
                const auto quote = text[pos++];

                for (;;)
                {
                    if (pos >= text.size())
                        return "an attribute value that is never closed";

                    const auto c = text[pos];

                    if (c == quote)
                    {
                        ++pos;
                        break;
                    }

                    if (c == '&')
                    {
                        if (const auto* problem = reference())
                            return problem;
                    }
                    else
                    {
                        ++pos;
                    }
                }
            }
        }

        // Character data up to the next '<' or the end of the text.
        const char* skipText() noexcept
        {
            while (pos < text.size() && text[pos] != '<')
            {
                if (text[pos] == '&')
                {
                    if (const auto* problem = reference())
                        return problem;
                }
                else
                {
                    ++pos;
                }
            }

            return nullptr;
        }

        // At a '&': one of the five predefined entities, or a character
        // reference to a scalar value other than zero, with no more digits
        // than the framework's parser reads.
        const char* reference() noexcept
        {
            // Matched as exact prefixes, so "&amp" without its ';' falls through and is refused
            // below.
            for (const auto* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            {
                if (startsWith (entity))
                {
                    pos += std::string_view (entity).size();
                    return nullptr;
                }
            }

            if (! startsWith ("&#"))
                return "an unknown entity";

            pos += 2;
            const bool hex = startsWith ("x") || startsWith ("X");

            if (hex)
                ++pos;

            // These limits keep code within 64 bits: twelve decimal nines are below 2^40, and
            // eight hex digits are at most 0xFFFFFFFF.
            const size_t maximumDigits = hex ? 8 : 12;
            std::uint64_t code = 0;
            size_t digits = 0;

            for (; pos < text.size() && text[pos] != ';'; ++pos, ++digits)
            {
                const auto digit = digitValue (text[pos], hex);

                // A thirteenth decimal digit, or a ninth hex one, is refused here before it is
                // added.
                if (digit < 0 || digits == maximumDigits)
                    return "a malformed character reference";

                code = code * (hex ? 16u : 10u) + (std::uint64_t) digit;
            }

            // Both "&#;" and a reference the text ends inside are refused.
            if (pos >= text.size() || digits == 0)
                return "a malformed character reference";

            ++pos;

            // Refuses "&#0;", "&#xD800;" and "&#x110000;" alike.
            if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return "a character reference to no character";

            return nullptr;
        }

        // Letters count as digits only for hex references.
        static int digitValue (char c, bool hex) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (! hex)                return -1;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        std::string_view readName() noexcept
        {
            const auto start = pos;

            while (pos < text.size() && isNameChar (text[pos]))
                ++pos;

            // Empty when pos is at a character that is not a name character, or at the end of the
            // text.
            return text.substr (start, pos - start);
        }

        void skipSpace() noexcept
        {
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;
        }

        // Moves past `terminator`, searching from `openerLength` bytes on.
        bool skipPast (std::string_view terminator, size_t openerLength) noexcept
        {
            // Searching past the opener keeps its bytes out of the match: in "<!-->", "-->" starts
            // 2 bytes on, inside the 4-byte opener, so it is not taken as the end.
            const auto end = text.find (terminator, pos + openerLength);

            if (end == std::string_view::npos)
                return false;

            pos = end + terminator.size();
            return true;
        }

        bool startsWith (std::string_view prefix) const noexcept
        {
            // pos never passes text.size(), so the subtraction cannot wrap and substr never starts
            // past the end.
            return text.size() - pos >= prefix.size() && text.substr (pos, prefix.size()) == prefix;
        }

        std::string_view text;
        size_t pos = 0;
        int elementCount = 0, attributeCount = 0;
    };
}

// Null when the text passes; otherwise the reason, a string literal that lives as long as the
// program.
const char* XmlScreen::problemWith (std::string_view text) noexcept
{
    return Scanner (text).problem();
}
