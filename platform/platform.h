// Operating-system services, named by the role they play for the plug-in.
// One implementation per platform (platform_posix.cpp, platform_win32.cpp);
// nothing above this layer includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>

// The library's module instance handle: set when the library is loaded
// (DllMain on Windows, a constructor function elsewhere). Resources are
// looked up in this module.
extern void* gModuleHandle;

namespace platform {

// Resource types. A BITMAP resource's bytes are a packed device-independent
// bitmap (BITMAPINFOHEADER, optional palette, pixel rows), exactly what
// Windows hands out for RT_BITMAP: the 14-byte file header of a .bmp file is
// not part of it. Any other type is a custom type named by text ("FXBANK").
constexpr const char* kResourceBitmap = "BITMAP";

struct ResourceBytes {
    const unsigned char* data = nullptr; // read only, lives as long as the module
    size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// Finds resource `id` of `type` in `module` (normally gModuleHandle).
// Answers an empty ResourceBytes when there is none.
ResourceBytes findResource(void* module, const char* type, int id);

// A modal message box with no owner window and one OK button.
void showMessageBox(const char* caption, const char* text);

// Tests replace the message box with their own function; nullptr restores the
// platform's own. The hook receives caption and text.
using MessageBoxHook = void (*)(const char* caption, const char* text);
void setMessageBoxHook(MessageBoxHook hook);

// Milliseconds since an arbitrary start, wrapping at 2^32 (like GetTickCount).
uint32_t tickCount();

// The calling thread, as a number no other running thread has; never 0.
uintptr_t currentThread();

} // namespace platform
