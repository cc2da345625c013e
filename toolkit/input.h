// Mouse buttons and modifier keys as one bit set, as the toolkit reports the
// current state (CFrame::getCurrentMouseButtons, CDrawContext::getMouseButtons).
#pragma once

#include <cstdint>

enum CButtonState : int32_t {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6, // the command / Windows key
};

constexpr int32_t kMouseButtonMask = kLButton | kMButton | kRButton;
constexpr int32_t kModifierMask = kShift | kControl | kAlt | kApple;

// Pointer shapes a frame's window can show.
enum class CCursorType : int32_t {
    kArrow = 0,        // the standard arrow
    kVerticalSize = 1, // the up-down sizing arrow
};
