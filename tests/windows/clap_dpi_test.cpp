// The CLAP panel on Windows at the DPI of its window, for a host that tells
// it no scale (no gui.set_scale): run in a wine prefix whose LogPixels is
// the DPI given. The host is per-monitor DPI aware, as a host that wants
// sharp plug-in windows is. Checked:
// - get_size after gui.create answers the size at the system's DPI, and the
//   panel opened in the host's window has that size and shows the headless
//   picture at that scale;
// - WM_DPICHANGED (sent to the panel's window as Windows sends it when the
//   window moves to a monitor of another DPI) rebuilds the panel at the new
//   scale and asks the host for the new size, for each DPI of a table;
// - once the host has set a scale, a DPI change leaves the panel alone.
//
//   ve_clap_dpi_test <VocalEnhancer.clap> <dpi>
#include "editor/panel_scale.h"
#include "platform/platform.h"
#include "tests/windows/checks.h"
#include "tests/windows/clap_host.h"
#include "tests/windows/dpi_window.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <VocalEnhancer.clap> <dpi>\n", argv[0]);
        return 2;
    }
    const unsigned dpi = unsigned(std::atoi(argv[2]));
    becomeDpiAware();
    {
        HDC screen = GetDC(nullptr);
        std::printf("the screen's LOGPIXELSX: %d\n", GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    const double scale = scaleAtDpi(dpi);
    const PanelSize expected = panelSizeAt(scale);

    wclap::Host host(argv[1]);
    if (!check(host.create() != nullptr && host.activate(), "the plug-in is made and activated",
               host.error()))
        return checksSummary();
    gModuleHandle = host.moduleHandle();
    const PanelValues values = defaultPanelValues();
    const auto* gui = host.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    if (!check(gui != nullptr && gui->create(host.plugin(), CLAP_WINDOW_API_WIN32, false), "gui.create"))
        return checksSummary();
    uint32_t width = 0, height = 0;
    check(gui->get_size(host.plugin(), &width, &height) && width == uint32_t(expected.width) &&
              height == uint32_t(expected.height),
          "get_size answers the panel's size at the system's DPI",
          text("%ld x %ld at %ld DPI", long(width), long(height), long(dpi)));

    // Room for the panel at 2 (1238 x 412).
    HWND parent = openHostWindow("ClapDpiHostWindow", "Vocal Enhancer", 1284, 440, 0, 0);
    SetForegroundWindow(parent);
    pump(100);
    clap_window window{CLAP_WINDOW_API_WIN32, {parent}};
    check(gui->set_parent(host.plugin(), &window) && gui->show(host.plugin()), "gui.set_parent and gui.show");
    HWND panel = GetWindow(parent, GW_CHILD);
    RECT client = clientOf(panel);
    check(client.right == expected.width && client.bottom == expected.height,
          "the panel's window has that size", text("%ld x %ld", client.right, client.bottom));
    check(host.resizeRequests.empty(), "the host is asked for no other size than it was told",
          text("%ld requests", long(host.resizeRequests.size())));
    SetCursorPos(1290, 470); // no hover highlight
    pump(500);
    if (panel != nullptr)
        check(differingPixels(panel, values, scale) == 0,
              "the window shows the headless picture at that scale",
              text("%ld pixels differ", differingPixels(panel, values, scale)));

    // The window moves between monitors: Windows tells it the new DPI.
    for (const DpiMove& move : kDpiMoves) {
        const size_t asked = host.resizeRequests.size();
        const uint32_t beforeWidth = width;
        panel = GetWindow(parent, GW_CHILD);
        tellDpi(panel, move.dpi);
        pump(300);
        const PanelSize now = panelSizeAt(move.scale);
        gui->get_size(host.plugin(), &width, &height);
        panel = GetWindow(parent, GW_CHILD);
        client = clientOf(panel);
        const bool resized = now.width != int32_t(beforeWidth);
        const bool askedOnce = resized ? host.resizeRequests.size() == asked + 1 &&
                                             host.resizeRequests.back().width == uint32_t(now.width) &&
                                             host.resizeRequests.back().height == uint32_t(now.height)
                                       : host.resizeRequests.size() == asked;
        check(
            width == uint32_t(now.width) && height == uint32_t(now.height) && client.right == now.width &&
                client.bottom == now.height && GetWindow(panel, GW_HWNDNEXT) == nullptr,
            "WM_DPICHANGED: the panel is rebuilt at the new DPI's size, one window in the host's",
            text("%ld DPI: %ld x %ld, window %ld", long(move.dpi), long(width), long(height), client.right));
        check(askedOnce, "WM_DPICHANGED: the host is asked for the new size once, only when it changes",
              text("%ld DPI: %ld requests", long(move.dpi), long(host.resizeRequests.size() - asked)));
        if (move.scale == 2.0 && panel != nullptr)
            check(differingPixels(panel, values, 2.0) == 0,
                  "WM_DPICHANGED: the rebuilt panel shows the 2x picture",
                  text("%ld pixels differ", differingPixels(panel, values, 2.0)));
    }

    // A host that sets the scale keeps it.
    check(gui->set_scale(host.plugin(), 1.0), "gui.set_scale(1)");
    const size_t asked = host.resizeRequests.size();
    panel = GetWindow(parent, GW_CHILD);
    tellDpi(panel, 192);
    pump(200);
    gui->get_size(host.plugin(), &width, &height);
    check(width == 619 && height == 206 && host.resizeRequests.size() == asked &&
              clientOf(GetWindow(parent, GW_CHILD)).right == 619,
          "after gui.set_scale a DPI change leaves the panel at the host's scale",
          text("%ld x %ld", long(width), long(height)));

    gui->destroy(host.plugin());
    pump(50);
    check(GetWindow(parent, GW_CHILD) == nullptr, "gui.destroy takes the panel away");
    host.destroyPlugin();
    DestroyWindow(parent);
    gModuleHandle = nullptr;
    return checksSummary();
}
