// The plug-in's panel in a top-level X11 window of its own, as a DAW shows
// an editor: a fixed-size window of the editor's size, the editor opened
// into it, and a GUI loop step that handles the window's events and calls
// the editor's idle. Closing the window (the window manager's close button,
// or its destruction) ends it.
#pragma once

#include "host/plugin_host.h"

#include <string>

// Xlib's types, declared here so that users of this header need not see
// Xlib's macros.
struct _XDisplay;

namespace vehost {

class PanelWindow {
  public:
    // The host's GUI loop calls the editor's idle this often (ms), as DAWs do.
    static constexpr int kIdleMilliseconds = 15;

    PanelWindow() = default;
    ~PanelWindow(); // close()
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // True when an X display can be opened (DISPLAY is set and answers).
    static bool displayAvailable();

    // Opens the window, titled `title`, and the plug-in's editor in it; on
    // failure answers false with a one-line reason.
    bool open(Plugin& plugin, const std::string& title, std::string& error);
    // One step of the GUI loop: the pending window events, then the editor's
    // idle. Answers false once the window has been closed.
    bool pump();
    // Closes the editor and the window.
    void close();
    bool isOpen() const { return display_ != nullptr; }

  private:
    Plugin* plugin_ = nullptr;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long deleteWindow_ = 0; // the WM_DELETE_WINDOW atom
    bool editorOpen_ = false;
    bool destroyed_ = false; // destroyed by someone else
};

} // namespace vehost
