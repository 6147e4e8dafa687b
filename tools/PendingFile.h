#pragma once

// The temporary files that make each replacement jitterloom-render does
// all-or-nothing, also when the render is interrupted.

#include "OutputPaths.h"

#include <initializer_list>
#include <memory>

namespace jitterloom::render
{
    // Removes the pending temporary files on every signal from outside that
    // would end the program, then ends it: on SIGINT, SIGTERM and SIGHUP
    // with 128 + the signal after printing "<programName>: interrupted", on
    // the others by that signal, as if uncaught. SIGXFSZ is ignored, so a
    // write past a file-size limit fails with "file too large". Signals
    // ignored or handled when the program started (as in a background job)
    // stay so.
    void removeTemporaryFilesOnSignals (const char* programName);

    // A file written under a temporary name beside its target and renamed onto
    // it by commitAll(), so the target is either untouched or wholly replaced.
    // Both live in the target's folder, held open, wherever it moves; the
    // rename replaces a link's final target, not the link.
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

        // A stream writing the file through the descriptor created with it
        // (the name need not be UTF-8); its failures are this file's. Use it
        // while this file lives and before commitAll().
        std::unique_ptr<juce::OutputStream> createOutputStream();

        // Writes all of `data` to the file itself (for content written in
        // one go); false and failureReason() when it cannot.
        bool write (const void* data, size_t size);

        // The system's reason, for messages, that the last write to the file
        // or the last commit failed.
        juce::String failureReason() const;

        // Starts writing what has been written so far out to disk, without
        // waiting for it, so the sync before the rename finds little left.
        void startWriteBack();

        // Renames the written files onto their targets, first to last.
        // Returns the first that failed, or nullptr; those before it have
        // been replaced (isCommitted()). A target the user may no longer
        // replace is not. From the first rename to the end of the program,
        // signals are held off, so the run ends as the renames went.
        static PendingFile* commitAll (std::initializer_list<PendingFile*> files);

        bool isCommitted() const { return committed; }

    private:
        PendingFile (const OutputTarget&, int slot, int descriptor);

        bool prepareForRename();
        bool failWith (int error);
        bool failBecause (const juce::String& reason);

        OutputTarget target;
        int slot;
        int descriptor;
        bool committed = false;
        int failure = 0;    // errno of the last failure, when known
        juce::String failureNote;   // a failure no errno names
    };
}
