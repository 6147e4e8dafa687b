#pragma once

#include "InputLayout.h"

namespace jitterloom::render
{
    // Turns interleaved stored samples into floats, one channel per
    // destination: integers scale by 2^-(bits-1), so full scale is -1 to just
    // below 1, and floats are taken as they are (64-bit ones rounded).
    void decodeSamples (const char* source, const SampleFormat&, int channels, int frames, float* const* destination);
}
