#include "plugin/meter_queue.h"

#include <cstddef>
#include <limits>
#include <new>

MeterQueue::MeterQueue(int initialCapacity) : nextBlockEntries(initialCapacity > 0 ? initialCapacity : 1) {
    head.next = &head;
    head.prev = &head;
    grow();
}

MeterQueue::~MeterQueue() {
    // Queued and free entries alike live in the pool's blocks.
    for (int i = 0; i < blockCount; ++i)
        delete[] blocks[i];
}

bool MeterQueue::grow() {
    if (blockCount == kMaxBlocks)
        return false;
    MeterQueueEntry* block = new (std::nothrow) MeterQueueEntry[static_cast<size_t>(nextBlockEntries)];
    if (block == nullptr)
        return false;
    blocks[blockCount++] = block;
    for (int i = nextBlockEntries - 1; i >= 0; --i) {
        block[i].next = freeEntries;
        freeEntries = &block[i];
    }
    poolEntries += nextBlockEntries;
    // The next block doubles the pool, so a growing queue allocates only a
    // logarithmic number of times.
    if (nextBlockEntries <= std::numeric_limits<int>::max() / 2)
        nextBlockEntries = poolEntries;
    return true;
}

MeterQueueEntry* MeterQueue::acquire() {
    if (freeEntries == nullptr && !grow())
        return nullptr;
    auto* entry = static_cast<MeterQueueEntry*>(freeEntries);
    freeEntries = entry->next;
    entry->next = nullptr;
    entry->prev = nullptr;
    entry->countdown = 0;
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
    if (entry->next != nullptr && entry->prev != nullptr) {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        --queued;
    }
    entry->prev = nullptr;
    entry->next = freeEntries;
    freeEntries = entry;
}

void MeterQueue::countDown(int32_t frames) {
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    for (MeterQueueNode* node = head.next; node != &head; node = node->next) {
        auto* entry = static_cast<MeterQueueEntry*>(node);
        const int64_t left = static_cast<int64_t>(entry->countdown) - frames;
        entry->countdown = static_cast<int32_t>(left < lowest ? lowest : (left > highest ? highest : left));
    }
}
