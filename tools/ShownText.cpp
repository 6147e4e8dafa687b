/*
 * Turns arbitrary bytes into a display string by copying runs of well-formed, non-control UTF-8
 * characters whole and writing every other byte as \xNN. StrictUtf8::characterLength finds where
 * each character ends, with 0 meaning the bytes there are malformed, and isControl picks which
 * well-formed characters are escaped anyway.
 */
#include "ShownText.h"

#include "StrictUtf8.h"

namespace jitterloom::render
{
    namespace
    {
        // `character` holds one whole character of at least one byte, so reading [0] is in range.
        // U+0080 to U+009F are exactly the two-byte forms C2 80 to C2 9F.
        bool isControl (std::string_view character)
        {
            const auto first = (unsigned char) character[0];
            if (character.size() == 1)
                return first < 0x20 || first == 0x7f;
            return character.size() == 2 && first == 0xc2 && (unsigned char) character[1] < 0xa0;
        }
    }

    juce::String shownText (std::string_view bytes)
    {
        juce::String shown;
        while (! bytes.empty())
        {
            // Runs of well-formed characters that are not controls go across whole.
            std::size_t run = 0, shownBytes = 0;
            while (run < bytes.size())
            {
                const auto length = StrictUtf8::characterLength (bytes.substr (run));
                // Nonzero only for a control character, giving how many bytes to escape. For a
                // malformed byte it stays 0, and the loop below still escapes one byte.
                shownBytes = length == 0 || isControl (bytes.substr (run, length)) ? length : 0;
                if (length == 0 || shownBytes != 0)
                    break;
                run += length;
            }
            shown += juce::String::fromUTF8 (bytes.data(), (int) run);
            bytes.remove_prefix (run);

            // The byte that ended the run, or all of the control character.
            for (std::size_t i = 0; i < std::max<std::size_t> (shownBytes, 1) && ! bytes.empty(); ++i)
            {
                // For "a\xC2\x85b" the run is "a", then both bytes of the control are escaped,
                // then "b" follows on the next pass. When the run reached the end, bytes is empty
                // and nothing is added.
                shown += "\\x" + juce::String::toHexString ((int) (unsigned char) bytes.front()).paddedLeft ('0', 2);
                bytes.remove_prefix (1);
            }
        }
        return shown;
    }
}
