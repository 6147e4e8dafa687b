#pragma once

#include "ParameterTable.h"

#include <cmath>

// The parameter values as the audio thread uses them. A host may send NaN or
// an infinity for one block; designing a filter or a gain from it would leave
// a lasting trace (a filter state of NaN silences every block after it). So
// each value is taken from the live block only while it is finite: otherwise
// the last finite value taken stands, which after reset() is the default.
class FiniteParameters
{
public:
    /** Every value back to the engine's default. */
    void reset() noexcept { values = EngineParameters(); }

    /** Takes each live value that is finite; the others keep what they had. */
    void take (const EngineParameters& live) noexcept
    {
        for (const auto& row : ParameterTable::rows)
        {
            const float v = (live.*row.field).load();

            if (std::isfinite (v))
                (values.*row.field).store (v);
        }
    }

    /** The value last taken for one parameter: always finite. */
    float operator[] (RelaxedFloat EngineParameters::* field) const noexcept { return (values.*field).load(); }

private:
    // Only the thread that takes them reads these; the relaxed atomics cost
    // nothing more than plain floats and give the fields' names for free.
    EngineParameters values;
};
