// The X11 backend's fallback for hosts that never idle the editor: a thread
// of its own that calls the editor's selfIdle() in a loop. Between calls it
// sleeps in poll(): on a pipe that stop() writes to, and, while the fallback
// drives the panel, on the display connection too, so that a press or an
// expose gets a pass at once. All Xlib calls on the connection happen inside
// selfIdle(), which runs a pass only while no host idle call does (the passes
// take turns), so the connection is never used by two threads at once. While
// the host idles the editor the thread does not watch the connection (the
// host's idle reads its events) and only wakes to ask again.
#pragma once

#include "toolkit/backend.h"

#include <memory>
#include <thread>

namespace x11 {

struct SelfIdleShared;

class SelfIdleThread {
  public:
    SelfIdleThread() = default;
    ~SelfIdleThread() { stop(); }
    SelfIdleThread(const SelfIdleThread&) = delete;
    SelfIdleThread& operator=(const SelfIdleThread&) = delete;

    // Starts the thread for `client`, watching the display connection
    // `displayFd` for input while the fallback drives. False when it could
    // not start (no pipe, no thread): then there is no fallback.
    bool start(SelfIdleClient& client, int displayFd);
    // Ends it: the thread leaves its loop once a pass under way returns and
    // is joined, or, when this is called from inside its own pass (the host
    // closed the panel in a callback), kept to be joined once it has ended.
    void stop();
    bool running() const { return shared != nullptr; }

  private:
    std::shared_ptr<SelfIdleShared> shared; // while the fallback runs
    std::thread thread;
};

} // namespace x11
