/*
 * Checks output names and writes outputs safely. checkTarget follows symlinks by hand to find the
 * real file that will be replaced. checkOutputs then makes sure the audio, the state file and the
 * input are all different files. Each output is written to a temporary file in its target's
 * folder, and the temporaries' paths are kept in fixed slots. commitAll syncs each file and then
 * renames it over its target. A signal handler unlinks any temporary still listed, so an interrupt
 * leaves no stray files.
 */
#include "OutputFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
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
        // Fixed storage, because the handler can use neither allocation nor std::string. slotUsed
        // is set only once the path it guards is complete.
        char slotPaths[slotCount][PATH_MAX];
        volatile sig_atomic_t slotUsed[slotCount];

        char interruptedMessage[256];
        size_t interruptedMessageLength = 0;

        // Uses only unlink, write and _exit. The exit status follows the shell's convention of 128
        // plus the signal number.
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

        // Paths reaching here are absolute, so a slash is found. A slash at index 0 means the
        // root, so "/a.wav" gives "/".
        std::string folderOf (const std::string& path)
        {
            const auto slash = path.find_last_of ('/');
            return slash == 0 ? std::string ("/") : path.substr (0, slash);
        }

        std::string nameOf (const std::string& path)
        {
            return path.substr (path.find_last_of ('/') + 1);
        }

        juce::String kindOf (mode_t mode)
        {
            if (S_ISCHR (mode))  return "a character device";
            if (S_ISBLK (mode))  return "a block device";
            if (S_ISFIFO (mode)) return "a FIFO";
            if (S_ISSOCK (mode)) return "a socket";
            return "not a regular file";
        }

        juce::String errorText (int error)
        {
            return juce::String (std::strerror (error)).toLowerCase();
        }
    }

    std::string absolutePath (const juce::String& path)
    {
        const auto p = path.toStdString();
        if (! p.empty() && p[0] == '/')
            return p;
        auto cwd = juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();
        return (cwd == "/" ? std::string() : cwd) + "/" + p;
    }

    TargetCheck checkTarget (const juce::String& path)
    {
        TargetCheck result;
        const auto fail = [&] (const juce::String& problem)
        {
            result.problem = problem;
            return result;
        };

        if (path.endsWithChar ('/'))
            return fail ("names a folder, not a file");

        // The kernel's own limit on chained links.
        constexpr int maximumLinks = 40;
        // Links are followed from the absolute path. `current` ends as the file that will really
        // be replaced. For example, out.wav linking to /data/a.wav gives /data/a.wav, so the
        // rename replaces the file the link points to and keeps the link.
        auto current = absolutePath (path);

        for (int links = 0;; ++links)
        {
            struct stat info;
            if (::lstat (current.c_str(), &info) != 0)
            {
                if (errno == ENOTDIR)
                    return fail ("the folder does not exist");
                if (errno != ENOENT)
                    return fail ("cannot check the file: " + errorText (errno));

                // A new name, perhaps at the end of a link: made in its folder.
                struct stat folder;
                // A name that does not exist yet is accepted only if its folder exists and is a
                // directory.
                if (::stat (folderOf (current).c_str(), &folder) != 0 || ! S_ISDIR (folder.st_mode))
                    return fail (links == 0 ? "the folder does not exist"
                                            : "links to " + juce::String (current) + ", whose folder does not exist");
                break;
            }

            if (S_ISLNK (info.st_mode))
            {
                if (links == maximumLinks)
                    return fail ("too many levels of symbolic links");

                char linked[PATH_MAX];
                // One byte is held back for the terminator that readlink does not write.
                const auto length = ::readlink (current.c_str(), linked, sizeof (linked) - 1);
                if (length <= 0)
                    return fail ("cannot read the link: " + errorText (errno));
                linked[length] = '\0';
                // A relative link target is relative to the link's own folder, not to the working
                // directory.
                current = linked[0] == '/' ? std::string (linked) : folderOf (current) + "/" + linked;
                continue;
            }

            if (S_ISDIR (info.st_mode))
                return fail (links == 0 ? "is a folder" : "links to a folder");
            if (! S_ISREG (info.st_mode))
                return fail ("is " + kindOf (info.st_mode) + "; the renderer writes only regular files");
            break;
        }

        result.target = OutputTarget { path, current };
        return result;
    }

    bool sameFile (const std::string& a, const std::string& b)
    {
        struct stat infoA, infoB;
        const bool hasA = ::stat (a.c_str(), &infoA) == 0;
        const bool hasB = ::stat (b.c_str(), &infoB) == 0;
        // If either file exists, both must exist and share device and inode, which catches hard
        // links and different spellings. If one exists and the other does not, they differ.
        if (hasA || hasB)
            return hasA && hasB && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;

        // Two new names: the same name in the same folder, however it is spelt.
        if (nameOf (a) != nameOf (b))
            return false;
        char folderA[PATH_MAX], folderB[PATH_MAX];
        // Two new names are the same only when their last parts match and realpath puts both
        // folders at one place. For example, "/a/./x.wav" and "/a/x.wav" match.
        return ::realpath (folderOf (a).c_str(), folderA) != nullptr
            && ::realpath (folderOf (b).c_str(), folderB) != nullptr
            && std::strcmp (folderA, folderB) == 0;
    }

    OutputsCheck checkOutputs (const juce::String& inPath, const juce::String& outPath,
                               const juce::String& statePath)
    {
        OutputsCheck result;
        const auto fail = [&] (const juce::String& path, const juce::String& problem)
        {
            result.problem = path + ": " + problem;
            return result;
        };

        // The order is: the audio target, then audio against input, then state against audio and
        // input. The first problem found is reported, prefixed with the path it concerns.
        auto audio = checkTarget (outPath);
        if (! audio.target)
            return fail (outPath, audio.problem);

        const auto input = absolutePath (inPath);
        if (sameFile (audio.target->finalPath, input))
            return fail (outPath, "is the input file; write the output to another file");

        RenderOutputs outputs { *audio.target, {} };
        if (statePath.isNotEmpty())
        {
            auto state = checkTarget (statePath);
            if (! state.target)
                return fail (statePath, state.problem);
            if (sameFile (state.target->finalPath, audio.target->finalPath))
                return fail (statePath, "is also the output file; save the state to another file");
            if (sameFile (state.target->finalPath, input))
                return fail (statePath, "is the input file; save the state to another file");
            outputs.state = *state.target;
        }

        result.outputs = outputs;
        return result;
    }

    void removeTemporaryFilesOnInterrupt (const char* programName)
    {
        // The message is built now because the handler cannot format text. It is cut to fit the
        // 256-byte buffer.
        const auto message = std::string (programName) + ": interrupted\n";
        interruptedMessageLength = std::min (message.size(), sizeof (interruptedMessage));
        std::memcpy (interruptedMessage, message.data(), interruptedMessageLength);

        for (const int s : cleanedUpSignals)
        {
            struct sigaction previous;
            // A signal that is ignored, for example under nohup, stays ignored.
            if (::sigaction (s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;

            struct sigaction action {};
            action.sa_handler = removeTemporariesAndExit;
            // Every signal is blocked while the handler runs, so a second signal cannot interrupt
            // the cleanup.
            sigfillset (&action.sa_mask);
            ::sigaction (s, &action, nullptr);
        }
    }

    //==========================================================================
    std::unique_ptr<PendingFile> PendingFile::create (const OutputTarget& target, juce::String& problem)
    {
        // The temporary file sits in the target's own folder, so the rename stays within one
        // filesystem. The pattern must fit in a PATH_MAX slot.
        const auto pattern = folderOf (target.finalPath) + "/" + nameOf (target.finalPath) + ".tmp-XXXXXX";
        if (pattern.size() >= (size_t) PATH_MAX)
        {
            problem = "the path is too long";
            return nullptr;
        }

        const SignalsHeld held;

        // The slot is searched and claimed while signals are held. Four slots are enough for the
        // audio and state files together.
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
        // mkstemp fills in the X's in the slot itself. slotUsed is set only after that succeeds,
        // so the handler never unlinks a half-formed or unmade name.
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

        // The unlink and the freeing of the slot happen together, while signals are held, so the
        // handler cannot unlink the path twice or after it is reused. A committed file is not
        // unlinked, because its name now belongs to the target.
        const SignalsHeld held;
        if (! committed)
            ::unlink (slotPaths[slot]);
        slotUsed[slot] = 0;
    }

    juce::File PendingFile::getFile() const
    {
        // The name's bytes are read as UTF-8, so a non-UTF-8 name may not round-trip through
        // juce::File.
        return juce::File (juce::String::fromUTF8 (slotPaths[slot]));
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
            // umask can only be read by setting it, so it is set to 0 and restored at once.
            const auto mask = ::umask (0);
            ::umask (mask);
            ::fchmod (descriptor, 0666 & ~mask);
        }

        // On disk before the rename, so a crash cannot leave an empty target.
        const bool synced = ::fsync (descriptor) == 0;
        // A failed close counts as a failure too, because some filesystems report write errors
        // only at close.
        const bool closed = ::close (descriptor) == 0;
        descriptor = -1;
        return synced && closed;
    }

    const PendingFile* PendingFile::commitAll (std::initializer_list<PendingFile*> files)
    {
        // Every file is synced and closed before any rename, so a failure here leaves every target
        // untouched. The first file that fails is returned.
        for (auto* f : files)
            if (f != nullptr && ! f->prepareForRename())
                return f;

        const SignalsHeld held;
        for (auto* f : files)
        {
            if (f == nullptr)
                continue;
            // If a rename fails, the files renamed before it stay in place and the failing file is
            // returned. A nullptr return means every file is committed.
            if (::rename (slotPaths[f->slot], f->target.finalPath.c_str()) != 0)
                return f;
            f->committed = true;
            slotUsed[f->slot] = 0;
        }
        return nullptr;
    }
}
