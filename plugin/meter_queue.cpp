/*
 * Keeps meter snapshots in arrival order on a circular list and recycles their entries through a
 * free list. An entry comes from acquire, is linked by append, found again by first and handed
 * back by release. Both lists run through the same next pointer, so an entry can be on only one of
 * them at a time.
 */
#include "plugin/meter_queue.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>

MeterQueue::MeterQueue(int initialCapacity, int capacityLimit)
    : poolLimit(capacityLimit > 0 ? capacityLimit : 1) {
    // An empty queue is the sentinel linked to itself, which spares append and release any special
    // case at the ends.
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
    // With the default sizes the first block takes 512 entries and the growth the remaining 2049 -
    // 512 = 1537.
    entries = std::min(entries, poolLimit - poolEntries);
    if (entries <= 0 || blockCount == int(std::size(blocks)))
        return false;
    MeterQueueEntry* block = new (std::nothrow) MeterQueueEntry[static_cast<size_t>(entries)];
    if (block == nullptr)
        return false;
    blocks[blockCount++] = block;
    for (int i = entries - 1; i >= 0; --i) {
        block[i].next = freeEntries;
        freeEntries = &block[i];
    }
    poolEntries += entries;
    return true;
}

MeterQueueEntry* MeterQueue::acquire() {
    // One growth, straight to the limit: a long delay costs one allocation.
    if (freeEntries == nullptr && !grow(poolLimit - poolEntries))
        return nullptr;
    auto* entry = static_cast<MeterQueueEntry*>(freeEntries);
    freeEntries = entry->next;
    entry->next = nullptr;
    entry->prev = nullptr;
    entry->due = 0;
    entry->snapshot = MeterSnapshot{};
    return entry;
}

void MeterQueue::append(MeterQueueEntry* entry) {
    MeterQueueNode* last = head.prev;
    entry->prev = last;
    entry->next = &head;
    last->next = entry;
    head.prev = entry;
    ++queued;
}

MeterQueueEntry* MeterQueue::first() const {
    return head.next == &head ? nullptr : static_cast<MeterQueueEntry*>(head.next);
}

void MeterQueue::release(MeterQueueEntry* entry) {
    // An entry that was acquired but never appended has null links and must not lower the count.
    if (entry->next != nullptr && entry->prev != nullptr) {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        --queued;
    }
    entry->prev = nullptr;
    entry->next = freeEntries;
    freeEntries = entry;
}
