// The Win32 platform services (platform/platform_win32.cpp) on Windows
// (wine, in a virtual X server):
// - findResource on the plug-in DLL's module gives the bytes of the factory
//   bank and of each bitmap (without the .bmp file header), and nothing for
//   a missing id, a missing type or no module;
// - showMessageBox puts up a real modal box: caption and text as given, no
//   owner window, exactly one button, "OK"; it returns when that is pressed;
// - the message box hook replaces the box;
// - tickCount is the system tick count.
//
//   ve_platform_test <VocalEnhancer.dll> <resources dir>
#include "platform/platform.h"
#include "tests/windows/checks.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the watcher found on the message box.
struct BoxSeen {
    bool found = false;
    bool ownerless = false;
    int buttons = 0;
    std::string caption;
    std::string text;
    std::string buttonText;
};

BOOL CALLBACK visitChild(HWND child, LPARAM data) {
    auto* seen = reinterpret_cast<BoxSeen*>(data);
    char cls[64] = {};
    char label[256] = {};
    GetClassNameA(child, cls, sizeof cls);
    GetWindowTextA(child, label, sizeof label);
    if (lstrcmpiA(cls, "Button") == 0 && IsWindowVisible(child)) {
        ++seen->buttons;
        seen->buttonText = label;
    } else if (lstrcmpiA(cls, "Static") == 0 && label[0] != 0) {
        seen->text = label;
    }
    return TRUE;
}

// Another thread finds the dialog (by its class, whatever its caption),
// looks at it and presses its button.
DWORD WINAPI watchBox(void* data) {
    auto* seen = static_cast<BoxSeen*>(data);
    for (int i = 0; i < 200 && !seen->found; ++i) {
        HWND box = FindWindowA("#32770", nullptr);
        if (box != nullptr && IsWindowVisible(box)) {
            seen->found = true;
            char caption[64] = {};
            GetWindowTextA(box, caption, sizeof caption);
            seen->caption = caption;
            seen->ownerless = GetWindow(box, GW_OWNER) == nullptr;
            EnumChildWindows(box, visitChild, reinterpret_cast<LPARAM>(seen));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        } else {
            Sleep(25);
        }
    }
    return 0;
}

std::string gHookCaption;
std::string gHookText;
void hook(const char* caption, const char* text) {
    gHookCaption = caption;
    gHookText = text;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <plugin.dll> <resources dir>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[2];
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!check(dll != nullptr, "the DLL loads"))
        return 1;

    // Resources of the DLL's module.
    std::vector<unsigned char> file;
    if (readFile(dir + "/factory.fxb", file)) {
        platform::ResourceBytes bank = platform::findResource(dll, "FXBANK", 200);
        check(bank && bank.size == file.size() && std::memcmp(bank.data, file.data(), file.size()) == 0,
              "FXBANK 200 is the factory bank file");
    }
    if (readFile(dir + "/bitmaps/101.bmp", file)) {
        platform::ResourceBytes bitmap = platform::findResource(dll, platform::kResourceBitmap, 101);
        check(bitmap && bitmap.size == file.size() - 14 &&
                  std::memcmp(bitmap.data, file.data() + 14, bitmap.size) == 0,
              "BITMAP 101 is its .bmp file without the file header");
    }
    check(!platform::findResource(dll, platform::kResourceBitmap, 99), "no BITMAP 99");
    check(!platform::findResource(dll, "FXBANK", 201), "no FXBANK 201");
    check(!platform::findResource(dll, "NOSUCHTYPE", 200), "no resource of an unknown type");
    check(!platform::findResource(nullptr, "FXBANK", 200), "no module, no resource");
    check(!platform::findResource(dll, "FXBANK", -1) && !platform::findResource(dll, "FXBANK", 70000),
          "ids outside 0..65535 find nothing");

    // The modal message box.
    BoxSeen seen;
    HANDLE watcher = CreateThread(nullptr, 0, watchBox, &seen, 0, nullptr);
    const DWORD before = GetTickCount();
    platform::showMessageBox("Error", "CEffect::setParameter stage 1 index 3 value 0.5");
    WaitForSingleObject(watcher, 10000);
    CloseHandle(watcher);
    check(seen.found, "a message box appears and returns when its button is pressed",
          std::to_string(GetTickCount() - before) + " ms");
    check(seen.caption == "Error", "the caption is the one given", seen.caption);
    check(seen.text == "CEffect::setParameter stage 1 index 3 value 0.5", "the text is the one given",
          seen.text);
    check(seen.ownerless, "the box has no owner window");
    check(seen.buttons == 1 && seen.buttonText == "OK", "one button, OK",
          std::to_string(seen.buttons) + " \"" + seen.buttonText + "\"");

    // The hook takes the box's place.
    platform::setMessageBoxHook(&hook);
    platform::showMessageBox("Error", "hooked");
    platform::setMessageBoxHook(nullptr);
    check(gHookCaption == "Error" && gHookText == "hooked", "the hook receives caption and text");

    // The tick count is the system's.
    const uint32_t a = static_cast<uint32_t>(GetTickCount());
    const uint32_t t = platform::tickCount();
    const uint32_t b = static_cast<uint32_t>(GetTickCount());
    check(t - a <= b - a, "tickCount is GetTickCount");

    FreeLibrary(dll);
    return checksSummary();
}
