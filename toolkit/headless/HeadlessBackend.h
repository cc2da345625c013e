// The headless backend: a framebuffer in memory instead of a window. The
// panel picture draws into it, and tests drive frames in it through a
// scripted user (toolkit/headless/ScriptedUser.h, built with the tests only).
//
// On its own the backend has nobody in front of it: no button or key is
// held, the pointer is off the frame, the frame has no keyboard focus, and
// the pointer requests change nothing. A frame gets a headless backend from
// createBackend (the picture passes it to CFrame directly) or, while a
// ScriptedUser lives, from the user's factory.
#pragma once

#include "toolkit/backend.h"
#include "toolkit/geometry.h"
#include "toolkit/input.h"

#include <cstdint>
#include <vector>

class CFrame;

namespace headless {

class HeadlessBackend : public FrameBackend {
  public:
    HeadlessBackend(int32_t width, int32_t height);

    PixelBuffer framebuffer() override { return {pixels.data(), width, height, width}; }
    void present(const CRect& area) override;

    // Nobody's input.
    void processEvents() override {}
    int32_t mouseButtons() override { return 0; }
    CPoint pointerPosition() override { return {-1, -1}; }
    CPoint pointerScreenPosition() override { return {-1, -1}; }
    void setPointerScreenPosition(CPoint) override {}
    void setPointerVisible(bool) override {}
    void setCursor(CCursorType) override {}
    bool isKeyDown(int32_t) override { return false; }
    bool hasKeyboardFocus() override { return false; }

    uint32_t pixel(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }

    // What was presented: the number of present() calls and the union of
    // their areas since the last resetPresented().
    int32_t presentCount = 0;
    CRect presentedArea;
    void resetPresented() {
        presentCount = 0;
        presentedArea = {};
    }

  private:
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
};

// A factory for frames that nobody uses (pictures): the parent window is ignored.
std::unique_ptr<FrameBackend> createBackend(CFrame& frame, void* parentWindow, int32_t width, int32_t height);

// The headless backend of `frame`, or nullptr if it has another one.
HeadlessBackend* backendOf(CFrame& frame);

} // namespace headless
