#include "OutputPaths.h"

#include "ShownText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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
    }

    bool mayReplace (const std::string& path)
    {
        if (::faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return errno == ENOENT;

        // In a sticky folder (as /tmp) only the file's owner, the folder's
        // owner or root may rename over a file, whatever the file's own mode.
        struct stat file, folder;
        if (::stat (path.c_str(), &file) != 0)
            return errno == ENOENT;
        if (::stat (folderOf (path).c_str(), &folder) != 0)
            return false;
        const auto user = ::geteuid();
        if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && user != file.st_uid && user != folder.st_uid)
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

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    std::string nameOf (const std::string& path)
    {
        return path.substr (path.find_last_of ('/') + 1);
    }

    std::string absolutePath (const std::string& path)
    {
        if (! path.empty() && path[0] == '/')
            return path;

        // The working folder's name is bytes too. Should it have gone, the
        // kernel still finds names relative to it.
        std::string folder = ".";
        if (auto* cwd = ::getcwd (nullptr, 0))
        {
            folder = cwd;
            std::free (cwd);
        }
        return (folder == "/" ? std::string() : folder) + "/" + path;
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
        auto current = absolutePath (path);
        bool exists = true;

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
                if (::stat (folderOf (current).c_str(), &folder) != 0 || ! S_ISDIR (folder.st_mode))
                    return fail (links == 0 ? "the folder does not exist"
                                            : "links to " + shownText (current) + ", whose folder does not exist");
                exists = false;
                break;
            }

            if (S_ISLNK (info.st_mode))
            {
                if (links == maximumLinks)
                    return fail ("too many levels of symbolic links");

                char linked[PATH_MAX];
                const auto length = ::readlink (current.c_str(), linked, sizeof (linked) - 1);
                if (length <= 0)
                    return fail ("cannot read the link: " + errorText (errno));
                linked[length] = '\0';
                current = linked[0] == '/' ? std::string (linked) : folderOf (current) + "/" + linked;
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
        if (exists && ! mayReplace (current))
            return fail ("cannot replace the file: " + errorText (errno));

        result.target = OutputTarget { shownText (path), current };
        return result;
    }

    bool sameFile (const std::string& a, const std::string& b)
    {
        struct stat infoA, infoB;
        const bool hasA = ::stat (a.c_str(), &infoA) == 0;
        const bool hasB = ::stat (b.c_str(), &infoB) == 0;
        if (hasA || hasB)
            return hasA && hasB && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;

        // Two new names: the same name in the same folder, however it is spelt.
        if (nameOf (a) != nameOf (b))
            return false;
        char folderA[PATH_MAX], folderB[PATH_MAX];
        return ::realpath (folderOf (a).c_str(), folderA) != nullptr
            && ::realpath (folderOf (b).c_str(), folderB) != nullptr
            && std::strcmp (folderA, folderB) == 0;
    }

    OutputsCheck checkOutputs (const std::string& inPath, const std::string& outPath,
                               const std::string& loadPath, const std::string& statePath)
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

        const auto input = absolutePath (inPath);
        if (sameFile (audio.target->finalPath, input))
            return fail (outPath, "is the input file; write the output to another file");
        if (! loadPath.empty() && sameFile (audio.target->finalPath, absolutePath (loadPath)))
            return fail (outPath, "is the --load-state file; write the output to another file");

        RenderOutputs outputs { *audio.target, {} };
        if (! statePath.empty())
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
}
