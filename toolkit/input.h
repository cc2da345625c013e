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

// The arrow keys, by the numbers FrameBackend::isKeyDown and the controls'
// arrowKey take (the numbers of VST 2's virtual key codes for them).
constexpr int32_t kKeyLeft = 11;
constexpr int32_t kKeyUp = 12;
constexpr int32_t kKeyRight = 13;
constexpr int32_t kKeyDown = 14;

// Pointer shapes a frame's window can show.
enum class CCursorType : int32_t {
    kArrow = 0,        // the standard arrow
    kVerticalSize = 1, // the up-down sizing arrow
};
