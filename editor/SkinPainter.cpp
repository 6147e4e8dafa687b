/*
 * Paints the editor background by decoding the embedded skin image and scaling it over the given
 * area.
 */
#include "SkinPainter.h"

void EditorSkin::draw (juce::Graphics& g, juce::Rectangle<float> area, const void* pngData, int pngSize)
{
    const auto skin = juce::ImageCache::getFromMemory (pngData, pngSize);

    if (! skin.isValid())
        return;

    // False keeps the image's own colours instead of filling its alpha with the current brush.
    g.drawImage (skin, area, juce::RectanglePlacement::stretchToFit, false);
}
