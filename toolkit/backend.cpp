#include "toolkit/backend.h"

namespace {
FrameBackendFactory installedFactory = nullptr;
} // namespace

namespace toolkit {

void setFrameBackendFactory(FrameBackendFactory factory) { installedFactory = factory; }

FrameBackendFactory frameBackendFactory() { return installedFactory; }

} // namespace toolkit
