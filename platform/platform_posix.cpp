// Platform services for Linux and other POSIX systems.
#include "platform/embedded_resources.h"
#include "platform/platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>

void* gModuleHandle = nullptr;

namespace {

// The module handle is the address of something inside this library; it only
// needs to be non-null and unique per module.
__attribute__((constructor)) void setModuleHandle() {
    static char anchor;
    gModuleHandle = &anchor;
}

std::atomic<platform::MessageBoxHook> messageBoxHook{nullptr};

} // namespace

namespace platform {

ResourceBytes findResource(void* module, const char* type, int id) {
    if (module == nullptr || type == nullptr)
        return {};
    for (const EmbeddedResource* r = embeddedResources(); r->type != nullptr; ++r) {
        if (r->id == id && std::strcmp(r->type, type) == 0)
            return {r->data, r->size};
    }
    return {};
}

void showMessageBox(const char* caption, const char* text) {
    if (MessageBoxHook hook = messageBoxHook.load()) {
        hook(caption, text);
        return;
    }
    // No desktop-independent modal box exists here: the text goes to the
    // standard error stream, where a host's log shows it.
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
}

void setMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook.store(hook);
}

uint32_t tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uintptr_t currentThread() {
    // pthread_t is an integer or a pointer here (glibc, musl): never 0 for a
    // running thread.
    return reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(pthread_self()));
}

} // namespace platform
