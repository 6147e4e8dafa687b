#pragma once

// Bytes from the command line (file names, option values) as text for
// messages and for the framework's strings.

#include <juce_core/juce_core.h>

#include <string_view>

namespace jitterloom::render
{
    // `bytes` as a string: well-formed UTF-8 as it is, every other byte as
    // \xNN, so a name in a legacy encoding reads as what it is and never
    // reaches the framework's strings unchecked.
    juce::String shownText (std::string_view bytes);
}
