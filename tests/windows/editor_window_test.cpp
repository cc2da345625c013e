// The plug-in's editor in a real Windows window (wine, in a virtual X
// server), opened the way a Windows host opens it: the DLL is loaded with
// LoadLibrary, the effect made through "main", and effEditOpen gets the
// host's HWND. Checked as a person would see and use it:
// - the panel is a child window of the host's window, of the editor's size,
//   and shows exactly the headless picture of the same state (the test
//   draws that picture with its own copy of the panel code, from the DLL's
//   bitmap resources); a screenshot is written as a .bmp file;
// - a real click (SendInput) on a button changes its parameter, the host
//   hears of it (audioMasterAutomate), and the screen shows the new state;
// - audio through processReplacing moves the meters on the screen;
// - effEditClose takes the window away.
// With --no-idle the host never calls effEditIdle (OBS Studio's VST 2
// filter and the like): the panel must look and work the same, driven by
// the timer of its own window.
//
//   ve_editor_window_test <VocalEnhancer.dll> <screenshot.bmp> [--no-idle]
#include "contract/parameters.h"
#include "editor/layout.h"
#include "editor/picture/panel_scene.h"
#include "platform/platform.h"
#include "tests/windows/checks.h"
#include "tests/windows/window_test.h"
#include "vst/aeffect.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------ the host

int gAutomateCalls = 0;
VstInt32 gAutomateIndex = -1;
float gAutomateValue = -1.0f;

VstIntPtr VST_CALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterAutomate:
        ++gAutomateCalls;
        gAutomateIndex = index;
        gAutomateValue = opt;
        return 0;
    default:
        return 0;
    }
}

// Whether the host calls effEditIdle at all.
bool gHostIdles = true;

// The host's GUI loop for a while: messages, and effEditIdle every 20 ms.
void runHost(AEffect* effect, DWORD milliseconds) {
    runHostLoop(milliseconds, 20, [effect] {
        if (gHostIdles)
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    });
}

} // namespace

int main(int argc, char** argv) {
    if (!startWindowTest(argc, argv, 3, "<plugin.dll> <screenshot.bmp> [--no-idle]"))
        return 2;
    gHostIdles = !optionGiven(argc, argv, 3, "--no-idle");
    const std::string shotPath = argv[2];
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!check(dll != nullptr, "the DLL loads", text("error %ld", long(GetLastError()))))
        return 1;
    auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(dll, "main")));
    if (!check(entry != nullptr, "\"main\" is exported"))
        return 1;
    // The panel code of this program reads its bitmaps from the DLL's resources.
    gModuleHandle = dll;
    const Picture expected = headlessPicture(defaultPanelValues());

    AEffect* effect = entry(&hostCallback);
    if (!check(effect != nullptr && (effect->flags & effFlagsHasEditor) != 0,
               "the effect comes with its editor"))
        return 1;
    ERect* rect = nullptr;
    effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
    if (!check(rect != nullptr, "effEditGetRect gives the editor's rectangle"))
        return 1;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    check(width == 619 && height == 206, "the editor is 619 x 206", text("%ld x %ld", width, height));

    HWND host = openHostWindow("HostWindow", "Vocal Enhancer", width, height);
    SetForegroundWindow(host);
    runHost(effect, 100);

    check(effect->dispatcher(effect, effEditOpen, 0, 0, host, 0.0f) != 0, "effEditOpen succeeds");
    HWND panel = GetWindow(host, GW_CHILD);
    RECT client{};
    if (panel != nullptr)
        GetClientRect(panel, &client);
    if (!check(panel != nullptr && client.right == width && client.bottom == height,
               "the panel is a child window of the host's, of the editor's size",
               text("%ld x %ld", client.right, client.bottom)))
        return 1;
    // The pointer rests outside the panel: no hover highlight.
    SetCursorPos(700, 500);
    runHost(effect, 600);

    Picture shot = screenshot(panel, width, height);
    check(writeBmp(shotPath, shot), "screenshot written", shotPath);
    check(differingPixels(shot, expected) == 0, "the window shows the headless picture of the default state",
          text("%ld pixels differ", differingPixels(shot, expected)));

    // A click on the first button of the layout table.
    const ControlDescriptor* button = nullptr;
    for (const ControlDescriptor& row : kControlTable)
        if (row.kind == kKindButton && row.tag >= 0) {
            button = &row;
            break;
        }
    if (check(button != nullptr, "the layout has a button")) {
        const float before = effect->getParameter(effect, button->tag);
        POINT at{button->x + button->width / 2, button->y + button->height / 2};
        ClientToScreen(panel, &at);
        SetCursorPos(at.x, at.y);
        runHost(effect, 100);
        // The press runs the control's drag loop inside the message
        // dispatch of this thread: the hand lets go from another thread.
        HANDLE hand = CreateThread(nullptr, 0, clickHand, nullptr, 0, nullptr);
        runHost(effect, 600);
        WaitForSingleObject(hand, 5000);
        CloseHandle(hand);
        SetCursorPos(700, 500);
        runHost(effect, 400);
        const float after = effect->getParameter(effect, button->tag);
        check(after != before, "the click changes the button's parameter",
              text("tag %ld: %ld -> %ld (x1000)", button->tag, long(before * 1000), long(after * 1000)));
        check(gAutomateCalls > 0 && gAutomateIndex == button->tag && gAutomateValue == after,
              "the host hears of the change",
              text("%ld calls, last index %ld", gAutomateCalls, gAutomateIndex));
        PanelValues changed = defaultPanelValues();
        changed.parameters[button->tag] = after;
        const Picture expectedAfter = headlessPicture(changed);
        shot = screenshot(panel, width, height);
        RECT area = areaOf(*button);
        check(differingPixels(shot, expected, &area) > 0, "the button looks different after the click");
        check(differingPixels(shot, expectedAfter) == 0,
              "the window shows the headless picture of the new state",
              text("%ld pixels differ", differingPixels(shot, expectedAfter)));
        effect->setParameter(effect, button->tag, before);
        runHost(effect, 200);
    }

    // Loud audio: the meter values reach the panel after the host's output
    // latency (15000 samples when the host answers 0), through idle.
    {
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        std::vector<float> inL(512), inR(512), outL(512), outR(512);
        for (int n = 0; n < 512; ++n)
            inL[size_t(n)] = inR[size_t(n)] = (n % 64 < 32 ? 0.9f : -0.9f);
        const Picture quiet = screenshot(panel, width, height);
        for (int block = 0; block < 60; ++block) {
            float* in[2] = {inL.data(), inR.data()};
            float* out[2] = {outL.data(), outR.data()};
            effect->processReplacing(effect, in, out, 512);
            if (block % 4 == 0)
                runHost(effect, 20);
        }
        runHost(effect, 300);
        const Picture loud = screenshot(panel, width, height);
        const int moved = metersMoved(quiet, loud);
        check(moved > 0, "audio moves the meters on the screen", text("%ld meters moved", moved));
        writeBmp(shotPath.substr(0, shotPath.size() - 4) + "_meters.bmp", loud);
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    }

    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    runHost(effect, 50);
    check(!IsWindow(panel), "effEditClose takes the panel's window away");
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    DestroyWindow(host);
    gModuleHandle = nullptr;
    FreeLibrary(dll);

    return checksSummary();
}
