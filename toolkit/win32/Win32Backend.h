// The Win32 backend of the toolkit (see toolkit/backend.h): the frame's
// window is a child window of the host's HWND. Install it with
// toolkit::setFrameBackendFactory(&win32::createBackend).
#pragma once

#include "toolkit/backend.h"

#include <cstdint>
#include <memory>

class CFrame;

namespace win32 {

// `parentWindow` is the host's HWND. Answers nullptr when it is not a window
// or the child window cannot be made.
std::unique_ptr<FrameBackend> createBackend(CFrame& frame, void* parentWindow, int32_t width, int32_t height);

// The HWND of `frame`'s window, or nullptr if it has no Win32 backend.
void* windowOf(CFrame& frame);

} // namespace win32
