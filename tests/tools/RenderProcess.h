#pragma once

// Runs jitterloom-render as a child process, as a user's shell would, and
// collects what it did.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace renderprocess
{
    struct RunResult
    {
        int exitCode = -1;
        juce::String out, err;
        long peakKiB = 0;   // the child's peak resident memory
    };

    // Runs the renderer with `args` in `folder`, stdin from /dev/null, and
    // collects its exit code, its output and its peak memory from wait4.
    inline RunResult run (const juce::File& folder, const std::vector<std::string>& args)
    {
        std::vector<std::string> all { JITTERLOOM_RENDER_BINARY };
        all.insert (all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        const auto outFile = juce::File::createTempFile (".stdout"), errFile = juce::File::createTempFile (".stderr");
        const auto folderPath = folder.getFullPathName().toStdString();
        const auto outPath = outFile.getFullPathName().toStdString();
        const auto errPath = errFile.getFullPathName().toStdString();

        RunResult r;
        const pid_t pid = fork();
        if (pid == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            const int in = open ("/dev/null", O_RDONLY);
            const int out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || dup2 (in, 0) < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0
                || chdir (folderPath.c_str()) != 0)
                _exit (127);
            execv (argv[0], argv.data());
            _exit (127);
        }
        if (pid < 0)
        {
            ADD_FAILURE() << "fork failed";
            return r;
        }

        int status = 0;
        rusage usage {};
        if (wait4 (pid, &status, 0, &usage) != pid)
            ADD_FAILURE() << "wait4 failed";
        r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        r.peakKiB = usage.ru_maxrss;
        r.out = outFile.loadFileAsString();
        r.err = errFile.loadFileAsString();
        outFile.deleteFile();
        errFile.deleteFile();
        return r;
    }
}
