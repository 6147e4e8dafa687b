#pragma once

// The files jitterloom-render writes (OUT and the --save-state file): which
// file a path really names, and whether the renderer may replace it.

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace jitterloom::render
{
    // A file the renderer is to write, as given and as it will be replaced.
    struct OutputTarget
    {
        juce::String shown;     // the path as given, for messages (shownText)
        std::string finalPath;  // after following symbolic links: the name that is replaced
    };

    // What a checked path names, or the problem with it ("is a folder").
    struct TargetCheck
    {
        std::optional<OutputTarget> target;
        juce::String problem;
    };

    // Follows `path` (its bytes as they are, relative to the working folder)
    // through any symbolic links to the name that will be replaced, which
    // must be a regular file or a new name in an existing folder. Devices,
    // FIFOs and sockets are refused: replacing them would break whatever uses
    // them; so is a file the user may not write.
    TargetCheck checkTarget (const std::string& path);

    // Whether the user may write the existing file at `path` and rename
    // over it (or it has gone); errno says why not.
    bool mayReplace (const std::string& path);

    // Whether two paths name one file: the same device and inode when it
    // exists, the same new name in the same folder when it does not yet.
    bool sameFile (const std::string& a, const std::string& b);

    // The path as the kernel reads it from the working folder, links and ".."
    // left for it to resolve.
    std::string absolutePath (const std::string& path);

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

    // Checks OUT and the --save-state file (when given) with checkTarget, and
    // that neither is IN or the other, nor OUT the --load-state file, so no
    // file the render reads or writes is overwritten by another. Loading and
    // saving one state file is fine: it is read before it is replaced.
    // Empty paths for files not given.
    OutputsCheck checkOutputs (const std::string& inPath, const std::string& outPath,
                               const std::string& loadPath, const std::string& statePath);

    // The system's text for an errno value, for messages.
    juce::String errorText (int error);

    // The folder and the name parts of an absolute path.
    std::string folderOf (const std::string& path);
    std::string nameOf (const std::string& path);
}
