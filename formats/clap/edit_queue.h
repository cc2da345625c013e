// Edits made on the panel, on their way to the host: gesture starts and ends
// and the values set in between. The panel pushes them on the GUI thread; the
// plug-in's process or flush, one at a time on whichever thread the host
// calls them, takes them out and reports them to the host as events.
//
// A fixed ring of kEditQueueCapacity entries with one writer and one reader:
// no allocation and no lock on either side. When the ring is full a new edit
// is dropped (its value has already reached the effect; only the host's
// record of it is lost).
#pragma once

#include <atomic>
#include <cstdint>

struct PanelEdit {
    enum Kind : int32_t { Begin, Value, End };
    Kind kind;
    int32_t index;
    float value; // normalized; Value only
};

constexpr uint32_t kEditQueueCapacity = 1024; // a power of two

class EditQueue {
  public:
    // Writer side. False when the ring is full (the edit is dropped).
    bool push(const PanelEdit& edit) {
        const uint32_t tail = writePosition.load(std::memory_order_relaxed);
        if (tail - readPosition.load(std::memory_order_acquire) == kEditQueueCapacity)
            return false;
        ring[tail % kEditQueueCapacity] = edit;
        writePosition.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Reader side. False when nothing is waiting.
    bool pop(PanelEdit& edit) {
        const uint32_t head = readPosition.load(std::memory_order_relaxed);
        if (head == writePosition.load(std::memory_order_acquire))
            return false;
        edit = ring[head % kEditQueueCapacity];
        readPosition.store(head + 1, std::memory_order_release);
        return true;
    }
    // The oldest waiting edit without taking it out; reader side.
    bool peek(PanelEdit& edit) const {
        const uint32_t head = readPosition.load(std::memory_order_relaxed);
        if (head == writePosition.load(std::memory_order_acquire))
            return false;
        edit = ring[head % kEditQueueCapacity];
        return true;
    }

  private:
    PanelEdit ring[kEditQueueCapacity] = {};
    std::atomic<uint32_t> writePosition{0}; // counts pushes, wraps
    std::atomic<uint32_t> readPosition{0};  // counts pops, wraps
};
