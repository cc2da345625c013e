/*
 * Keeps a frame's pixels in a zero-filled vector and records what was presented instead of showing
 * it.
 */
#include "toolkit/headless/HeadlessBackend.h"

#include "toolkit/CFrame.h"

namespace headless {

// Negative sizes become 0 before the size_t product; pixels is sized from the clamped members,
// declared before it.
HeadlessBackend::HeadlessBackend(int32_t w, int32_t h)
    : width(w > 0 ? w : 0), height(h > 0 ? h : 0), pixels(size_t(width) * size_t(height), 0u) {}

void HeadlessBackend::present(const CRect& area) {
    ++presentCount;
    presentedArea = presentedArea.unite(area);
}

std::unique_ptr<FrameBackend> createBackend(CFrame&, void*, int32_t width, int32_t height) {
    return std::make_unique<HeadlessBackend>(width, height);
}

HeadlessBackend* backendOf(CFrame& frame) {
    return dynamic_cast<HeadlessBackend*>(frame.getBackend());
}

} // namespace headless
