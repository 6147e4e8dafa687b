#pragma once

#include "ParameterTable.h"
#include "ReferenceEngine.h"

#include <cstring>
#include <type_traits>

// The model keeps its values as plain floats in the parameter order, so the
// table's order pairs each one with the engine field of its row.
namespace modelparameters
{
    using Params = ReferenceEngine::Params;

    static_assert (std::is_standard_layout_v<Params> && sizeof (Params) == ParameterTable::count * sizeof (float));

    inline void copyToEngine (EngineParameters& engine, const Params& p)
    {
        float values[ParameterTable::count];
        std::memcpy (values, &p, sizeof (values));

        for (size_t i = 0; i < ParameterTable::count; ++i)
            engine.*ParameterTable::rows[i].field = values[i];
    }

    inline Params fromEngine (const EngineParameters& engine)
    {
        float values[ParameterTable::count];

        for (size_t i = 0; i < ParameterTable::count; ++i)
            values[i] = engine.*ParameterTable::rows[i].field;

        Params p;
        std::memcpy (&p, values, sizeof (values));
        return p;
    }
}
