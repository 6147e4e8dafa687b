#include "ShownText.h"

#include "StrictUtf8.h"

namespace jitterloom::render
{
    juce::String shownText (std::string_view bytes)
    {
        juce::String shown;
        while (! bytes.empty())
        {
            // Runs of well-formed characters go across whole.
            std::size_t run = 0;
            while (run < bytes.size())
            {
                const auto length = StrictUtf8::characterLength (bytes.substr (run));
                if (length == 0)
                    break;
                run += length;
            }
            shown += juce::String::fromUTF8 (bytes.data(), (int) run);
            bytes.remove_prefix (run);

            if (! bytes.empty())
            {
                shown += "\\x" + juce::String::toHexString ((int) (unsigned char) bytes.front()).paddedLeft ('0', 2);
                bytes.remove_prefix (1);
            }
        }
        return shown;
    }
}
