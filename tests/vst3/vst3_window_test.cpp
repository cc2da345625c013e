// The VST 3 panel in a real Windows window (wine, in a virtual X server), the
// way a VST 3 host on Windows shows it: the bundle's module loaded with
// LoadLibrary through our test host, the view made by createView("editor")
// and attached to the host's HWND, the host's GUI loop dispatching messages
// (a Windows host offers no run loop: the panel's own window timer idles it).
// Checked as a person would see and use it:
// - the panel is a child window of the host's window, of the size getSize
//   answers, and shows exactly the headless picture of the same state (drawn
//   by this program's own copy of the panel code from the module's bitmap
//   resources); a screenshot is written as a .bmp file;
// - values the host sets (setParamNormalized) show on the panel;
// - a real click (SendInput) on a button is one gesture for the host: begin,
//   perform with the new value, end;
// - removed() takes the child window away; a handle that is no window is refused.
//
//   ve_vst3_window_test <VocalEnhancer.vst3 bundle> <screenshot.bmp>
#include "contract/parameters.h"
#include "editor/layout.h"
#include "editor/picture/panel_scene.h"
#include "platform/platform.h"
#include "tests/windows/checks.h"
#include "tests/windows/window_test.h"
#include "vst3_test_host.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vst3;

namespace {

// The host's GUI loop for `milliseconds`.
void runHost(DWORD milliseconds) {
    runHostLoop(milliseconds, 10);
}

} // namespace

int main(int argc, char** argv) {
    if (!startWindowTest(argc, argv, 3, "<VocalEnhancer.vst3> <screenshot.bmp>"))
        return 2;
    const std::string shotPath = argv[2];
    vst3test::Host host(argv[1]);
    if (!check(host.create() && host.start(), "the plug-in is made and started", host.error()))
        return checksSummary();
    gModuleHandle = host.moduleHandle();
    PanelValues values = defaultPanelValues();

    IPlugView* view = host.controller()->createView(kEditorViewName);
    if (!check(view != nullptr, "createView(\"editor\")"))
        return checksSummary();
    check(view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultTrue, "HWND views");
    check(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue,
          "no X11 views on Windows");
    ViewRect size{};
    check(view->getSize(&size) == kResultOk && size.right - size.left == 619 && size.bottom - size.top == 206,
          "the panel is 619 x 206",
          text("%ld x %ld", long(size.right - size.left), long(size.bottom - size.top)));
    view->setFrame(&host.frame);
    check(view->attached(nullptr, kPlatformTypeHWND) != kResultOk, "no parent window is refused");
    check(view->attached(reinterpret_cast<void*>(uintptr_t(0x7ff0)), kPlatformTypeHWND) != kResultOk,
          "a handle that is no window is refused");

    HWND parent = openHostWindow("Vst3HostWindow", "Vocal Enhancer", 619, 206);
    SetForegroundWindow(parent);
    runHost(100);

    check(view->attached(parent, kPlatformTypeHWND) == kResultOk, "attached to the host's window");
    HWND panel = GetWindow(parent, GW_CHILD);
    RECT client{};
    if (panel != nullptr)
        GetClientRect(panel, &client);
    if (!check(panel != nullptr && client.right == 619 && client.bottom == 206,
               "the panel is a child window of the host's, of the panel's size",
               text("%ld x %ld", client.right, client.bottom)))
        return checksSummary();
    SetCursorPos(700, 500);
    runHost(600);
    Picture shot = screenshot(panel, 619, 206);
    check(writeBmp(shotPath, shot), "screenshot written", shotPath);
    check(differingPixels(shot, headlessPicture(values)) == 0,
          "the window shows the headless picture of the default state",
          text("%ld pixels differ", differingPixels(shot, headlessPicture(values))));

    const ControlDescriptor* button = firstRow(kKindButton);
    const ControlDescriptor* knob = firstRow(kKindKnob);
    if (check(button != nullptr && knob != nullptr, "the layout has a button and a knob")) {
        const double buttonValue = values.parameters[button->tag] < 0.5f ? 1.0 : 0.0;
        const double knobValue = values.parameters[knob->tag] < 0.5f ? 0.875 : 0.125;
        host.controller()->setParamNormalized(ParamID(button->tag), buttonValue);
        host.controller()->setParamNormalized(ParamID(knob->tag), knobValue);
        runHost(500);
        values.parameters[button->tag] = float(buttonValue);
        values.parameters[knob->tag] = float(knobValue);
        shot = screenshot(panel, 619, 206);
        check(differingPixels(shot, headlessPicture(values)) == 0,
              "values the host sets show on the panel as in the headless picture",
              text("%ld pixels differ", differingPixels(shot, headlessPicture(values))));
    }

    const ControlDescriptor* clicked = firstRow(kKindButton, 1);
    if (check(clicked != nullptr, "the layout has a second button")) {
        const ParamID id = ParamID(clicked->tag);
        const double before = host.controller()->getParamNormalized(id);
        POINT at{clicked->x + clicked->width / 2, clicked->y + clicked->height / 2};
        ClientToScreen(panel, &at);
        SetCursorPos(at.x, at.y);
        runHost(100);
        host.handler.clearCalls();
        HANDLE hand = CreateThread(nullptr, 0, clickHand, nullptr, 0, nullptr);
        runHost(600);
        WaitForSingleObject(hand, 5000);
        CloseHandle(hand);
        SetCursorPos(700, 500);
        runHost(400);
        const double after = host.controller()->getParamNormalized(id);
        check(after != before, "the click changes the button's parameter",
              text("tag %ld: %ld -> %ld", clicked->tag, long(before), long(after)));
        const std::vector<vst3test::EditCall> calls = host.handler.calls();
        check(calls.size() == 3 && calls[0].kind == vst3test::EditCall::Begin &&
                  calls[1].kind == vst3test::EditCall::Perform && calls[1].value == after &&
                  calls[2].kind == vst3test::EditCall::End && calls[0].id == id && calls[1].id == id &&
                  calls[2].id == id,
              "the host hears of it as one gesture with the new value",
              text("%ld calls", long(calls.size())));
        values.parameters[clicked->tag] = float(after);
        shot = screenshot(panel, 619, 206);
        check(differingPixels(shot, headlessPicture(values)) == 0, "the click shows on the panel",
              text("%ld pixels differ", differingPixels(shot, headlessPicture(values))));
    }

    check(view->removed() == kResultOk, "removed()");
    runHost(100);
    check(GetWindow(parent, GW_CHILD) == nullptr, "the panel's window is gone");
    view->release();
    DestroyWindow(parent);
    return checksSummary();
}
