// Platform services for Windows: the module handle from DllMain, resources
// from the module's resource section, MessageBoxA and GetTickCount.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstring>

void* gModuleHandle = nullptr;

// The loader calls this for every attach and detach; the handle is stored on
// process attach (the first call) and every reason is answered with success.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        gModuleHandle = instance;
    return TRUE;
}

namespace {

std::atomic<platform::MessageBoxHook> messageBoxHook{nullptr};

// The resources are compiled as US English. The lookup asks for that language
// first and falls back to the loader's own language order for anything else.
constexpr WORD kResourceLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US); // 1033

} // namespace

namespace platform {

ResourceBytes findResource(void* module, const char* type, int id) {
    if (module == nullptr || type == nullptr || id < 0 || id > 0xFFFF)
        return {};
    HMODULE handle = static_cast<HMODULE>(module);
    LPCSTR name = MAKEINTRESOURCEA(id);
    // "BITMAP" is the predefined type RT_BITMAP (2); other types go by name.
    LPCSTR resourceType = std::strcmp(type, kResourceBitmap) == 0 ? MAKEINTRESOURCEA(2) : type;
    HRSRC info = FindResourceExA(handle, resourceType, name, kResourceLanguage);
    if (info == nullptr)
        info = FindResourceA(handle, name, resourceType);
    if (info == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(handle, info);
    if (loaded == nullptr)
        return {};
    const void* bytes = LockResource(loaded);
    DWORD size = SizeofResource(handle, info);
    if (bytes == nullptr || size == 0)
        return {};
    return {static_cast<const unsigned char*>(bytes), static_cast<size_t>(size)};
}

void showMessageBox(const char* caption, const char* text) {
    if (MessageBoxHook hook = messageBoxHook.load()) {
        hook(caption, text);
        return;
    }
    MessageBoxA(nullptr, text ? text : "", caption ? caption : "", MB_OK);
}

void setMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook.store(hook);
}

uint32_t tickCount() {
    return static_cast<uint32_t>(GetTickCount());
}

uintptr_t currentThread() {
    return static_cast<uintptr_t>(GetCurrentThreadId());
}

} // namespace platform
