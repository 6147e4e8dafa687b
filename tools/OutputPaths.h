#pragma once

// The files jitterloom-render writes (OUT and the --save-state file): which
// file a name really leads to, and whether the renderer may replace it.

#include "Descriptor.h"
#include "OpenedFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

namespace jitterloom::render
{
    // A file the renderer is to write. Its folder is held open from the
    // check on, and everything after (the temporary file, the checks again,
    // the rename, the clean-up) is done in that folder by descriptor, so a
    // folder moved during the run still gets the render, and no name is
    // ever spelt out again.
    struct OutputTarget
    {
        juce::String shown;                        // the name as given, for messages (shownText)
        std::shared_ptr<const Descriptor> folder;  // the folder the file is replaced in
        FileIdentity folderIdentity {};
        std::string name;                          // the name replaced in it, never a link when checked
        std::optional<FileIdentity> existing;      // the file replaced, when there is one
    };

    // What a checked name leads to, or the problem with it ("is a folder").
    struct TargetCheck
    {
        std::optional<OutputTarget> target;
        juce::String problem;
    };

    // Follows `path` (its bytes as they are, relative to the working folder)
    // through any symbolic links in its last part to the name that will be
    // replaced, which must be a regular file or a new name in an existing
    // folder. Devices, FIFOs and sockets are refused: replacing them would
    // break whatever uses them; so is a file the user may not write, and a
    // link the kernel's rule for sticky folders would not follow.
    TargetCheck checkTarget (const std::string& path);

    // Whether the user may write the existing file `name` in `folder`, whose
    // status is `file`, and rename over it (or it has gone); errno says why
    // not.
    bool mayReplace (int folder, const std::string& name, const struct stat& file);

    // The files a render writes, checked before it starts.
    struct RenderOutputs
    {
        OutputTarget audio;
        std::optional<OutputTarget> state;
    };

    struct OutputsCheck
    {
        std::optional<RenderOutputs> outputs;
        juce::String problem;   // "<path>: <problem>" when refused
    };

    // Checks OUT and the --save-state file (when given; empty when not) with
    // checkTarget, and that neither is IN or the other, nor OUT the
    // --load-state file, so no file the render reads or writes is
    // overwritten by another. IN and the --load-state file are the files
    // opened (none when they could not be, as the run then fails at them).
    // Loading and saving one state file is fine: it is read before it is
    // replaced.
    OutputsCheck checkOutputs (std::optional<FileIdentity> input, const std::string& outPath,
                               std::optional<FileIdentity> loaded, const std::string& statePath);

    // The system's text for an errno value, for messages.
    juce::String errorText (int error);
}
