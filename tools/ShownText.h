#pragma once

// Bytes from the command line (file names, option values) as text for
// messages.

#include <juce_core/juce_core.h>

#include <string_view>

namespace jitterloom::render
{
    // `bytes` as a string for a message: well-formed UTF-8 as it is, every
    // other byte as \xNN, so a name in a legacy encoding reads as what it is
    // and never reaches the framework's strings unchecked. Control
    // characters (C0, DEL, U+0080 to U+009F) are shown as \xNN too, a byte
    // at a time, so a name can neither drive the terminal nor break the
    // one-line message.
    juce::String shownText (std::string_view bytes);
}
