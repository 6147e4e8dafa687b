// Painting the skin, and the embedded artwork it and the toggles come from.

#include "EditorTestSupport.h"

#include "JitterloomImages.h"
#include "SkinPainter.h"

using namespace editor_test;

namespace
{
    const juce::Colour sentinel (0xFFFF00FF);

    juce::Image decoded (const void* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    juce::Image skin() { return decoded (JitterloomImages::skin_png, JitterloomImages::skin_pngSize); }

    // True when every channel of the drawn pixel lies within the range of the
    // source pixels it was resampled from (scale sx, sy), give or take a little.
    ::testing::AssertionResult comesFrom (const juce::Image& drawn, int x, int y,
                                          const juce::Image& source, int sx, int sy)
    {
        const auto got = drawn.getPixelAt (x, y);
        int lo[3] { 255, 255, 255 }, hi[3] { 0, 0, 0 };

        for (int v = sy * y - 1; v <= sy * (y + 1); ++v)
            for (int u = sx * x - 1; u <= sx * (x + 1); ++u)
            {
                const auto p = source.getPixelAt (juce::jlimit (0, source.getWidth() - 1, u),
                                                  juce::jlimit (0, source.getHeight() - 1, v));
                const int ch[3] { p.getRed(), p.getGreen(), p.getBlue() };
                for (int i = 0; i < 3; ++i)
                {
                    lo[i] = std::min (lo[i], ch[i]);
                    hi[i] = std::max (hi[i], ch[i]);
                }
            }

        const int g[3] { got.getRed(), got.getGreen(), got.getBlue() };
        for (int i = 0; i < 3; ++i)
            if (g[i] < lo[i] - 3 || g[i] > hi[i] + 3)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << got.toDisplayString (false) << ", not from the skin near ("
                                                     << sx * x << ", " << sy * y << ")";
        return ::testing::AssertionSuccess();
    }
}

TEST (EditorArtwork, EmbeddedImagesHaveTheirSizesAndFormats)
{
    const auto s = skin();
    ASSERT_TRUE (s.isValid());
    EXPECT_EQ (s.getWidth(), 1600);
    EXPECT_EQ (s.getHeight(), 1200);
    EXPECT_FALSE (s.hasAlphaChannel());

    for (auto [data, size] : { std::pair { JitterloomImages::toggleoff_png, JitterloomImages::toggleoff_pngSize },
                               std::pair { JitterloomImages::toggleon_png, JitterloomImages::toggleon_pngSize } })
    {
        // Colour type 6 (RGBA, 8 bits) and not interlaced, straight from the PNG header.
        ASSERT_GT (size, 29);
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        EXPECT_EQ (bytes[24], 8);
        EXPECT_EQ (bytes[25], 6);
        EXPECT_EQ (bytes[28], 0);

        const auto image = decoded (data, size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1080);
        EXPECT_EQ (image.getHeight(), 512);
        EXPECT_TRUE (image.hasAlphaChannel());
    }

    const auto* skinBytes = reinterpret_cast<const unsigned char*> (JitterloomImages::skin_png);
    EXPECT_EQ (skinBytes[24], 8);
    EXPECT_EQ (skinBytes[25], 2);
    EXPECT_EQ (skinBytes[28], 0);
}

TEST_F (EditorTest, PaintDrawsTheWholeSkinAtHalfSize)
{
    auto& e = open();
    juce::Image window (juce::Image::ARGB, 800, 600, true);
    {
        juce::Graphics g (window);
        g.fillAll (sentinel);
        e.paint (g);
    }

    const auto source = skin();
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7)
            ASSERT_TRUE (comesFrom (window, x, y, source, 2, 2));

    for (auto corner : { juce::Point<int> (0, 0), { 799, 0 }, { 0, 599 }, { 799, 599 } })
        ASSERT_TRUE (comesFrom (window, corner.x, corner.y, source, 2, 2));
}

// Whatever the area's shape, the skin fills it exactly, scaled separately in
// each direction.
TEST (EditorSkin, StretchesToFillAnyArea)
{
    const auto source = skin();

    struct Case
    {
        int width, height, sx, sy;
    };

    for (const auto c : { Case { 400, 600, 4, 2 }, Case { 800, 300, 2, 4 }, Case { 1600, 1200, 1, 1 } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        {
            juce::Graphics g (image);
            g.fillAll (sentinel);
            EditorSkin::draw (g, image.getBounds().toFloat(), JitterloomImages::skin_png, JitterloomImages::skin_pngSize);
        }

        for (int y = 0; y < c.height; y += 11)
            for (int x = 0; x < c.width; x += 11)
                ASSERT_TRUE (comesFrom (image, x, y, source, c.sx, c.sy));
        ASSERT_TRUE (comesFrom (image, c.width - 1, c.height - 1, source, c.sx, c.sy));
    }
}

TEST (EditorSkin, UndecodableDataDrawsNothing)
{
    // Not a picture in any format the framework reads. (A PNG signature followed
    // by corrupt chunks would crash the framework's PNG reader; the embedded
    // images are checked to decode above.)
    const char garbage[] = "this is not a picture";
    juce::Image image (juce::Image::ARGB, 80, 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (sentinel);
        EditorSkin::draw (g, image.getBounds().toFloat(), garbage, (int) sizeof (garbage));
    }

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), sentinel);
}

// The whole window as the host shows it: the controls draw over the skin, and
// each toggle shows its off or on picture at 34x16, centred in its 45x16 button.
TEST_F (EditorTest, TogglesShowOffAndOnPicturesOverTheSkin)
{
    setRaw (Id::stutterSync, 0.0f);
    auto& e = open();
    const auto shot = e.createComponentSnapshot (e.getLocalBounds());
    ASSERT_EQ (shot.getWidth(), 800);

    const auto off = decoded (JitterloomImages::toggleoff_png, JitterloomImages::toggleoff_pngSize);
    const auto on = decoded (JitterloomImages::toggleon_png, JitterloomImages::toggleon_pngSize);

    // The skin with one toggle picture drawn where the button should show it.
    const auto expected = [&] (const juce::Image& picture, juce::Rectangle<int> place)
    {
        juce::Image image (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (image);
        e.paint (g);
        g.drawImage (picture, place.toFloat(), juce::RectanglePlacement::stretchToFit, false);
        return image;
    };

    // Mean difference per channel over a button's 45x16 area.
    const auto difference = [&] (const juce::Image& a, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = shot.getPixelAt (x, y), q = a.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                     + std::abs (p.getBlue() - q.getBlue());
            }
        return sum / (3.0 * area.getWidth() * area.getHeight());
    };

    const juce::Rectangle<int> stutterButtonArea (173, 375, 45, 16), refreshButtonArea (513, 375, 45, 16);

    EXPECT_LT (difference (expected (off, { 178, 375, 34, 16 }), stutterButtonArea), 1.0);
    EXPECT_LT (difference (expected (on, { 518, 375, 34, 16 }), refreshButtonArea), 1.0);

    // Off and on are told apart at a glance.
    EXPECT_GT (difference (expected (on, { 178, 375, 34, 16 }), stutterButtonArea), 40.0);
    EXPECT_GT (difference (expected (off, { 518, 375, 34, 16 }), refreshButtonArea), 40.0);
}

// The off picture in the normal and hover slots, the on picture in the
// pressed slot, which the button also shows while its toggle is on.
TEST_F (EditorTest, TogglesHoldTheirPictureInEachImageSlot)
{
    open();
    const auto off = decoded (JitterloomImages::toggleoff_png, JitterloomImages::toggleoff_pngSize);
    const auto on = decoded (JitterloomImages::toggleon_png, JitterloomImages::toggleon_pngSize);

    const auto samePicture = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    for (const int toggle : { stutterButton, refreshButton })
    {
        SCOPED_TRACE (toggle);
        auto& b = button (toggle);
        EXPECT_TRUE (samePicture (b.getNormalImage(), off));
        EXPECT_TRUE (samePicture (b.getOverImage(), off));
        EXPECT_TRUE (samePicture (b.getDownImage(), on));
    }
}

// The skin is drawn for the fixed layout: every thumb travels along a groove
// of a knob face, and every text box sits on a display window.
TEST_F (EditorTest, SkinHasAKnobGrooveUnderEveryThumbPathAndADisplayUnderEveryTextBox)
{
    open();
    const auto source = skin();
    const auto groove = juce::Colour (0xFF101217), display = juce::Colour (0xFF0C0E12);

    const auto skinAt = [&] (juce::Point<float> p) { return source.getPixelAt (juce::roundToInt (2.0f * p.x), juce::roundToInt (2.0f * p.y)); };
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 6 && std::abs (a.getGreen() - b.getGreen()) <= 6
            && std::abs (a.getBlue() - b.getBlue()) <= 6;
    };

    for (const auto& c : controls())
    {
        if (! c.isSlider)
            continue;

        SCOPED_TRACE (*c.parameterId);
        auto& s = slider (c.child);
        const auto origin = s.getPosition();
        const auto layout = s.getLookAndFeel().getSliderLayout (s);

        // Where the framework's rotary drawing puts the thumb's path.
        const auto knob = (layout.sliderBounds + origin).toFloat().reduced (10.0f);
        const auto radius = std::min (knob.getWidth(), knob.getHeight()) / 2.0f;
        const auto pathRadius = radius - std::min (8.0f, radius * 0.5f) * 0.5f;
        const auto params = s.getRotaryParameters();

        for (int step = 0; step <= 4; ++step)
        {
            const auto angle = params.startAngleRadians + (float) step / 4.0f * (params.endAngleRadians - params.startAngleRadians);
            for (const auto r : { pathRadius - 4.0f, pathRadius + 4.0f })
            {
                const auto p = knob.getCentre() + juce::Point<float> (r * std::sin (angle), -r * std::cos (angle));
                EXPECT_TRUE (near (skinAt (p), groove)) << "no groove at (" << p.x << ", " << p.y << ")";
            }
        }

        const auto box = (layout.textBoxBounds + origin).toFloat().reduced (3.0f);
        for (const auto p : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight(), box.getCentre() })
            EXPECT_TRUE (near (skinAt (p), display)) << "no display window at (" << p.x << ", " << p.y << ")";
    }
}
