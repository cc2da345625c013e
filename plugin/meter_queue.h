// The meter queue: each block's MeterSnapshot waits here until the host's
// output latency has passed, so that the panel's meters follow what is heard.
//
// A first-in, first-out, doubly linked list whose head is a sentinel node.
// Entries come from a pool that the queue owns: one block of entries made
// with the queue, and one further block, up to the pool's limit, the first
// time more entries are waiting than the first block holds. Taking and
// returning entries never allocates.
//
// Due times are absolute: the queue counts the samples processed so far
// (position(), advanced once per block) and each entry holds the position
// from which it is due, so a block costs the same however many entries wait.
//
// The bound: a delay is at most kMaxMeterDelay samples (a longer reported
// latency is taken as that: no real output path is longer), and the pool
// holds at most kMeterQueueCapacityLimit entries, which is what that delay
// needs at blocks of 32 frames. With blocks of at least 32 frames every
// snapshot is delivered as the latency says; only with smaller blocks and a
// long delay can the pool run out, and a block whose entry cannot be had
// loses its snapshot, as when no memory can be had.
#pragma once

#include "engine/engine.h"

#include <cstdint>

struct MeterQueueNode {
    MeterQueueNode* next = nullptr;
    MeterQueueNode* prev = nullptr;
    virtual ~MeterQueueNode() = default;
};

struct MeterQueueEntry : MeterQueueNode {
    int64_t due = 0;          // the queue position (samples processed) from which the snapshot is due
    MeterSnapshot snapshot{}; // the meter values of the block that made the entry
    bool hasSnapshot = false; // false: made while nothing listened, the values were not read
};

// The longest delay of a snapshot, in samples: about 1.5 s at 44.1 kHz.
constexpr int32_t kMaxMeterDelay = 65536;
// The shortest block for which every delivery fits the pool.
constexpr int32_t kMeterQueueShortestBlock = 32;

// Entries made with the queue. Between two callbacks the queue holds at most
// ceil(delay / shortest block) entries, and one more during a callback. 512
// entries (about 52 KiB) cover the 15000-sample delay used when the host
// reports no latency down to blocks of 32 samples, and any reported latency
// up to 511 blocks.
constexpr int kMeterQueueInitialCapacity = 512;
// The most entries the pool ever holds (about 213 KiB): the longest delay at
// the shortest block, and the one appended during a callback.
constexpr int kMeterQueueCapacityLimit =
    (kMaxMeterDelay + kMeterQueueShortestBlock - 1) / kMeterQueueShortestBlock + 1;

class MeterQueue {
  public:
    explicit MeterQueue(int initialCapacity = kMeterQueueInitialCapacity,
                        int capacityLimit = kMeterQueueCapacityLimit);
    ~MeterQueue();
    MeterQueue(const MeterQueue&) = delete;
    MeterQueue& operator=(const MeterQueue&) = delete;

    // An unlinked entry with every field zero and hasSnapshot set. Grows the
    // pool (once, to its limit) when every entry is in use; nullptr when the
    // pool is at its limit or no memory can be had.
    MeterQueueEntry* acquire() {
        MeterQueueEntry* entry = acquireBlank();
        if (entry != nullptr) {
            entry->due = 0;
            entry->snapshot = MeterSnapshot{};
            entry->hasSnapshot = true;
        }
        return entry;
    }
    // The same for an entry that carries only its due time: hasSnapshot
    // false, the snapshot and the due time left as they were (the caller
    // sets the due time).
    MeterQueueEntry* acquireBlank() {
        // One growth, straight to the limit: a long delay costs one allocation.
        if (freeEntries == nullptr && !grow(poolLimit - poolEntries))
            return nullptr;
        auto* entry = static_cast<MeterQueueEntry*>(freeEntries);
        freeEntries = entry->next;
        entry->next = nullptr;
        entry->prev = nullptr;
        entry->hasSnapshot = false;
        return entry;
    }
    // Links `entry` in after the last entry.
    void append(MeterQueueEntry* entry) {
        MeterQueueNode* last = head.prev;
        entry->prev = last;
        entry->next = &head;
        last->next = entry;
        head.prev = entry;
        ++queued;
    }
    // The oldest entry, or nullptr when the queue is empty.
    MeterQueueEntry* first() const {
        return head.next == &head ? nullptr : static_cast<MeterQueueEntry*>(head.next);
    }
    // Unlinks `entry` (if linked) and gives it back to the pool.
    void release(MeterQueueEntry* entry) {
        if (entry->next != nullptr && entry->prev != nullptr) {
            entry->prev->next = entry->next;
            entry->next->prev = entry->prev;
            --queued;
        }
        entry->prev = nullptr;
        entry->next = freeEntries;
        freeEntries = entry;
    }
    // Samples processed so far: the start of the block being processed.
    int64_t position() const { return processed; }
    // The block's `frames` are processed: every waiting entry is that much nearer.
    void advance(int32_t frames) { processed += frames; }

    int size() const { return queued; }          // entries in the queue
    int capacity() const { return poolEntries; } // entries the pool holds, queued or free

  private:
    bool grow(int entries);

    MeterQueueNode head;                   // sentinel: head.next is the first entry, head.prev the last
    MeterQueueNode* freeEntries = nullptr; // unused entries, linked through `next`
    MeterQueueEntry* blocks[2] = {};       // the first block and the one growth
    int blockCount = 0;
    int poolEntries = 0;
    int poolLimit;
    int queued = 0;
    int64_t processed = 0;
};
