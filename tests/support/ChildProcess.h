#pragma once

// Runs a program as a child process with its arguments as they are (no shell,
// so nothing to quote), in a given folder, and collects what it did: its exit,
// its output and its peak memory. The framework's child process can set
// neither the folder nor report the memory, nor run the program as another
// user or under resource limits.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport
{
    struct RunResult
    {
        int exitCode = -1;      // -1 when killed by a signal
        int signal = 0;         // the signal that killed it, if one did
        juce::String out, err;
        long peakKiB = 0;       // the child's peak resident memory
    };

    struct Child
    {
        pid_t pid = -1;
        juce::File outFile, errFile;
    };

    // Where the child's stdin comes from.
    enum class StandardInput
    {
        devNull,
        pipe,       // holding ChildSettings::piped, then its end: the child keeps no writing end
    };

    // Where the child's stdout goes.
    enum class StandardOutput
    {
        captured,   // a file, read back as RunResult::out
        pipe,       // a pipe whose reading end the child also holds, so a write neither
                    // breaks the pipe nor (up to its buffer) waits for a reader
        devFull,    // /dev/full: every write fails
        closed,
    };

    // What the child is given beyond the parent's own settings.
    struct ChildSettings
    {
        StandardInput input = StandardInput::devNull;
        std::string piped;          // at most pipeBytesWithoutWaiting, so putting it in never waits
        StandardOutput output = StandardOutput::captured;
        uid_t user = (uid_t) -1;    // the user (and group of the same number) to run as; needs root
        std::vector<std::pair<int, rlim_t>> limits; // resource limits, as setrlimit takes them
        std::vector<int> ignoredSignals;            // ignored when the program starts
        std::vector<std::pair<std::string, std::string>> environment; // variables set over the parent's
    };

    // A pipe's buffer is one page at the least (when the user's pipes take
    // more than their share): what fits is written without a reader.
    constexpr size_t pipeBytesWithoutWaiting = 4096;

    // Starts `program` with `args` in `folder`, stdin from /dev/null and
    // stdout to a file unless the settings say otherwise.
    // Every signal gets its default action back, so a parent that ignores
    // some (a background job) does not pass that on.
    inline Child start (const std::string& program, const juce::File& folder, const std::vector<std::string>& args,
                        const ChildSettings& settings = {})
    {
        std::vector<std::string> all { program };
        all.insert (all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // The parent's environment with the settings' variables over it,
        // made before the fork, as the child may not allocate.
        std::vector<std::string> variables;
        for (char** v = environ; *v != nullptr; ++v)
        {
            const std::string variable (*v);
            const auto name = variable.substr (0, variable.find ('='));
            if (std::none_of (settings.environment.begin(), settings.environment.end(),
                              [&] (const auto& set) { return set.first == name; }))
                variables.push_back (variable);
        }
        for (const auto& [name, value] : settings.environment)
            variables.push_back (name + "=" + value);
        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back (v.data());
        envp.push_back (nullptr);

        Child child { -1, juce::File::createTempFile (".stdout"), juce::File::createTempFile (".stderr") };
        if (settings.piped.size() > pipeBytesWithoutWaiting)
        {
            ADD_FAILURE() << "more to pipe to stdin than a pipe surely holds";
            return child;
        }
        const auto folderPath = folder.getFullPathName().toStdString();
        const auto outPath = child.outFile.getFullPathName().toStdString();
        const auto errPath = child.errFile.getFullPathName().toStdString();

        child.pid = fork();
        if (child.pid == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            for (int s = 1; s < NSIG; ++s)
                if (s != SIGKILL && s != SIGSTOP)
                    ::signal (s, SIG_DFL);
            for (const int s : settings.ignoredSignals)
                ::signal (s, SIG_IGN);
            sigset_t none;
            sigemptyset (&none);
            sigprocmask (SIG_SETMASK, &none, nullptr);

            int in = -1, out = -1, ends[2];
            if (settings.input == StandardInput::devNull)
                in = open ("/dev/null", O_RDONLY);
            else if (pipe (ends) == 0)
            {
                const auto put = write (ends[1], settings.piped.data(), settings.piped.size());
                in = put == (ssize_t) settings.piped.size() && close (ends[1]) == 0 ? ends[0] : -1;
            }

            if (settings.output == StandardOutput::captured)
                out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            else if (settings.output == StandardOutput::pipe)
                out = pipe (ends) == 0 ? ends[1] : -1;
            else if (settings.output == StandardOutput::devFull)
                out = open ("/dev/full", O_WRONLY);

            const int err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool outSet = settings.output == StandardOutput::closed ? close (1) == 0 : out >= 0 && dup2 (out, 1) >= 0;
            if (in < 0 || err < 0 || ! outSet || dup2 (in, 0) < 0 || dup2 (err, 2) < 0
                || chdir (folderPath.c_str()) != 0)
                _exit (127);
            for (const auto& [resource, value] : settings.limits)
            {
                const rlimit limit { value, value };
                if (setrlimit (resource, &limit) != 0)
                    _exit (127);
            }
            // The groups first: without root, the user could not change them.
            if (settings.user != (uid_t) -1
                && (setgroups (0, nullptr) != 0 || setgid ((gid_t) settings.user) != 0 || setuid (settings.user) != 0))
                _exit (127);
            execve (argv[0], argv.data(), envp.data());
            _exit (127);
        }
        if (child.pid < 0)
            ADD_FAILURE() << "fork failed";
        return child;
    }

    // Waits for the child and collects its exit, its output and its peak
    // memory from wait4.
    inline RunResult finish (const Child& child)
    {
        RunResult r;
        if (child.pid > 0)
        {
            int status = 0;
            rusage usage {};
            if (wait4 (child.pid, &status, 0, &usage) != child.pid)
                ADD_FAILURE() << "wait4 failed";
            r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            r.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
            r.peakKiB = usage.ru_maxrss;
        }
        r.out = child.outFile.loadFileAsString();
        r.err = child.errFile.loadFileAsString();
        child.outFile.deleteFile();
        child.errFile.deleteFile();
        return r;
    }

    inline RunResult run (const std::string& program, const juce::File& folder, const std::vector<std::string>& args,
                          const ChildSettings& settings = {})
    {
        return finish (start (program, folder, args, settings));
    }
}
