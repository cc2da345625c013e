/*
 * Builds the meter queue's pool and frees it: the constructor closes the empty ring before it
 * makes the first block, and grow adds each block to the free list that acquireBlank takes from.
 */
#include "plugin/meter_queue.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>

MeterQueue::MeterQueue(int initialCapacity, int capacityLimit)
    : poolLimit(capacityLimit > 0 ? capacityLimit : 1) {
    head.next = &head;
    head.prev = &head;
    grow(initialCapacity > 0 ? initialCapacity : 1);
}

MeterQueue::~MeterQueue() {
    // Queued and free entries alike live in the pool's blocks.
    for (int i = 0; i < blockCount; ++i)
        delete[] blocks[i];
}

bool MeterQueue::grow(int entries) {
    entries = std::min(entries, poolLimit - poolEntries);
    if (entries <= 0 || blockCount == int(std::size(blocks)))
        return false;
    MeterQueueEntry* block = new (std::nothrow) MeterQueueEntry[static_cast<size_t>(entries)];
    if (block == nullptr)
        return false;
    blocks[blockCount++] = block;
    // Pushing from the last entry down leaves block[0] on top of the free list.
    for (int i = entries - 1; i >= 0; --i) {
        block[i].next = freeEntries;
        freeEntries = &block[i];
    }
    poolEntries += entries;
    return true;
}
