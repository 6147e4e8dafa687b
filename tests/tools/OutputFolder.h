#pragma once

// The folder a test hands jitterloom-render, before and after: a noise input
// to render, the frames of a WAV written, and a description of everything
// in the folder to compare, so whatever a run left, changed or removed shows.

#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outputfolder
{
    // Mono noise at 44.1 kHz, the same every time.
    inline void writeNoise (const juce::File& f, int frames, int bits = 16)
    {
        juce::AudioBuffer<float> b (1, 4096);
        juce::Random rng (7);
        const auto w = testsupport::openWavWriter (f, 44100.0, 1, bits);
        ASSERT_NE (w, nullptr);
        for (int done = 0; done < frames; done += b.getNumSamples())
        {
            const int n = std::min (b.getNumSamples(), frames - done);
            for (int i = 0; i < n; ++i)
                b.setSample (0, i, rng.nextFloat() * 1.6f - 0.8f);
            ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, n));
        }
    }

    // The frames of a WAV file; -1 when it is not one.
    inline juce::int64 wavFrames (const juce::File& f)
    {
        const auto r = testsupport::openWavReader (f);
        return r == nullptr ? -1 : r->lengthInSamples;
    }

    inline std::vector<std::string> namesIn (const std::string& folder)
    {
        std::vector<std::string> names;
        if (auto* d = ::opendir (folder.c_str()))
        {
            while (const auto* entry = ::readdir (d))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.push_back (entry->d_name);
            ::closedir (d);
        }
        return names;
    }

    // Short text as it is; anything else (a WAV, a saved state: bytes a
    // string would stop at, the first zero among them) by its size and a
    // hash of every byte.
    inline std::string describeContent (const juce::MemoryBlock& content)
    {
        const auto* bytes = static_cast<const unsigned char*> (content.getData());
        const auto size = content.getSize();
        if (size <= 200 && std::all_of (bytes, bytes + size, [] (unsigned char c) { return c >= 0x20 && c < 0x7f; }))
            return std::string (reinterpret_cast<const char*> (bytes), size);

        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return std::to_string (size) + " bytes, hash " + std::to_string (hash);
    }

    // Every name in the folder and one level below, with what it is: the
    // content of a small file (the size of a large one), its owner and
    // permissions, the target of a link, the kind of anything else.
    inline std::map<std::string, std::string> snapshot (const juce::File& folder)
    {
        std::map<std::string, std::string> described;
        const auto top = folder.getFullPathName().toStdString() + "/";
        std::vector<std::string> pending = namesIn (top);

        while (! pending.empty())
        {
            const auto name = pending.back();
            pending.pop_back();
            const auto path = top + name;
            struct stat info;
            if (::lstat (path.c_str(), &info) != 0)
            {
                described[name] = "vanished";
                continue;
            }

            auto& what = described[name];
            if (S_ISLNK (info.st_mode))
            {
                char target[4096] = {};
                what = "link to " + std::string (target, (size_t) std::max (0L, (long) ::readlink (path.c_str(), target, sizeof (target) - 1)));
            }
            else if (S_ISDIR (info.st_mode))
            {
                what = "folder";
                if (name.find ('/') == std::string::npos)
                    for (const auto& inner : namesIn (path))
                        pending.push_back (name + "/" + inner);
            }
            else if (S_ISREG (info.st_mode) && info.st_size <= (1 << 20))
            {
                juce::MemoryBlock content;
                juce::File (path).loadFileAsData (content);
                what = "file " + describeContent (content);
            }
            else if (S_ISREG (info.st_mode))
                what = "file of " + std::to_string (info.st_size) + " bytes";
            else
                what = "special " + std::to_string (info.st_mode & S_IFMT) + " " + std::to_string (info.st_rdev);

            // A file replaced by one of the same content is still a change
            // where it took another owner or mode.
            char mode[8];
            std::snprintf (mode, sizeof (mode), "%04o", (unsigned) (info.st_mode & 07777));
            what += " (owner " + std::to_string (info.st_uid) + ", mode " + mode + ")";
        }
        return described;
    }
}
