#include "OutputPaths.h"

#include "ShownText.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jitterloom::render
{
    namespace
    {
        juce::String kindOf (mode_t mode)
        {
            if (S_ISCHR (mode))  return "a character device";
            if (S_ISBLK (mode))  return "a block device";
            if (S_ISFIFO (mode)) return "a FIFO";
            if (S_ISSOCK (mode)) return "a socket";
            return "not a regular file";
        }

        bool isStickyAndWorldWritable (const struct stat& folder)
        {
            return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
        }

        // The kernel's rule for links in sticky, world-writable folders (as
        // /tmp), applied whatever this machine's fs.protected_symlinks says:
        // such a link is followed only by its owner, or when its owner also
        // owns the folder. Another user could otherwise plant one there and
        // have this run, root's say, write wherever it leads.
        bool mayFollow (const struct stat& link, const struct stat& folder)
        {
            return ! isStickyAndWorldWritable (folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
        }

        // A name's folder part and its last part: "a/b" is "a" and "b",
        // "b" is "." and "b", "/b" is "/" and "b".
        std::pair<std::string, std::string> split (const std::string& path)
        {
            const auto slash = path.find_last_of ('/');
            if (slash == std::string::npos)
                return { ".", path };
            return { slash == 0 ? std::string ("/") : path.substr (0, slash), path.substr (slash + 1) };
        }
    }

    bool mayReplace (int folder, const std::string& name, const struct stat& file)
    {
        if (::faccessat (folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;

        // In a sticky folder (as /tmp) only the file's owner, the folder's
        // owner or root may rename over a file, whatever the file's own mode.
        struct stat folderInfo;
        if (::fstat (folder, &folderInfo) != 0)
            return false;
        const auto user = ::geteuid();
        if ((folderInfo.st_mode & S_ISVTX) != 0 && user != 0 && user != file.st_uid && user != folderInfo.st_uid)
        {
            errno = EPERM;
            return false;
        }
        return true;
    }

    juce::String errorText (int error)
    {
        return juce::String (std::strerror (error)).toLowerCase();
    }

    TargetCheck checkTarget (const std::string& path)
    {
        TargetCheck result;
        const auto fail = [&] (const juce::String& problem)
        {
            result.problem = problem;
            return result;
        };

        if (! path.empty() && path.back() == '/')
            return fail ("names a folder, not a file");

        // The kernel's own limit on chained links.
        constexpr int maximumLinks = 40;

        // Each step opens the folder of the name it has and looks at the
        // last part there; a link's text is read relative to the folder the
        // link is in, which stays open until the next folder is.
        auto [folderPart, name] = split (path);
        auto folder = std::make_shared<Descriptor>();
        std::string linkText;   // of the last link followed, for messages
        struct stat info {};
        bool exists = true;

        for (int links = 0;; ++links)
        {
            const int base = links == 0 ? AT_FDCWD : folder->get();
            auto next = std::make_shared<Descriptor> (::openat (base, folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (! next->isOpen())
            {
                if (errno == ENOENT || errno == ENOTDIR)
                    return fail (links == 0 ? "the folder does not exist"
                                            : "links to " + shownText (linkText) + ", whose folder does not exist");
                return fail ("cannot check the file: " + errorText (errno));
            }
            folder = std::move (next);

            if (name.empty())
                return fail ("links to " + shownText (linkText) + ", which names a folder, not a file");

            if (::fstatat (folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                if (errno != ENOENT)
                    return fail ("cannot check the file: " + errorText (errno));
                exists = false;   // a new name, perhaps at the end of a link: made in this folder
                break;
            }

            if (S_ISLNK (info.st_mode))
            {
                if (links == maximumLinks)
                    return fail ("too many levels of symbolic links");

                struct stat folderInfo;
                if (::fstat (folder->get(), &folderInfo) != 0)
                    return fail ("cannot check the file: " + errorText (errno));
                if (! mayFollow (info, folderInfo))
                    return fail ((links == 0 ? juce::String ("is") : "links to " + shownText (linkText) + ",")
                                 + " another user's link in a sticky folder; the renderer does not follow it");

                // What the link leads to as the kernel sees it: one in /proc
                // (as /dev/stdout) names a pipe or a device that no text does.
                struct stat led;
                if (::fstatat (folder->get(), name.c_str(), &led, 0) == 0 && ! S_ISREG (led.st_mode) && ! S_ISDIR (led.st_mode))
                    return fail ("is " + kindOf (led.st_mode) + "; the renderer writes only regular files");

                char linked[PATH_MAX];
                const auto length = ::readlinkat (folder->get(), name.c_str(), linked, sizeof (linked) - 1);
                if (length <= 0)
                    return fail ("cannot read the link: " + errorText (length == 0 ? ENOENT : errno));
                linkText.assign (linked, (size_t) length);
                std::tie (folderPart, name) = split (linkText);
                continue;
            }

            if (S_ISDIR (info.st_mode))
                return fail (links == 0 ? "is a folder" : "links to a folder");
            if (! S_ISREG (info.st_mode))
                return fail ("is " + kindOf (info.st_mode) + "; the renderer writes only regular files");
            break;
        }

        // The rename would replace a file its owner has write-protected, as
        // cp and sox would not; the effective ids decide, so root still can.
        if (exists && ! mayReplace (folder->get(), name, info))
            return fail ("cannot replace the file: " + errorText (errno));

        struct stat folderInfo;
        if (::fstat (folder->get(), &folderInfo) != 0)
            return fail ("cannot check the file: " + errorText (errno));

        OutputTarget target;
        target.shown = shownText (path);
        target.folder = std::move (folder);
        target.folderIdentity = identityOf (folderInfo);
        target.name = name;
        if (exists)
            target.existing = identityOf (info);
        result.target = std::move (target);
        return result;
    }

    namespace
    {
        // Whether two targets are one file: the same file when either
        // exists, the same new name in the same folder when neither does yet.
        bool sameTarget (const OutputTarget& a, const OutputTarget& b)
        {
            if (a.existing || b.existing)
                return a.existing == b.existing;
            return a.name == b.name && a.folderIdentity == b.folderIdentity;
        }

        bool isFile (const OutputTarget& target, const std::optional<FileIdentity>& file)
        {
            return target.existing && file && *target.existing == *file;
        }
    }

    OutputsCheck checkOutputs (std::optional<FileIdentity> input, const std::string& outPath,
                               std::optional<FileIdentity> loaded, const std::string& statePath)
    {
        OutputsCheck result;
        const auto fail = [&] (const std::string& path, const juce::String& problem)
        {
            result.problem = shownText (path) + ": " + problem;
            return result;
        };

        auto audio = checkTarget (outPath);
        if (! audio.target)
            return fail (outPath, audio.problem);
        if (isFile (*audio.target, input))
            return fail (outPath, "is the input file; write the output to another file");
        if (isFile (*audio.target, loaded))
            return fail (outPath, "is the --load-state file; write the output to another file");

        RenderOutputs outputs { *audio.target, {} };
        if (! statePath.empty())
        {
            auto state = checkTarget (statePath);
            if (! state.target)
                return fail (statePath, state.problem);
            if (sameTarget (*state.target, *audio.target))
                return fail (statePath, "is also the output file; save the state to another file");
            if (isFile (*state.target, input))
                return fail (statePath, "is the input file; save the state to another file");
            outputs.state = *state.target;
        }

        result.outputs = outputs;
        return result;
    }
}
