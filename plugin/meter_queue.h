// The meter queue: each block's MeterSnapshot waits here until the host's
// output latency has passed, so that the panel's meters follow what is heard.
//
// A first-in, first-out, doubly linked list whose head is a sentinel node.
// Entries come from a pool that the queue owns: one block of entries made
// with the queue, and further blocks (each as large as all before it) only
// when more entries are waiting than the pool holds. Taking and returning
// entries never allocates, so the audio thread allocates nothing once the
// pool fits the host's latency and block size.
#pragma once

#include "engine/engine.h"

#include <cstdint>

struct MeterQueueNode {
    MeterQueueNode* next = nullptr;
    MeterQueueNode* prev = nullptr;
    virtual ~MeterQueueNode() = default;
};

struct MeterQueueEntry : MeterQueueNode {
    int32_t countdown = 0;    // samples still to be processed before the snapshot is due; due at 0 or less
    MeterSnapshot snapshot{}; // the meter values of the block that made the entry
};

// Entries made with the queue. Between two callbacks the queue holds
// ceil(latency / block size) entries, and one more during a callback. 512
// entries (about 48 KiB) cover the 15000-sample delay used when the host
// reports no latency down to blocks of 32 samples, and any reported latency
// up to 511 blocks.
constexpr int kMeterQueueInitialCapacity = 512;

class MeterQueue {
public:
    explicit MeterQueue(int initialCapacity = kMeterQueueInitialCapacity);
    ~MeterQueue();
    MeterQueue(const MeterQueue&) = delete;
    MeterQueue& operator=(const MeterQueue&) = delete;

    // An unlinked entry with every field zero. Grows the pool when every
    // entry is in use; nullptr only when no memory can be had.
    MeterQueueEntry* acquire();
    // Links `entry` in after the last entry.
    void append(MeterQueueEntry* entry);
    // The oldest entry, or nullptr when the queue is empty.
    MeterQueueEntry* first() const;
    // Unlinks `entry` (if linked) and gives it back to the pool.
    void release(MeterQueueEntry* entry);
    // Subtracts `frames` from every entry's countdown (saturating at the
    // limits of a 32-bit count).
    void countDown(int32_t frames);

    int size() const { return queued; }         // entries in the queue
    int capacity() const { return poolEntries; } // entries the pool holds, queued or free

private:
    bool grow();

    MeterQueueNode head;                    // sentinel: head.next is the first entry, head.prev the last
    MeterQueueNode* freeEntries = nullptr;  // unused entries, linked through `next`
    static constexpr int kMaxBlocks = 32;   // doubling: far more entries than memory can hold
    MeterQueueEntry* blocks[kMaxBlocks] = {};
    int blockCount = 0;
    int poolEntries = 0;
    int queued = 0;
    int nextBlockEntries;
};
