#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorSkin
{
    // Draws the PNG skin stretched to fill area exactly, with separate
    // horizontal and vertical scales. The decoded image comes from the
    // process-wide image cache, keyed by the data's address, so every editor
    // shares one copy. Data that does not decode draws nothing.
    void draw (juce::Graphics& g, juce::Rectangle<float> area, const void* pngData, int pngSize);
}
