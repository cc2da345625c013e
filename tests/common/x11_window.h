// What the suites that show a panel in a real X11 window (under Xvfb) share:
// the host's window to embed it in, and xdotool runs while the test's own GUI
// loop goes on. Include it after the other headers: Xlib's macros (None,
// Bool, Status) clash with C++ headers.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <X11/Xlib.h>

extern char** environ;

namespace xtest {

// A top-level window of width x height at the screen's top left, mapped (the
// call returns once the server has mapped it) and, when `focus`, given the
// keyboard focus.
inline Window openHostWindow(Display* display, int width, int height, bool focus,
                             unsigned long background = 0x202020) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                              unsigned(height), 0, 0, background);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent e;
    do
        XWindowEvent(display, window, StructureNotifyMask, &e);
    while (e.type != MapNotify);
    if (focus)
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return window;
}

// xdotool arguments that move the pointer to (x, y) of `window`.
inline std::string pointerAt(Window window, int x, int y) {
    return "mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y);
}

// Runs `program arguments` through /bin/sh (spawned, which is safe in a
// process with threads) and waits for its end, calling `between` meanwhile
// (the test's GUI loop: a host's idle, its timers, its event queue) with a
// short sleep after each call. Answers "" when the program ran and exited
// with 0, otherwise what went wrong; a program still running after 20 s is
// killed.
inline std::string runXdotool(const std::string& arguments, const std::function<void()>& between,
                              const std::string& program = "xdotool") {
    const std::string command = program + " " + arguments;
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return "cannot start: " + command;
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (between)
            between();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "hung: " + command;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed: " + command;
    return "";
}

} // namespace xtest
