/*
 * Makes each parameter's id and display name as JUCE strings, taken from the ParameterTable row
 * that feeds the engine field of the same name. The row is chosen by a member pointer to that
 * field, so each string is tied to a field rather than to a position in the table. inOrder gives
 * the ids again in row order for code that walks all parameters by index. It builds them on its
 * first call and keeps them for the rest of the program.
 */
#include "ParameterIds.h"

#include "ParameterTable.h"

namespace
{
    using P = EngineParameters;

    // Each id and name is that of the table row feeding the engine field of
    // the same name, found while compiling; the table is constant, so it is
    // ready before any of these strings is built.
    template <RelaxedFloat P::* field>
    juce::String idOf()
    {
        // Binding the row to a constexpr reference makes the lookup happen during compilation;
        // only the conversion to juce::String runs at load.
        constexpr const auto& row = ParameterTable::rowFor (field);
        return row.id;
    }

    template <RelaxedFloat P::* field>
    juce::String nameOf()
    {
        constexpr const auto& row = ParameterTable::rowFor (field);
        return row.name;
    }
}

namespace ParameterIds
{
    // These namespace-scope strings are built during this module's static initialisation in the
    // order written; code elsewhere that reads them from its own static initialisers has no
    // guarantee they are built yet.
    const juce::String stutterTimeFree { idOf<&P::stutterTimeFree>() };
    const juce::String stutterTimeBpm  { idOf<&P::stutterTimeBpm>() };
    const juce::String stutterSync     { idOf<&P::stutterSync>() };
    const juce::String refreshTimeFree { idOf<&P::refreshTimeFree>() };
    const juce::String refreshTimeBpm  { idOf<&P::refreshTimeBpm>() };
    const juce::String refreshSync     { idOf<&P::refreshSync>() };
    const juce::String input           { idOf<&P::input>() };
    const juce::String mix             { idOf<&P::mix>() };
    const juce::String output          { idOf<&P::output>() };
    const juce::String filterFreq      { idOf<&P::filterFreq>() };
    const juce::String filterMix       { idOf<&P::filterMix>() };
    const juce::String fadeVol         { idOf<&P::fadeVol>() };
    const juce::String fadeMix         { idOf<&P::fadeMix>() };
    const juce::String stereoWidth     { idOf<&P::stereoWidth>() };
    const juce::String stereoMix       { idOf<&P::stereoMix>() };

    const std::array<const juce::String*, ParameterTable::count>& inOrder()
    {
        // A function-local static is built once, on the first call, with thread-safe
        // initialisation, so inOrder does not depend on when the named strings above were
        // initialised.
        static const std::array<juce::String, ParameterTable::count> ids = []
        {
            std::array<juce::String, ParameterTable::count> all;
            // Index i matches row i, so inOrder()[i] is the id of ParameterTable::rows[i]; the
            // processor relies on this to pair its raw values with each row's field.
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = ParameterTable::rows[i].id;
            return all;
        }();
        // The pointers refer into ids, which is static and built just before, so they stay valid
        // for the life of the program.
        static const auto pointers = []
        {
            std::array<const juce::String*, ParameterTable::count> all {};
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = &ids[i];
            return all;
        }();
        return pointers;
    }
}

namespace ParameterNames
{
    // The names follow the same rule as the ids: one per engine field, read from the same row.
    const juce::String stutterTimeFree { nameOf<&P::stutterTimeFree>() };
    const juce::String stutterTimeBpm  { nameOf<&P::stutterTimeBpm>() };
    const juce::String stutterSync     { nameOf<&P::stutterSync>() };
    const juce::String refreshTimeFree { nameOf<&P::refreshTimeFree>() };
    const juce::String refreshTimeBpm  { nameOf<&P::refreshTimeBpm>() };
    const juce::String refreshSync     { nameOf<&P::refreshSync>() };
    const juce::String input           { nameOf<&P::input>() };
    const juce::String mix             { nameOf<&P::mix>() };
    const juce::String output          { nameOf<&P::output>() };
    const juce::String filterFreq      { nameOf<&P::filterFreq>() };
    const juce::String filterMix       { nameOf<&P::filterMix>() };
    const juce::String fadeVol         { nameOf<&P::fadeVol>() };
    const juce::String fadeMix         { nameOf<&P::fadeMix>() };
    const juce::String stereoWidth     { nameOf<&P::stereoWidth>() };
    const juce::String stereoMix       { nameOf<&P::stereoMix>() };
}
