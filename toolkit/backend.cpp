#include "toolkit/backend.h"

#include "toolkit/headless/HeadlessBackend.h"

#include <atomic>

namespace {
// Installed once by the module (or by a test) and read by every frame made,
// on whichever thread its editor opens.
std::atomic<FrameBackendFactory> installedFactory{nullptr};
} // namespace

namespace toolkit {

void setFrameBackendFactory(FrameBackendFactory factory) { installedFactory.store(factory); }

FrameBackendFactory frameBackendFactory() {
    const FrameBackendFactory factory = installedFactory.load();
    return factory ? factory : &headless::createBackend;
}

} // namespace toolkit
