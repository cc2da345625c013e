// The VST 3 panel on Windows at the DPI of its window, for a host that does
// not call setContentScaleFactor: run in a wine prefix whose LogPixels is the
// DPI given, by a per-monitor DPI aware host. Checked:
// - getSize before attached answers the size at the system's DPI, and the
//   attached panel's window has it and shows the headless picture at that
//   scale;
// - WM_DPICHANGED (sent to the panel's window as Windows does when it moves
//   to a monitor of another DPI) rebuilds the panel at the new scale and
//   asks the frame for the new size (resizeView), for each DPI of a table;
// - a host that sets the scale keeps it: before attached (the panel opens
//   at the host's scale) and after (a DPI change leaves it alone).
//
//   ve_vst3_dpi_test <VocalEnhancer.vst3 bundle> <dpi>
#include "editor/panel_scale.h"
#include "platform/platform.h"
#include "tests/windows/checks.h"
#include "tests/windows/dpi_window.h"
#include "vst3_test_host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vst3;

namespace {

bool sizeIs(IPlugView* view, PanelSize expected) {
    ViewRect size{};
    return view->getSize(&size) == kResultOk && size.right - size.left == expected.width &&
           size.bottom - size.top == expected.height;
}

IPlugViewContentScaleSupport* scaleSupport(IPlugView* view) {
    void* p = nullptr;
    return view->queryInterface(kIPlugViewContentScaleSupportIid.bytes, &p) == kResultOk
               ? static_cast<IPlugViewContentScaleSupport*>(p)
               : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <VocalEnhancer.vst3 bundle> <dpi>\n", argv[0]);
        return 2;
    }
    const unsigned dpi = unsigned(std::atoi(argv[2]));
    becomeDpiAware();
    const double scale = scaleAtDpi(dpi);
    const PanelSize expected = panelSizeAt(scale);

    vst3test::Host host(argv[1]);
    if (!check(host.create() && host.start(), "the plug-in is made and started", host.error()))
        return checksSummary();
    gModuleHandle = host.moduleHandle();
    const PanelValues values = defaultPanelValues();
    IPlugView* view = host.controller()->createView(kEditorViewName);
    if (!check(view != nullptr, "createView(\"editor\")"))
        return checksSummary();
    check(sizeIs(view, expected), "getSize answers the panel's size at the system's DPI",
          text("at %ld DPI", long(dpi)));

    // Room for the panel at 2 (1238 x 412).
    HWND parent = openHostWindow("Vst3DpiHostWindow", "Vocal Enhancer", 1284, 440, 0, 0);
    SetForegroundWindow(parent);
    pump(100);
    view->setFrame(&host.frame);
    check(view->attached(parent, kPlatformTypeHWND) == kResultOk, "attached to the host's window");
    HWND panel = GetWindow(parent, GW_CHILD);
    RECT client = clientOf(panel);
    check(client.right == expected.width && client.bottom == expected.height && host.frame.resizeCalls == 0,
          "the panel's window has that size; the frame is asked for no other",
          text("%ld x %ld, %ld resizeView calls", client.right, client.bottom, host.frame.resizeCalls));
    SetCursorPos(1290, 470); // no hover highlight
    pump(500);
    if (panel != nullptr)
        check(differingPixels(panel, values, scale) == 0,
              "the window shows the headless picture at that scale",
              text("%ld pixels differ", differingPixels(panel, values, scale)));

    PanelSize shown = expected;
    for (const DpiMove& move : kDpiMoves) {
        const int asked = host.frame.resizeCalls;
        tellDpi(GetWindow(parent, GW_CHILD), move.dpi);
        pump(300);
        const PanelSize now = panelSizeAt(move.scale);
        panel = GetWindow(parent, GW_CHILD);
        client = clientOf(panel);
        check(sizeIs(view, now) && client.right == now.width && client.bottom == now.height &&
                  GetWindow(panel, GW_HWNDNEXT) == nullptr,
              "WM_DPICHANGED: the panel is rebuilt at the new DPI's size, one window in the host's",
              text("%ld DPI: window %ld x %ld", long(move.dpi), client.right, client.bottom));
        const bool resized = now.width != shown.width;
        const ViewRect& r = host.frame.lastResize;
        check(resized ? host.frame.resizeCalls == asked + 1 && r.right - r.left == now.width &&
                            r.bottom - r.top == now.height
                      : host.frame.resizeCalls == asked,
              "WM_DPICHANGED: the frame is asked for the new size once, only when it changes",
              text("%ld DPI: %ld resizeView calls", long(move.dpi), long(host.frame.resizeCalls - asked)));
        if (move.scale == 2.0 && panel != nullptr)
            check(differingPixels(panel, values, 2.0) == 0,
                  "WM_DPICHANGED: the rebuilt panel shows the 2x picture",
                  text("%ld pixels differ", differingPixels(panel, values, 2.0)));
        shown = now;
    }

    IPlugViewContentScaleSupport* scaling = scaleSupport(view);
    if (check(scaling != nullptr, "the view has IPlugViewContentScaleSupport")) {
        check(scaling->setContentScaleFactor(1.5f) == kResultOk, "setContentScaleFactor(1.5)");
        const int asked = host.frame.resizeCalls;
        tellDpi(GetWindow(parent, GW_CHILD), 192);
        pump(200);
        check(sizeIs(view, panelSizeAt(1.5)) && clientOf(GetWindow(parent, GW_CHILD)).right == 929 &&
                  host.frame.resizeCalls == asked,
              "after setContentScaleFactor a DPI change leaves the panel at the host's scale");
        scaling->release();
    }
    check(view->removed() == kResultOk, "removed()");
    pump(50);
    check(GetWindow(parent, GW_CHILD) == nullptr, "removed() takes the panel away");
    view->release();

    // A new view whose host tells its scale before attaching it.
    view = host.controller()->createView(kEditorViewName);
    scaling = view != nullptr ? scaleSupport(view) : nullptr;
    if (check(scaling != nullptr, "a second view")) {
        check(sizeIs(view, expected), "the new view starts at the system's DPI again");
        const PanelSize hostSize = panelSizeAt(scale == 1.0 ? 2.0 : 1.0);
        scaling->setContentScaleFactor(scale == 1.0 ? 2.0f : 1.0f);
        view->setFrame(&host.frame);
        const int asked = host.frame.resizeCalls;
        check(view->attached(parent, kPlatformTypeHWND) == kResultOk, "attached");
        client = clientOf(GetWindow(parent, GW_CHILD));
        check(client.right == hostSize.width && client.bottom == hostSize.height &&
                  host.frame.resizeCalls == asked,
              "a scale set before attached opens the panel at it, whatever the DPI",
              text("%ld x %ld", client.right, client.bottom));
        view->removed();
        scaling->release();
        view->release();
    }
    pump(50);
    DestroyWindow(parent);
    gModuleHandle = nullptr;
    return checksSummary();
}
