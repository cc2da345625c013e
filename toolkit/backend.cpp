#include "toolkit/backend.h"

#include <atomic>

namespace {
// Installed once by the module (or by a test) and read by every frame made,
// on whichever thread its editor opens.
std::atomic<FrameBackendFactory> installedFactory{nullptr};
} // namespace

namespace toolkit {

void setFrameBackendFactory(FrameBackendFactory factory) {
    installedFactory.store(factory);
}

FrameBackendFactory frameBackendFactory() {
    return installedFactory.load();
}

} // namespace toolkit
