#pragma once

// The files jitterloom-render writes (OUT and the --save-state file): which
// file a path really names, whether the renderer may replace it, and the
// temporary files that make each replacement all-or-nothing, also when the
// render is interrupted.

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

namespace jitterloom::render
{
    // A file the renderer is to write, as given and as it will be replaced.
    struct OutputTarget
    {
        juce::String shown;     // the path as given, for messages
        std::string finalPath;  // after following symbolic links: the name that is replaced
    };

    // What a checked path names, or the problem with it ("is a folder").
    struct TargetCheck
    {
        std::optional<OutputTarget> target;
        juce::String problem;
    };

    // Follows `path` (relative to the working folder) through any symbolic
    // links to the name that will be replaced, which must be a regular file or
    // a new name in an existing folder. Devices, FIFOs and sockets are refused:
    // replacing them would break whatever uses them.
    TargetCheck checkTarget (const juce::String& path);

    // Whether two paths name one file: the same device and inode when it
    // exists, the same new name in the same folder when it does not yet.
    bool sameFile (const std::string& a, const std::string& b);

    // The path as the kernel reads it from the working folder, links and ".."
    // left for it to resolve.
    std::string absolutePath (const juce::String& path);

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
    // that none of IN, OUT and the state file is another of them, so neither
    // the input nor the audio can be overwritten by what the render writes.
    OutputsCheck checkOutputs (const juce::String& inPath, const juce::String& outPath,
                               const juce::String& statePath);

    // Removes the pending temporary files and exits with 128 + the signal on
    // SIGINT, SIGTERM and SIGHUP, after printing "<programName>: interrupted".
    // Signals the caller's parent set to be ignored stay ignored.
    void removeTemporaryFilesOnInterrupt (const char* programName);

    // A file written under a temporary name beside its target and renamed onto
    // it by commit(), so the target is either untouched or wholly replaced.
    // The rename replaces a link's final target, not the link.
    class PendingFile
    {
    public:
        // Creates the temporary file; nullptr and a problem when it cannot.
        static std::unique_ptr<PendingFile> create (const OutputTarget& target, juce::String& problem);

        // Removes the temporary file unless it was committed.
        ~PendingFile();

        PendingFile (const PendingFile&) = delete;
        PendingFile& operator= (const PendingFile&) = delete;

        const OutputTarget& getTarget() const { return target; }
        juce::File getFile() const;

        // Renames the written files onto their targets, first to last, with
        // interruptions held off until all are done. Returns the first that
        // failed, or nullptr.
        static const PendingFile* commitAll (std::initializer_list<PendingFile*> files);

    private:
        PendingFile (const OutputTarget&, int slot, int descriptor);

        bool prepareForRename();

        OutputTarget target;
        int slot;
        int descriptor;
        bool committed = false;
    };
}
