/*
 * Decodes one UTF-8 sequence by hand, from the lead byte's form, its continuation bytes and the
 * decoded value. isValid walks the text one sequence at a time and fails at the first zero result.
 */
#include "StrictUtf8.h"

#include <cstdint>

namespace StrictUtf8
{
    std::size_t characterLength (std::string_view text) noexcept
    {
        if (text.empty())
            return 0;

        const auto* p = reinterpret_cast<const unsigned char*> (text.data());
        const auto lead = p[0];

        // A zero byte counts as no character, so isValid refuses text with an embedded zero.
        if (lead == 0)
            return 0;

        if (lead < 0x80)
            return 1;

        std::size_t extra = 0;
        std::uint32_t code = 0, minimum = 0;

        // Continuation bytes 0x80 to 0xBF and leads of 0xF8 and above fall to the else and are
        // refused.
        if ((lead & 0xe0) == 0xc0)      { extra = 1; code = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; code = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; code = lead & 0x07u; minimum = 0x10000; }
        else                            return 0;

        // The lead needs `extra` bytes after it.
        if (text.size() <= extra)
            return 0;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((p[k] & 0xc0) != 0x80)
                return 0;

            code = (code << 6) | (p[k] & 0x3fu);
        }

        // The minimum refuses overlong forms: C0 AF decodes to 0x2F, below 0x80. F4 90 80 80
        // decodes to 0x110000, above the range.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return 0;

        return extra + 1;
    }

    bool isValid (std::string_view text) noexcept
    {
        while (! text.empty())
        {
            const auto length = characterLength (text);

            if (length == 0)
                return false;

            text.remove_prefix (length);
        }

        return true;
    }
}
