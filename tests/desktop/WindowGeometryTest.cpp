// How big the window opens and where the mouse lands in drawable pixels.
#include <gtest/gtest.h>

#include "WindowGeometry.h"

namespace {

constexpr engine::Size kDesign{720, 1280};

TEST(WindowGeometryTest, TheDesignShrinksToFitTheScreenButNeverGrows) {
    const struct {
        engine::Size usable;
        engine::Size expected;
    } cases[] = {
        {{3840, 2160}, {720, 1280}},  // plenty of room: the design size itself
        {{1920, 1050}, {531, 945}},   // a common laptop: 90% of the height, same shape
        {{600, 2000}, {540, 960}},    // a narrow screen: the width decides
        {{0, 0}, {720, 1280}},        // no display information
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitWindowToScreen(kDesign, c.usable), c.expected)
            << c.usable.width << "x" << c.usable.height;
    }
    EXPECT_EQ(fitWindowToScreen(kDesign, {1, 1}), (engine::Size{1, 1}));
}

TEST(WindowGeometryTest, AWindowAskedForFitsOnTheScreenOrIsRefused) {
    const struct {
        engine::Size requested;
        engine::Size screen;
        bool fits;
    } cases[] = {
        {{1280, 1024}, {1280, 1024}, true},     // the whole screen
        {{1281, 800}, {1280, 1024}, false},     // one point too wide
        {{450, 1025}, {1280, 1024}, false},     // one point too tall
        {{16384, 16384}, {3840, 2160}, false},  // far too big
        {{8192, 8192}, {0, 0}, true},           // an unknown screen: the settings' cap decides
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitsOnScreen(c.requested, c.screen), c.fits)
            << c.requested.width << "x" << c.requested.height << " on " << c.screen.width << "x"
            << c.screen.height;
    }
}

TEST(WindowGeometryTest, TheSmallestWindowKeepsTheBoardUsableWhereTheScreenHasRoom) {
    const struct {
        engine::Size usable;
        engine::Size expected;
    } cases[] = {
        {{1920, 1050}, {288, 512}},  // two fifths of the design
        {{0, 0}, {288, 512}},        // no display information
        {{300, 500}, {253, 450}},    // a tiny screen: no larger than the window that fits it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(minimumWindowSize(kDesign, c.usable), c.expected)
            << c.usable.width << "x" << c.usable.height;
    }
}

TEST(WindowGeometryTest, MousePointsScaleToDrawablePixels) {
    // A plain screen: one point is one pixel.
    EXPECT_EQ(windowToPixels({100, 50}, {450, 800}, {450, 800}), (engine::Vec2{100, 50}));
    // High DPI: the drawable has twice the pixels of the window.
    EXPECT_EQ(windowToPixels({100, 50}, {450, 800}, {900, 1600}), (engine::Vec2{200, 100}));
    // The far corner stays the far corner.
    EXPECT_EQ(windowToPixels({450, 800}, {450, 800}, {1350, 2400}), (engine::Vec2{1350, 2400}));
    // A window of no size (minimised): the point is passed as it is.
    EXPECT_EQ(windowToPixels({3, 4}, {0, 0}, {0, 0}), (engine::Vec2{3, 4}));
}

}  // namespace
