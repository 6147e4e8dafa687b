#pragma once

#include "EngineParameters.h"

#include <array>
#include <cstddef>
#include <cstring>

// The plug-in's parameters, one row each, in the fixed parameter order: the
// processor builds its layout and feeds the engine from this table, and the
// tools, tests, fuzzers and benchmarks read it rather than keep copies. It
// sits beside EngineParameters and needs nothing else, so programs that link
// only the engine can read it too.
namespace ParameterTable
{
    // How a value is shown and read back as text.
    enum class TextStyle
    {
        wholeNumber,  // "200"
        twoDecimals,  // "-12.00", "0"
        frequency,    // "500 Hz", "8.00 kHz"
        division,     // the engine's division name: "1/8 D"
        onOff         // a switch: "Off", "On"
    };

    struct Row
    {
        const char* id;      // the host's automation id and the saved state's
        const char* name;    // what the host shows
        float start, end, step, defaultValue;
        TextStyle text;
        RelaxedFloat EngineParameters::* field;  // the engine value it feeds
    };

    using T = TextStyle;
    using P = EngineParameters;

    inline constexpr std::array<Row, 15> rows { {
        { "stutterTimeFree", "Stutter Time Free",   10.0f,  1000.0f, 1.0f,    200.0f, T::wholeNumber, &P::stutterTimeFree },
        { "stutterTimeBpm",  "Stutter Time BPM",     0.0f,    19.0f, 1.0f,     11.0f, T::division,    &P::stutterTimeBpm },
        { "stutterSync",     "Stutter Sync",         0.0f,     1.0f, 1.0f,      1.0f, T::onOff,       &P::stutterSync },
        { "refreshTimeFree", "Refresh Time Free",   10.0f,  1000.0f, 1.0f,    200.0f, T::wholeNumber, &P::refreshTimeFree },
        { "refreshTimeBpm",  "Refresh Time BPM",     0.0f,    19.0f, 1.0f,     13.0f, T::division,    &P::refreshTimeBpm },
        { "refreshSync",     "Refresh Sync",         0.0f,     1.0f, 1.0f,      1.0f, T::onOff,       &P::refreshSync },
        { "input",           "Input",              -24.0f,    24.0f, 0.01f,     0.0f, T::twoDecimals, &P::input },
        { "mix",             "Mix",                  0.0f,   100.0f, 0.01f,   100.0f, T::twoDecimals, &P::mix },
        { "output",          "Output",             -24.0f,    24.0f, 0.01f,     0.0f, T::twoDecimals, &P::output },
        { "filterFreq",      "Filter Frequency",   500.0f, 12000.0f, 1.0f,   8000.0f, T::frequency,   &P::filterFreq },
        { "filterMix",       "Filter Mix",        -100.0f,   100.0f, 0.01f,     0.0f, T::twoDecimals, &P::filterMix },
        { "fadeVol",         "Fade Volume",        -36.0f,     0.0f, 0.01f,   -12.0f, T::twoDecimals, &P::fadeVol },
        { "fadeMix",         "Fade Mix",          -100.0f,   100.0f, 0.01f,     0.0f, T::twoDecimals, &P::fadeMix },
        { "stereoWidth",     "Stereo Width",         0.0f,   100.0f, 0.01f,   100.0f, T::twoDecimals, &P::stereoWidth },
        { "stereoMix",       "Stereo Mix",        -100.0f,   100.0f, 0.01f,     0.0f, T::twoDecimals, &P::stereoMix },
    } };

    inline constexpr std::size_t count = rows.size();

    // The row that feeds `field`; a field no row feeds does not compile where
    // a constant is needed.
    constexpr const Row& rowFor (RelaxedFloat EngineParameters::* field)
    {
        for (const auto& row : rows)
            if (row.field == field)
                return row;

        throw "no parameter feeds this engine field";
    }

    // The place of the row with this id in the parameter order, or count.
    inline std::size_t indexOf (const char* id)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (std::strcmp (rows[i].id, id) == 0)
                return i;

        return count;
    }

    // The engine block with every value at its parameter's default, as the
    // processor hands it over before any change.
    inline EngineParameters defaults()
    {
        EngineParameters p;
        for (const auto& row : rows)
            p.*row.field = row.defaultValue;
        return p;
    }
}
