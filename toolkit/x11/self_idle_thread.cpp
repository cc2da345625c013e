#include "toolkit/x11/self_idle_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace x11 {

// What the thread shares with the backend. It outlives the backend when the
// host closes the panel from inside a pass of the thread (a host callback):
// the backend is destroyed on the thread itself then, the thread is kept
// for joining later, and it leaves its loop as soon as the pass returns.
struct SelfIdleShared {
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false}; // the thread has left its loop
    int wake[2] = {-1, -1};
    int displayFd = -1;

    ~SelfIdleShared() {
        for (int fd : wake)
            if (fd >= 0)
                ::close(fd);
    }
    // Not inherited by programs the host starts; never blocking.
    bool openPipe() { return pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0; }
    void requestStop() {
        stop.store(true);
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wake[1], &byte, 1);
    }
};

namespace {

void runSelfIdle(const std::shared_ptr<SelfIdleShared>& shared, SelfIdleClient& client) {
    while (!shared->stop.load()) {
        const SelfIdleClient::Next next = client.selfIdle();
        if (shared->stop.load())
            break;
        pollfd waits[2] = {{shared->wake[0], POLLIN, 0}, {shared->displayFd, POLLIN, 0}};
        poll(waits, next.driving ? 2 : 1, static_cast<int>(next.wait));
        char drained[16];
        while (read(shared->wake[0], drained, sizeof drained) > 0) {
        }
    }
}

// A thread whose backend was destroyed from inside one of its passes cannot
// join itself. Rather than detached, it is kept here until it has ended and
// then joined: by the next fallback that starts, or at the latest when the
// library is unloaded, so that no thread of ours still runs the library's
// code after the host has unloaded it.
class EndingThreads {
  public:
    ~EndingThreads() {
        std::lock_guard<std::mutex> lock(mutex);
        for (Entry& e : entries) {
            if (e.thread.get_id() == std::this_thread::get_id())
                e.thread.detach(); // the process ends from inside a pass
            else
                e.thread.join();
        }
    }

    void keep(std::thread thread, std::shared_ptr<SelfIdleShared> shared) {
        joinEnded();
        std::lock_guard<std::mutex> lock(mutex);
        try {
            entries.reserve(entries.size() + 1);
        } catch (...) {
            thread.detach(); // no room: it ends on its own
            return;
        }
        entries.push_back({std::move(thread), std::move(shared)});
    }

    // Joins those that have left their loop; they are past their last use
    // of anything but their own stack.
    void joinEnded() {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto e = entries.begin(); e != entries.end();) {
            if (e->shared->ended.load() && e->thread.get_id() != std::this_thread::get_id()) {
                e->thread.join();
                e = entries.erase(e);
            } else {
                ++e;
            }
        }
    }

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<SelfIdleShared> shared;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
};

EndingThreads& endingThreads() {
    static EndingThreads threads;
    return threads;
}

} // namespace

bool SelfIdleThread::start(SelfIdleClient& client, int displayFd) {
    stop();
    auto started = std::make_shared<SelfIdleShared>();
    if (!started->openPipe())
        return false;
    started->displayFd = displayFd;
    endingThreads().joinEnded();
    try {
        thread = std::thread([started, &client] {
            runSelfIdle(started, client);
            started->ended.store(true);
        });
    } catch (...) {
        return false;
    }
    shared = std::move(started);
    return true;
}

void SelfIdleThread::stop() {
    if (!shared)
        return;
    shared->requestStop();
    if (thread.get_id() == std::this_thread::get_id())
        endingThreads().keep(std::move(thread), shared); // from inside its own pass
    else if (thread.joinable())
        thread.join();
    shared.reset();
}

} // namespace x11
