#pragma once

// The temporary files that make each replacement jitterloom-render does
// all-or-nothing, also when the render is interrupted.

#include "OutputPaths.h"

#include <initializer_list>
#include <memory>

namespace jitterloom::render
{
    // Removes the pending temporary files and exits with 128 + the signal on
    // SIGINT, SIGTERM and SIGHUP, after printing "<programName>: interrupted".
    // Signals ignored when the program started (as in a background job) stay
    // ignored.
    void removeTemporaryFilesOnInterrupt (const char* programName);

    // A file written under a temporary name beside its target and renamed onto
    // it by commitAll(), so the target is either untouched or wholly replaced.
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

        // Starts writing what has been written so far out to disk, without
        // waiting for it, so the sync before the rename finds little left.
        void startWriteBack();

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
