// The arithmetic between the screen, the window and the drawable: how big the window opens,
// and where a mouse position (window points) lands in drawable pixels. Free functions on
// values; the shell calls them. High-DPI screens make the drawable larger than the window.
#pragma once

#include "engine/Geometry.h"

// The design size scaled down (never up) to fit the usable screen area, keeping its shape
// and leaving a margin for the window's frame; whole points, at least 1 x 1. An empty usable
// area gives the design size.
engine::Size fitWindowToScreen(engine::Size design, engine::Size usable);

// The smallest window that keeps the board usable: two fifths of the design (288 x 512 for
// 720 x 1280, cells of about 30 points), but never larger than the window that fits the usable
// screen.
engine::Size minimumWindowSize(engine::Size design, engine::Size usable);

// Whether a window of `requested` points fits on a screen of `screen` points. An unknown
// screen (a side of 0) takes any size.
bool fitsOnScreen(engine::Size requested, engine::Size screen);

// A point in window coordinates (top-left origin, y down) in drawable pixels (the same
// origin and direction), as Director::convertFrameToWorld takes them.
engine::Vec2 windowToPixels(engine::Vec2 point, engine::Size window, engine::Size drawable);
