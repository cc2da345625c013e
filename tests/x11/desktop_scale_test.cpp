// The desktop's scale for our own windows and hosts that tell the panel
// none: GDK_SCALE first, then the X resources' Xft.dpi, read from a real
// X server's root window.
#include "toolkit/x11/X11Backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

TEST(DesktopScale, GdkScaleThenXftDpi) {
    struct Case {
        const char* gdk;
        const char* resources;
        double scale;
    };
    const Case cases[] = {
        {"2", nullptr, 2.0},
        {"1", "Xft.dpi:\t192\n", 1.0},                        // GDK_SCALE wins
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\n", 2.0}, // a line among others
        {nullptr, "Xft.dpi:\t191.9\n", 1.0},
        {nullptr, "Xft.dpi:\t288", 2.0}, // at most twice; no final newline
        {"", "Xft.dpi:\t96\n", 1.0},
        {"1.5", "Xft.dpi:\t192\n", 2.0}, // not a whole number: the resources decide
        {"3", nullptr, 2.0},
        {"0", nullptr, 1.0},
        {nullptr, "Xft.dpix:\t192\nXXft.dpi:\t192\n", 1.0}, // other names
        {nullptr, nullptr, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11::desktopScaleFrom(c.gdk, c.resources), c.scale)
            << (c.gdk ? c.gdk : "(none)") << " / " << (c.resources ? c.resources : "(none)");
}

TEST(DesktopScale, ReadFromTheRootWindowsResources) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    unsetenv("GDK_SCALE");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom resourceManager = XInternAtom(display, "RESOURCE_MANAGER", False);
    auto setResources = [&](const char* text) {
        XChangeProperty(display, DefaultRootWindow(display), resourceManager, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)));
        XSync(display, False);
    };
    setResources("Xft.dpi:\t192\n");
    EXPECT_EQ(x11::desktopScale(), 2.0);
    setResources("Xft.dpi:\t96\n");
    EXPECT_EQ(x11::desktopScale(), 1.0);
    setenv("GDK_SCALE", "2", 1);
    EXPECT_EQ(x11::desktopScale(), 2.0);
    unsetenv("GDK_SCALE");
    XDeleteProperty(display, DefaultRootWindow(display), resourceManager);
    XCloseDisplay(display);
}
