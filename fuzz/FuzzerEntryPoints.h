#pragma once

// The functions libFuzzer calls, declared once so each fuzzer's definitions
// have their prototypes. A fuzzer defines the ones it uses.

#include <cstddef>
#include <cstdint>

extern "C"
{
    int LLVMFuzzerInitialize (int* argc, char*** argv);
    int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
    size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
}
