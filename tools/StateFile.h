#pragma once

// Reading a saved-state file for --load-state: the file a user names may be
// anything, so it is read only when it is a regular file of a size a state
// could have, and only accepted when the plug-in would restore it.

#include "OpenedFile.h"

#include <juce_core/juce_core.h>

#include <string>

namespace jitterloom::render
{
    // A saved state larger than this is no state of ours.
    constexpr juce::int64 maximumStateFileBytes = 16 * 1024 * 1024;

    struct StateFileReading
    {
        juce::MemoryBlock block;   // empty when refused
        juce::String problem;      // "<path>: <problem>" when refused
    };

    // The block held by `file`, opened from `path` (named in messages), or
    // the reason it can't be restored: not a readable regular file, too
    // large, or a block the plug-in would ignore.
    StateFileReading readStateFile (OpenedFile&& file, const std::string& path);
}
