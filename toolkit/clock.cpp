/*
 * Answers the time from a replaceable source, called with its stored context, or from the
 * platform's tick count when none is installed.
 */
#include "toolkit/clock.h"

#include "platform/platform.h"

namespace {
toolkit::TickSource installedSource = nullptr;
void* tickContext = nullptr;
} // namespace

namespace toolkit {

uint32_t ticks() {
    return installedSource ? installedSource(tickContext) : platform::tickCount();
}

void setTickSource(TickSource source, void* context) {
    installedSource = source;
    // Without a source the context is cleared too, so tickSource() reports both as null.
    tickContext = source ? context : nullptr;
}

TickSource tickSource(void** context) {
    if (context)
        *context = tickContext;
    return installedSource;
}

} // namespace toolkit
