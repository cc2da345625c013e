#include "toolkit/backend.h"

#include "toolkit/headless/HeadlessBackend.h"

namespace {
FrameBackendFactory installedFactory = nullptr;
} // namespace

namespace toolkit {

void setFrameBackendFactory(FrameBackendFactory factory) { installedFactory = factory; }

FrameBackendFactory frameBackendFactory() { return installedFactory ? installedFactory : &headless::createBackend; }

} // namespace toolkit
