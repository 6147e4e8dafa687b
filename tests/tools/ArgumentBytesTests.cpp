// jitterloom-render given command-line bytes that are not UTF-8, as file names
// in legacy encodings are on Linux: every name is used as the bytes given,
// and a --set text of such bytes is refused. Also run in the
// AddressSanitizer build, where a name mis-sized on its way into a string
// shows as the heap overflow it is.

#include "RenderProcess.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Files here are named by bytes the framework's file class can't hold,
    // so they are read and written by name with the C library.
    std::string readBytes (const std::string& path)
    {
        std::string content;
        if (auto* f = std::fopen (path.c_str(), "rb"))
        {
            char chunk[4096];
            for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), f)) > 0;)
                content.append (chunk, n);
            std::fclose (f);
        }
        return content;
    }

    bool writeBytes (const std::string& path, const std::string& content)
    {
        auto* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool written = std::fwrite (content.data(), 1, content.size(), f) == content.size();
        return std::fclose (f) == 0 && written;
    }

    // Every name in the folder with its content ("folder" for a folder).
    std::map<std::string, std::string> contentsOf (const std::string& folder)
    {
        std::map<std::string, std::string> contents;
        if (auto* d = ::opendir (folder.c_str()))
        {
            while (const auto* entry = ::readdir (d))
            {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                struct stat info;
                const auto path = folder + "/" + name;
                contents[name] = ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode) ? "folder" : readBytes (path);
            }
            ::closedir (d);
        }
        return contents;
    }

    struct Sequence
    {
        const char* what;
        std::string bytes;
        std::string shown;   // as the renderer's messages show it
    };

    const Sequence sequences[] = {
        { "a lone continuation byte", "\x80", "\\x80" },
        { "a run of continuation bytes", std::string (6, '\x80'), "\\x80\\x80\\x80\\x80\\x80\\x80" },
        { "an overlong /", "\xc0\xaf", "\\xc0\\xaf" },
        { "an overlong .", "\xc0\xae", "\\xc0\\xae" },
        { "a truncated sequence", "\xe2\x82", "\\xe2\\x82" },
        { "a surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80" },
        { "a code point beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80" },
        { "0xfe", "\xfe", "\\xfe" },
        { "0xff", "\xff", "\\xff" },
        { "Latin-1", "caf\xe9", "caf\\xe9" },
    };

    class ArgumentBytesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("jitterloom-argument-test");
            ASSERT_TRUE (root.createDirectory());
            top = root.getFullPathName().toStdString();

            // The render and the state every accepted case must reproduce.
            const auto reference = root.getChildFile ("reference");
            ASSERT_TRUE (reference.createDirectory());
            juce::AudioBuffer<float> noise (1, 2000);
            juce::Random rng (3);
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (0, i, rng.nextFloat() * 1.6f - 0.8f);
            ASSERT_TRUE (testsupport::writeWav (reference.getChildFile ("in.wav"), noise, 44100.0, 16));

            const auto r = renderprocess::run (reference, { "in.wav", "out.wav", "--save-state", "state.bin" });
            ASSERT_EQ (r.exitCode, 0) << r.err;
            const auto at = reference.getFullPathName().toStdString() + "/";
            input = readBytes (at + "in.wav");
            rendered = readBytes (at + "out.wav");
            state = readBytes (at + "state.bin");
            ASSERT_FALSE (rendered.empty());
            ASSERT_FALSE (state.empty());
        }

        // Not the framework's recursive delete: it would read the names
        // into strings.
        void TearDown() override
        {
            ::nftw (top.c_str(), [] (const char* path, const struct stat*, int, struct FTW*) { return ::remove (path); },
                    16, FTW_DEPTH | FTW_PHYS);
        }

        juce::File root;
        std::string top, input, rendered, state;
    };

    // One run of the renderer in a folder of its own.
    struct RenderRun
    {
        const char* slot;
        std::map<std::string, std::string> before;   // the folder's files: name, content
        std::vector<std::string> args;
        int exitCode;
        std::map<std::string, std::string> created;  // every new name, with its content
        std::string error;                           // all of stderr
    };
}

TEST_F (ArgumentBytesTest, EveryArgumentSlotTakesBytesThatAreNotUtf8AsTheyAre)
{
    const std::string refusedSet = "; it takes a number from 0 to 100";

    int number = 0;
    for (const auto& s : sequences)
    {
        const auto& b = s.bytes;
        const RenderRun runs[] = {
            { "IN", { { "in" + b + ".wav", input } }, { "in" + b + ".wav", "out.wav" }, 0, { { "out.wav", rendered } }, "" },
            { "OUT", { { "in.wav", input } }, { "in.wav", "out" + b + ".wav" }, 0, { { "out" + b + ".wav", rendered } }, "" },
            { "--load-state", { { "in.wav", input }, { "state" + b + ".bin", state } },
              { "in.wav", "out.wav", "--load-state", "state" + b + ".bin" }, 0, { { "out.wav", rendered } }, "" },
            { "--save-state", { { "in.wav", input } }, { "in.wav", "out.wav", "--save-state", "state" + b + ".bin" }, 0,
              { { "out.wav", rendered }, { "state" + b + ".bin", state } }, "" },
            { "--set id", { { "in.wav", input } }, { "in.wav", "out.wav", "--set", "mix" + b + "=50" }, 1, {},
              "jitterloom-render: --set mix" + s.shown + "=50: unknown parameter id \"mix" + s.shown + "\" (see --describe)\n" },
            { "--set value", { { "in.wav", input } }, { "in.wav", "out.wav", "--set", "mix=5" + b }, 1, {},
              "jitterloom-render: --set mix=5" + s.shown + ": \"5" + s.shown + "\" is not a value it can take" + refusedSet + "\n" },
            // A name that names nothing is shown as the messages show such bytes.
            { "missing IN", {}, { "gone" + b + ".wav", "out.wav" }, 1, {},
              "jitterloom-render: gone" + s.shown + ".wav: no such file\n" },
        };

        for (const auto& run : runs)
        {
            SCOPED_TRACE (std::string (s.what) + " in " + run.slot);
            const auto folder = top + "/case" + std::to_string (++number);
            ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
            for (const auto& [name, content] : run.before)
                ASSERT_TRUE (writeBytes (folder + "/" + name, content));

            const auto r = renderprocess::run (juce::File (folder), run.args);

            EXPECT_EQ (r.signal, 0);
            EXPECT_EQ (r.exitCode, run.exitCode);
            EXPECT_EQ (r.err.toStdString(), run.error);
            auto expected = run.before;
            expected.insert (run.created.begin(), run.created.end());
            EXPECT_EQ (contentsOf (folder), expected);
        }
    }
}

// Run in a subfolder, a name of overlong "." and "/" is a name in that folder,
// not a way out of it.
TEST_F (ArgumentBytesTest, OverlongDotsAndSlashesNameAFileInTheWorkingFolder)
{
    const auto work = root.getChildFile ("work");
    const auto sub = work.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    const auto subPath = sub.getFullPathName().toStdString();
    ASSERT_TRUE (writeBytes (subPath + "/in.wav", input));

    const std::string escape = "\xc0\xae\xc0\xae\xc0\xaf" "escape.wav";
    const auto r = renderprocess::run (sub, { "in.wav", escape, "--save-state", escape + ".bin" });

    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (r.err.toStdString(), "");
    const std::map<std::string, std::string> inSub { { "in.wav", input }, { escape, rendered }, { escape + ".bin", state } };
    EXPECT_EQ (contentsOf (subPath), inSub);
    const std::map<std::string, std::string> inWork { { "sub", "folder" } };
    EXPECT_EQ (contentsOf (work.getFullPathName().toStdString()), inWork);
}

// The working folder's own name is bytes from outside too: the renderer
// reads it to check where OUT goes, and relative names are read from it.
TEST_F (ArgumentBytesTest, AWorkingFolderWhoseNameIsNotUtf8IsUsedAsItIs)
{
    const auto folder = top + "/work\xff\xc0\xaf";
    ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
    ASSERT_TRUE (writeBytes (folder + "/in.wav", input));
    ASSERT_TRUE (writeBytes (folder + "/loaded.bin", state));
    // Entered through a link, so the test's own strings hold only UTF-8; the
    // renderer's working folder is the folder itself.
    const auto link = root.getChildFile ("here");
    ASSERT_EQ (::symlink (folder.c_str(), link.getFullPathName().toRawUTF8()), 0);

    const auto r = renderprocess::run (link, { "in.wav", "out\x80.wav", "--load-state", "loaded.bin", "--save-state", "state.bin" });
    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (r.err.toStdString(), "");
    const std::map<std::string, std::string> expected { { "in.wav", input }, { "loaded.bin", state },
                                                        { "out\x80.wav", rendered }, { "state.bin", state } };
    EXPECT_EQ (contentsOf (folder), expected);
}
