#include "PendingFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jitterloom::render
{
    namespace
    {
        // Paths of the temporary files that exist, for the signal handler. It
        // may only use what is already in place, so they live in fixed
        // buffers; a slot's path is complete before the slot is marked used.
        constexpr int slotCount = 4;
        char slotPaths[slotCount][PATH_MAX];
        volatile sig_atomic_t slotUsed[slotCount];

        char interruptedMessage[256];
        size_t interruptedMessageLength = 0;

        // C linkage takes its name out of this namespace, so it has a prototype.
        extern "C" void removeTemporariesAndExit (int signalNumber);
        extern "C" void removeTemporariesAndExit (int signalNumber)
        {
            for (int i = 0; i < slotCount; ++i)
                if (slotUsed[i] != 0)
                    ::unlink (slotPaths[i]);

            if (interruptedMessageLength > 0)
                (void) ! ::write (STDERR_FILENO, interruptedMessage, interruptedMessageLength);
            ::_exit (128 + signalNumber);
        }

        const int cleanedUpSignals[] = { SIGINT, SIGTERM, SIGHUP };

        // Holds off the handled signals while slots change and files are
        // renamed, so the handler never sees half of either.
        class SignalsHeld
        {
        public:
            SignalsHeld()
            {
                sigset_t set;
                sigemptyset (&set);
                for (const int s : cleanedUpSignals)
                    sigaddset (&set, s);
                ::sigprocmask (SIG_BLOCK, &set, &previous);
            }

            ~SignalsHeld() { ::sigprocmask (SIG_SETMASK, &previous, nullptr); }

            SignalsHeld (const SignalsHeld&) = delete;
            SignalsHeld& operator= (const SignalsHeld&) = delete;

        private:
            sigset_t previous;
        };
    }

    void removeTemporaryFilesOnInterrupt (const char* programName)
    {
        const auto message = std::string (programName) + ": interrupted\n";
        interruptedMessageLength = std::min (message.size(), sizeof (interruptedMessage));
        std::memcpy (interruptedMessage, message.data(), interruptedMessageLength);

        for (const int s : cleanedUpSignals)
        {
            struct sigaction previous;
            if (::sigaction (s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;

            struct sigaction action {};
            action.sa_handler = removeTemporariesAndExit;
            sigfillset (&action.sa_mask);
            ::sigaction (s, &action, nullptr);
        }
    }

    //==========================================================================
    std::unique_ptr<PendingFile> PendingFile::create (const OutputTarget& target, juce::String& problem)
    {
        const auto pattern = folderOf (target.finalPath) + "/" + nameOf (target.finalPath) + ".tmp-XXXXXX";
        if (pattern.size() >= (size_t) PATH_MAX)
        {
            problem = "the path is too long";
            return nullptr;
        }

        const SignalsHeld held;

        int slot = 0;
        while (slot < slotCount && slotUsed[slot] != 0)
            ++slot;
        jassert (slot < slotCount);
        if (slot == slotCount)
        {
            problem = "too many files written at once";
            return nullptr;
        }

        // mkstemp fills in the name where the handler will look for it.
        std::memcpy (slotPaths[slot], pattern.c_str(), pattern.size() + 1);
        const int descriptor = ::mkstemp (slotPaths[slot]);
        if (descriptor < 0)
        {
            problem = "cannot write in the folder: " + errorText (errno);
            return nullptr;
        }
        slotUsed[slot] = 1;

        return std::unique_ptr<PendingFile> (new PendingFile (target, slot, descriptor));
    }

    PendingFile::PendingFile (const OutputTarget& t, int s, int d)
        : target (t), slot (s), descriptor (d)
    {
    }

    PendingFile::~PendingFile()
    {
        if (descriptor >= 0)
            ::close (descriptor);

        const SignalsHeld held;
        if (! committed)
            ::unlink (slotPaths[slot]);
        slotUsed[slot] = 0;
    }

    juce::File PendingFile::getFile() const
    {
        return juce::File (juce::String::fromUTF8 (slotPaths[slot]));
    }

    void PendingFile::startWriteBack()
    {
       #if defined(__linux__)
        // Only a hint: a failure here shows up again at the sync.
        if (descriptor >= 0)
            (void) ::sync_file_range (descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
       #endif
    }

    bool PendingFile::prepareForRename()
    {
        // The new file takes the permissions and owner of the one it
        // replaces, as a file written in place would keep them; a new name
        // gets the usual permissions under the umask.
        struct stat existing;
        if (::stat (target.finalPath.c_str(), &existing) == 0)
        {
            ::fchmod (descriptor, existing.st_mode & 07777);
            (void) ! ::fchown (descriptor, existing.st_uid, existing.st_gid);
        }
        else
        {
            const auto mask = ::umask (0);
            ::umask (mask);
            ::fchmod (descriptor, 0666 & ~mask);
        }

        // On disk before the rename, so a crash cannot leave an empty target.
        const bool synced = ::fsync (descriptor) == 0;
        const bool closed = ::close (descriptor) == 0;
        descriptor = -1;
        return synced && closed;
    }

    const PendingFile* PendingFile::commitAll (std::initializer_list<PendingFile*> files)
    {
        for (auto* f : files)
            if (f != nullptr && ! f->prepareForRename())
                return f;

        const SignalsHeld held;
        for (auto* f : files)
        {
            if (f == nullptr)
                continue;
            if (::rename (slotPaths[f->slot], f->target.finalPath.c_str()) != 0)
                return f;
            f->committed = true;
            slotUsed[f->slot] = 0;
        }
        return nullptr;
    }
}
