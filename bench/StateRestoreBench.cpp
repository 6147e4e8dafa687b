// Time to restore, and to restore and save again, a one-megabyte saved state
// of each of the shapes that once made a restore or the save after it grow
// faster than the block. The figures are printed; nothing here passes or fails.

#include "PluginProcessor.h"
#include "SavedState.h"
#include "StateBlock.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
    constexpr int blockBytes = 1 << 20;

    // A root holding a child that sets mix, then `open`, `count` units and
    // `close`.
    juce::String blockText (int count, const std::function<juce::String (int)>& unit,
                            const juce::String& open = {}, const juce::String& close = {})
    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"mix\" value=\"7\"/>" << open;

        for (int i = 0; i < count; ++i)
            text << unit (i);

        text << close << "</PARAMETERS>";
        return text.toString();
    }

    juce::String nest (int levels, const juce::String& text)
    {
        return juce::String::repeatedString ("<a>", levels) + text + juce::String::repeatedString ("</a>", levels);
    }

    // A text long enough for `count` of them to fill a megabyte.
    juce::String filler (int count)
    {
        return juce::String::repeatedString ("x", blockBytes / count - 16);
    }

    // The largest shapes a restore accepts, each about a megabyte, then
    // shapes it ignores. A restore adds two attributes for each of the 14
    // parameters these blocks don't name, and accepts 1024 in all.
    const std::vector<std::pair<const char*, juce::String>>& shapes()
    {
        static const std::vector<std::pair<const char*, juce::String>> all {
            { "990 attributes on one child",
              blockText (990, [] (int i) { return " a" + juce::String (i) + "=\"" + filler (990) + "\""; }, "<b", "/>") },
            { "495 children",
              blockText (495, [] (int i) { return "<PARAM id=\"p" + juce::String (i) + "\" value=\"" + filler (495) + "\"/>"; }) },
            { "990 children, all names distinct",
              blockText (990, [] (int i) { return "<b" + juce::String (i) + " a" + juce::String (i) + "=\"" + filler (990) + "\"/>"; }) },
            { "4000 children, no attributes",
              blockText (4000, [] (int) { return "<a>" + filler (4000) + "</a>"; }) },
            { "one long value", blockText (1, [] (int) { return filler (1); }, "<b v=\"", "\"/>") },
            { "64 levels, 64 times", blockText (64, [] (int) { return nest (63, filler (64)); }) },
            { "100000 children", blockText (100000, [] (int) { return juce::String ("<a/>"); }) },
            { "100000 attributes", blockText (100000, [] (int i) { return " a" + juce::String (i) + "=\"\""; }, "<b", "/>") },
            { "nesting hidden in CDATA",
              blockText (1, [] (int) { return "<![CDATA[" + juce::String::repeatedString ("</x>", 100000) + "]]>"
                                              + nest (30000, {}); }) },
        };
        return all;
    }

    void restore (benchmark::State& state, bool thenSave)
    {
        const auto& [name, text] = shapes()[(size_t) state.range (0)];
        const auto block = StateBlock::frame (text);
        const auto reading = SavedState::read (block.getData(), (int) block.getSize(), [] (const juce::String&) { return 0.0f; });
        state.SetLabel ((juce::String (name) + (reading.state.isValid() ? ", restored" : ", ignored: " + reading.problem)).toStdString());

        for (auto _ : state)
        {
            BWJitterloomAudioProcessor processor;
            processor.setStateInformation (block.getData(), (int) block.getSize());

            if (thenSave)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                benchmark::DoNotOptimize (saved.getData());
            }
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    }

    void BM_Restore (benchmark::State& state) { restore (state, false); }
    void BM_RestoreAndSave (benchmark::State& state) { restore (state, true); }
}

BENCHMARK (BM_Restore)->DenseRange (0, 8)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RestoreAndSave)->DenseRange (0, 8)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The processor's parameter state wants a message manager.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
