// The CLAP plug-in's panel in a real Windows window (wine, in a virtual X
// server), the way a CLAP host on Windows shows it: the module loaded with
// LoadLibrary, the gui extension asked for CLAP_WINDOW_API_WIN32, the
// panel given the host's HWND with set_parent, and the host's GUI loop
// dispatching messages and firing the timers the plug-in registered.
// Checked as a person would see and use it:
// - the panel is a child window of the host's window, of the size get_size
//   answers, and shows exactly the headless picture of the same state (drawn
//   by this program's own copy of the panel code from the module's bitmap
//   resources); a screenshot is written as a .bmp file;
// - values the host sets (params.flush) show on the panel;
// - a real click (SendInput) on a button changes its parameter, and the
//   host hears of it as a gesture with the value at its next flush;
// - audio moves the meters on the screen;
// - set_parent with another window moves the panel there; closed and
//   opened again it shows the current state;
// - hide and show hide and show the panel; destroy takes it away and drops
//   the timer.
// With --no-host-timers the host offers no timer-support: the panel must
// look and work the same, driven by the timer of its own window.
//
//   ve_clap_window_test <VocalEnhancer.clap> <screenshot.bmp> [--no-host-timers]
#include "contract/parameters.h"
#include "editor/layout.h"
#include "editor/picture/panel_scene.h"
#include "platform/platform.h"
#include "tests/windows/checks.h"
#include "tests/windows/clap_host.h"
#include "tests/windows/window_test.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the plug-in sent at the host's flushes.
struct Sent {
    int gestureBegins = 0;
    int gestureEnds = 0;
    int values = 0;
    clap_id lastId = CLAP_INVALID_ID;
    double lastValue = -1.0;
};

// The host's GUI loop for a while: messages, due timers, and a flush
// whenever the plug-in asked for one.
void runHost(wclap::Host& host, DWORD milliseconds, Sent* sent = nullptr) {
    int flushesAsked = host.requestFlushCalls;
    wclap::Events out;
    runHostLoop(milliseconds, 10, [&] {
        host.fireDueTimers(GetTickCount());
        if (host.requestFlushCalls != flushesAsked) {
            flushesAsked = host.requestFlushCalls;
            host.flush(nullptr, &out);
            for (size_t i = 0; sent != nullptr && i < out.size(); ++i) {
                const clap_event_header* e = out.at(i);
                if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                    ++sent->gestureBegins;
                else if (e->type == CLAP_EVENT_PARAM_GESTURE_END)
                    ++sent->gestureEnds;
                else if (e->type == CLAP_EVENT_PARAM_VALUE) {
                    const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
                    ++sent->values;
                    sent->lastId = v->param_id;
                    sent->lastValue = v->value;
                }
            }
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    if (!startWindowTest(argc, argv, 3, "<VocalEnhancer.clap> <screenshot.bmp> [--no-host-timers]"))
        return 2;
    const bool hostTimers = !optionGiven(argc, argv, 3, "--no-host-timers");
    const std::string shotPath = argv[2];
    wclap::Host host(argv[1], hostTimers);
    if (!check(host.create() != nullptr && host.activate(), "the plug-in is made and activated",
               host.error()))
        return checksSummary();
    // The panel code of this program reads its bitmaps from the module's resources.
    gModuleHandle = host.moduleHandle();
    PanelValues values = defaultPanelValues();
    const Picture expected = headlessPicture(values);

    const auto* gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    if (!check(gui != nullptr && gui->is_api_supported(host.plugin(), CLAP_WINDOW_API_WIN32, false),
               "the panel embeds into Win32 windows"))
        return checksSummary();
    if (!check(gui->create(host.plugin(), CLAP_WINDOW_API_WIN32, false), "gui.create"))
        return checksSummary();
    uint32_t width = 0, height = 0;
    check(gui->get_size(host.plugin(), &width, &height) && width == 619 && height == 206,
          "the panel is 619 x 206", text("%ld x %ld", long(width), long(height)));
    if (hostTimers)
        check(host.timers.size() == 1 && host.timers[0].live && host.timers[0].period > 0 &&
                  host.timers[0].period <= 50,
              "the panel's idle comes from one host timer", text("%ld timers", long(host.timers.size())));
    clap_window window{CLAP_WINDOW_API_WIN32, {nullptr}};
    check(!gui->set_parent(host.plugin(), &window), "no parent window is refused");
    window.win32 = reinterpret_cast<void*>(uintptr_t(0x7ff0));
    check(!gui->set_parent(host.plugin(), &window), "a handle that is no window is refused");

    HWND parent = openHostWindow("ClapHostWindow", "Vocal Enhancer", int(width), int(height));
    SetForegroundWindow(parent);
    runHost(host, 100);

    window.win32 = parent;
    check(gui->set_parent(host.plugin(), &window), "gui.set_parent with the host's window");
    check(gui->show(host.plugin()), "gui.show");
    HWND panel = GetWindow(parent, GW_CHILD);
    RECT client{};
    if (panel != nullptr)
        GetClientRect(panel, &client);
    if (!check(panel != nullptr && client.right == LONG(width) && client.bottom == LONG(height),
               "the panel is a child window of the host's, of the panel's size",
               text("%ld x %ld", client.right, client.bottom)))
        return checksSummary();
    // The pointer rests outside the panel: no hover highlight.
    SetCursorPos(700, 500);
    runHost(host, 600);
    Picture shot = screenshot(panel, int(width), int(height));
    check(writeBmp(shotPath, shot), "screenshot written", shotPath);
    check(differingPixels(shot, expected) == 0, "the window shows the headless picture of the default state",
          text("%ld pixels differ", differingPixels(shot, expected)));

    // Values from the host: a button and a knob.
    const ControlDescriptor* button = firstRow(kKindButton);
    const ControlDescriptor* knob = firstRow(kKindKnob);
    if (check(button != nullptr && knob != nullptr, "the layout has a button and a knob")) {
        const double buttonValue = values.parameters[button->tag] < 0.5f ? 1.0 : 0.0;
        const double knobValue = values.parameters[knob->tag] < 0.5f ? 0.875 : 0.125;
        wclap::Events in;
        in.addParamValue(0, clap_id(button->tag), buttonValue);
        in.addParamValue(0, clap_id(knob->tag), knobValue);
        host.flush(&in, nullptr);
        runHost(host, 500);
        values.parameters[button->tag] = float(buttonValue);
        values.parameters[knob->tag] = float(knobValue);
        shot = screenshot(panel, int(width), int(height));
        check(differingPixels(shot, headlessPicture(values)) == 0,
              "values the host sets show on the panel as in the headless picture",
              text("%ld pixels differ", differingPixels(shot, headlessPicture(values))));
    }

    // A click on another button: its value changes, and the host hears of it.
    const ControlDescriptor* clicked = firstRow(kKindButton, 1);
    if (check(clicked != nullptr, "the layout has a second button")) {
        const double before = host.value(clap_id(clicked->tag));
        POINT at{clicked->x + clicked->width / 2, clicked->y + clicked->height / 2};
        ClientToScreen(panel, &at);
        SetCursorPos(at.x, at.y);
        runHost(host, 100);
        // The press runs the control's drag loop inside this thread's
        // message dispatch: the hand lets go from another thread.
        Sent sent;
        HANDLE hand = CreateThread(nullptr, 0, clickHand, nullptr, 0, nullptr);
        runHost(host, 600, &sent);
        WaitForSingleObject(hand, 5000);
        CloseHandle(hand);
        SetCursorPos(700, 500);
        runHost(host, 400, &sent);
        const double after = host.value(clap_id(clicked->tag));
        check(after != before, "the click changes the button's parameter",
              text("tag %ld: %ld -> %ld", clicked->tag, long(before), long(after)));
        check(sent.gestureBegins == 1 && sent.gestureEnds == 1 && sent.values == 1 &&
                  sent.lastId == clap_id(clicked->tag) && sent.lastValue == after,
              "the host hears of it as one gesture with the new value",
              text("%ld begins, %ld values, %ld ends", sent.gestureBegins, sent.values, sent.gestureEnds));
        values.parameters[clicked->tag] = float(after);
        shot = screenshot(panel, int(width), int(height));
        check(differingPixels(shot, headlessPicture(values)) == 0,
              "the window shows the headless picture of the new state",
              text("%ld pixels differ", differingPixels(shot, headlessPicture(values))));
    }

    // A host moving the panel into another window (docking it, say), then
    // closing the panel and opening it again: it shows the current values.
    {
        HWND other = openHostWindow("ClapHostWindow", "Vocal Enhancer 2", int(width), int(height), 60, 300);
        window.win32 = other;
        check(gui->set_parent(host.plugin(), &window) && GetWindow(parent, GW_CHILD) == nullptr &&
                  GetWindow(other, GW_CHILD) != nullptr,
              "gui.set_parent with another window moves the panel there");
        runHost(host, 400);
        HWND moved = GetWindow(other, GW_CHILD);
        if (moved != nullptr) {
            shot = screenshot(moved, int(width), int(height));
            check(differingPixels(shot, headlessPicture(values)) == 0,
                  "the moved panel shows the current state",
                  text("%ld pixels differ", differingPixels(shot, headlessPicture(values))));
        }
        gui->destroy(host.plugin());
        check(GetWindow(other, GW_CHILD) == nullptr, "gui.destroy takes the moved panel away");
        DestroyWindow(other);

        window.win32 = parent;
        check(gui->create(host.plugin(), CLAP_WINDOW_API_WIN32, false) &&
                  gui->set_parent(host.plugin(), &window) && gui->show(host.plugin()),
              "the panel opens again");
        if (hostTimers)
            check(host.timers.size() == 2 && !host.timers[0].live && host.timers[1].live,
                  "the reopened panel has one live host timer");
        panel = GetWindow(parent, GW_CHILD);
        if (!check(panel != nullptr, "the reopened panel is a child window of the host's"))
            return checksSummary();
        runHost(host, 400);
        shot = screenshot(panel, int(width), int(height));
        check(differingPixels(shot, headlessPicture(values)) == 0,
              "the reopened panel shows the current state",
              text("%ld pixels differ", differingPixels(shot, headlessPicture(values))));
    }

    // Loud audio: the meter values reach the panel after 15000 samples.
    {
        std::vector<float> inL(512), inR(512), outL(512), outR(512);
        for (int n = 0; n < 512; ++n)
            inL[size_t(n)] = inR[size_t(n)] = (n % 64 < 32 ? 0.9f : -0.9f);
        const Picture quiet = screenshot(panel, int(width), int(height));
        for (int block = 0; block < 60; ++block) {
            const float* in[2] = {inL.data(), inR.data()};
            float* out[2] = {outL.data(), outR.data()};
            host.process(in, out, 512);
            if (block % 4 == 0)
                runHost(host, 20);
        }
        runHost(host, 300);
        const Picture loud = screenshot(panel, int(width), int(height));
        const int moved = metersMoved(quiet, loud);
        check(moved > 0, "audio moves the meters on the screen", text("%ld meters moved", moved));
        writeBmp(shotPath.substr(0, shotPath.size() - 4) + "_meters.bmp", loud);
    }

    check(gui->hide(host.plugin()) && !IsWindowVisible(panel), "gui.hide hides the panel");
    check(gui->show(host.plugin()) && IsWindowVisible(panel), "gui.show shows it again");
    gui->destroy(host.plugin());
    runHost(host, 50);
    check(!IsWindow(panel), "gui.destroy takes the panel's window away");
    if (hostTimers)
        check(host.unregisteredTimers == 2 && !host.timers.back().live, "gui.destroy drops the host timer");
    host.destroyPlugin();
    DestroyWindow(parent);
    gModuleHandle = nullptr;
    return checksSummary();
}
