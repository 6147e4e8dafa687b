#pragma once

#include "RelaxedFloat.h"

// The 15 raw parameter values, in the fixed parameter order. The processor
// writes all of them on the message thread; the engine and the processor's
// gain stages read them on the audio thread.
struct EngineParameters
{
    RelaxedFloat stutterTimeFree { 200.0f };  // ms
    RelaxedFloat stutterTimeBpm  { 11.0f };   // division index ("1/8 D")
    RelaxedFloat stutterSync     { 1.0f };    // switch, on when > 0.5
    RelaxedFloat refreshTimeFree { 200.0f };  // ms
    RelaxedFloat refreshTimeBpm  { 13.0f };   // division index ("1/4")
    RelaxedFloat refreshSync     { 1.0f };    // switch
    RelaxedFloat input           { 0.0f };    // dB
    RelaxedFloat mix             { 100.0f };  // %
    RelaxedFloat output          { 0.0f };    // dB
    RelaxedFloat filterFreq      { 8000.0f }; // Hz
    RelaxedFloat filterMix       { 0.0f };    // %, sign sets the sweep direction
    RelaxedFloat fadeVol         { -12.0f };  // dB
    RelaxedFloat fadeMix         { 0.0f };    // %, sign sets the ramp direction
    RelaxedFloat stereoWidth     { 0.0f };    // %
    RelaxedFloat stereoMix       { 0.0f };    // %, sign sets the width direction
};
