#pragma once

#include <atomic>

// A float written whole on one thread and read whole on another, with no lock
// and no ordering cost: parameter values cross from the message thread to the
// audio thread this way. Reads and writes look like those of a plain float.
class RelaxedFloat
{
public:
    constexpr RelaxedFloat (float initial = 0.0f) noexcept : value (initial) {}
    RelaxedFloat (const RelaxedFloat& other) noexcept : value (other.load()) {}

    RelaxedFloat& operator= (const RelaxedFloat& other) noexcept { store (other.load()); return *this; }
    RelaxedFloat& operator= (float newValue) noexcept             { store (newValue); return *this; }

    operator float() const noexcept { return load(); }

    float load() const noexcept         { return value.load (std::memory_order_relaxed); }
    void store (float newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<float> value;
};
