#include "PendingFile.h"

#include "DescriptorStreams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jitterloom::render
{
    namespace
    {
        // The temporary files that exist, each a name in a folder held open,
        // for the signal handler. It may only use what is already in place,
        // so the names live in fixed buffers; a slot is complete before it
        // is marked used.
        constexpr int slotCount = 4;
        int slotFolders[slotCount];
        char slotNames[slotCount][NAME_MAX + 1];
        volatile sig_atomic_t slotUsed[slotCount];

        char interruptedMessage[256];
        size_t interruptedMessageLength = 0;

        // Interrupts from the user end the run with a line and 128 + the
        // signal, as they always have; the README and scripts rely on it.
        bool isInterrupt (int signalNumber)
        {
            return signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP;
        }

        // Every signal that ends the process by default and comes from outside
        // it: interrupts, timers, limits, broken pipes, users' own signals.
        // Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT)
        // are left alone: they mean this program's memory may be broken, and a
        // handler trusting it to name the files to remove could remove
        // another. SIGXFSZ is ignored instead (see below).
        sigset_t endingSignals()
        {
            sigset_t set;
            sigemptyset (&set);
            for (const int s : { SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                                 SIGIO, SIGPROF, SIGVTALRM, SIGXCPU })
                sigaddset (&set, s);
           #ifdef SIGSTKFLT
            sigaddset (&set, SIGSTKFLT);
           #endif
           #ifdef SIGPWR
            sigaddset (&set, SIGPWR);
           #endif
            for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
                sigaddset (&set, s);
            return set;
        }

        // C linkage takes its name out of this namespace, so it has a prototype.
        extern "C" void removeTemporariesAndEnd (int signalNumber);
        extern "C" void removeTemporariesAndEnd (int signalNumber)
        {
            for (int i = 0; i < slotCount; ++i)
                if (slotUsed[i] != 0)
                    ::unlinkat (slotFolders[i], slotNames[i], 0);

            if (isInterrupt (signalNumber))
            {
                if (interruptedMessageLength > 0)
                    (void) ! ::write (STDERR_FILENO, interruptedMessage, interruptedMessageLength);
                ::_exit (128 + signalNumber);
            }

            // Ends as the signal would have, so the status shows it (and a
            // core is dumped where it dumps one): the default action back, the
            // signal raised while it is held by this handler, then let in.
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset (&fallback.sa_mask);
            ::sigaction (signalNumber, &fallback, nullptr);
            ::raise (signalNumber);
            sigset_t only;
            sigemptyset (&only);
            sigaddset (&only, signalNumber);
            ::sigprocmask (SIG_UNBLOCK, &only, nullptr);
            ::_exit (128 + signalNumber);
        }

        // Holds off the handled signals while slots change, so the handler
        // never sees half of one.
        class SignalsHeld
        {
        public:
            SignalsHeld()
            {
                const auto set = endingSignals();
                ::sigprocmask (SIG_BLOCK, &set, &previous);
            }

            ~SignalsHeld() { ::sigprocmask (SIG_SETMASK, &previous, nullptr); }

            SignalsHeld (const SignalsHeld&) = delete;
            SignalsHeld& operator= (const SignalsHeld&) = delete;

        private:
            sigset_t previous;
        };

        constexpr char suffixStart[] = ".tmp-";
        constexpr size_t randomLength = 6;

        // The temporary file's name without its random end: the target's
        // name and the suffix, with the name cut short where the whole would
        // pass the folder's limit on names. Cut between UTF-8 characters,
        // not inside one, so a temporary file left by a kill shows a readable
        // name. Empty when even the suffix alone does not fit.
        std::string temporaryPrefix (int folder, std::string name)
        {
            const size_t suffixLength = sizeof (suffixStart) - 1 + randomLength;
            const long limit = ::fpathconf (folder, _PC_NAME_MAX);
            const size_t nameLimit = std::min (limit > 0 ? (size_t) limit : (size_t) NAME_MAX, (size_t) NAME_MAX);
            if (nameLimit < suffixLength)
                return {};

            if (name.size() + suffixLength > nameLimit)
            {
                // A character has at most three continuation bytes; a name
                // that is not UTF-8 may be nothing but them.
                auto kept = nameLimit - suffixLength;
                for (int back = 0; back < 3 && kept > 0 && (name[kept] & 0xc0) == 0x80; ++back)
                    --kept;
                name.resize (kept);
            }
            return name + suffixStart;
        }

        // Letters and digits the system draws at random, as mkstemp's.
        void fillRandomEnd (char* end)
        {
            constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            unsigned char drawn[randomLength];
            if (::getrandom (drawn, sizeof (drawn), 0) != (ssize_t) sizeof (drawn))
            {
                // Only the names' spread suffers; O_EXCL keeps them unique.
                static unsigned counter = 0;
                const auto seed = (unsigned) ::getpid() * 2654435761u + ++counter * 40503u;
                for (size_t i = 0; i < randomLength; ++i)
                    drawn[i] = (unsigned char) (seed >> (i * 5));
            }
            for (size_t i = 0; i < randomLength; ++i)
                end[i] = alphabet[drawn[i] % (sizeof (alphabet) - 1)];
            end[randomLength] = '\0';
        }
    }

    void removeTemporaryFilesOnSignals (const char* programName)
    {
        const auto message = std::string (programName) + ": interrupted\n";
        interruptedMessageLength = std::min (message.size(), sizeof (interruptedMessage));
        std::memcpy (interruptedMessage, message.data(), interruptedMessageLength);

        const auto ending = endingSignals();

        // Only signals still at their default action: one ignored when the
        // program started stays ignored, and a handler already in place (a
        // profiler's) keeps its signal.
        const auto atDefault = [] (int s)
        {
            struct sigaction current;
            return ::sigaction (s, nullptr, &current) == 0
                && (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
        };

        for (int s = 1; s < NSIG; ++s)
        {
            if (sigismember (&ending, s) != 1 || ! atDefault (s))
                continue;

            struct sigaction action {};
            action.sa_handler = removeTemporariesAndEnd;
            sigfillset (&action.sa_mask);
            ::sigaction (s, &action, nullptr);
        }

        // A file-size limit (ulimit -f) then fails the write that passes it
        // with EFBIG, reported as "file too large" like a full disk, where the
        // signal would end the run with no word of what happened.
        if (atDefault (SIGXFSZ))
            ::signal (SIGXFSZ, SIG_IGN);
    }

    //==========================================================================
    std::unique_ptr<PendingFile> PendingFile::create (const OutputTarget& target, juce::String& problem)
    {
        const int folder = target.folder->get();
        const auto prefix = temporaryPrefix (folder, target.name);
        if (prefix.empty())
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

        // The name goes where the handler will look for it; a name taken
        // already is drawn again, as mkstemp does.
        std::memcpy (slotNames[slot], prefix.c_str(), prefix.size());
        int descriptor = -1;
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
        {
            fillRandomEnd (slotNames[slot] + prefix.size());
            descriptor = ::openat (folder, slotNames[slot], O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor < 0 && errno != EEXIST)
                break;
        }
        if (descriptor < 0)
        {
            problem = "cannot write in the folder: " + errorText (errno);
            return nullptr;
        }
        slotFolders[slot] = folder;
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
            ::unlinkat (slotFolders[slot], slotNames[slot], 0);
        slotUsed[slot] = 0;
    }

    std::unique_ptr<juce::OutputStream> PendingFile::createOutputStream()
    {
        return std::make_unique<DescriptorOutputStream> (descriptor, failure);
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
        const int folder = target.folder->get();
        struct stat existing;
        const bool exists = ::fstatat (folder, target.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (! exists && errno != ENOENT)
            return failWith (errno);
        if (exists)
        {
            // Checked before the render too; the file may have been
            // protected since, put aside for a link, or another file put in
            // its place (in /tmp, by another user): the render takes the
            // owner of none of them.
            if (! S_ISREG (existing.st_mode))
                return failBecause ("it is no longer a regular file");
            if (! (target.existing && *target.existing == identityOf (existing)))
                return failBecause ("another file took its name during the render");
            if (! mayReplace (folder, target.name, existing))
                return failWith (errno);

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
        // A full disk may show only here, on a file system that writes late.
        if (::fsync (descriptor) != 0)
            return failWith (errno);
        const int closed = ::close (descriptor);
        descriptor = -1;
        return closed == 0 || failWith (errno);
    }

    bool PendingFile::failWith (int error)
    {
        failure = error;
        return false;
    }

    bool PendingFile::failBecause (const juce::String& reason)
    {
        failureNote = reason;
        return false;
    }

    bool PendingFile::write (const void* data, size_t size)
    {
        const auto error = writeWhole (descriptor, data, size);
        return error == 0 || failWith (error);
    }

    juce::String PendingFile::failureReason() const
    {
        if (failureNote.isNotEmpty())
            return failureNote;
        return failure != 0 ? errorText (failure) : juce::String ("the write stopped short");
    }

    PendingFile* PendingFile::commitAll (std::initializer_list<PendingFile*> files)
    {
        for (auto* f : files)
            if (f != nullptr && ! f->prepareForRename())
                return f;

        // From the first rename on, the renames decide how the run ends: a
        // signal that comes now waits until the program has ended, so it
        // cannot report an interrupted run over files already replaced.
        const auto ending = endingSignals();
        ::sigprocmask (SIG_BLOCK, &ending, nullptr);

        for (auto* f : files)
        {
            if (f == nullptr)
                continue;
            const int folder = f->target.folder->get();
            if (::renameat (folder, slotNames[f->slot], folder, f->target.name.c_str()) != 0)
            {
                f->failure = errno;
                return f;
            }
            f->committed = true;
            slotUsed[f->slot] = 0;
        }
        return nullptr;
    }
}
