/*
 * Routes the program's operator new and delete through malloc, posix_memalign and free, and counts
 * allocations on the way. Each form of new ends in allocate or allocateAligned, which call note()
 * before asking for memory; note() adds to one total shared by all threads if either switch is on.
 * Direct calls of malloc bypass the count, and releases are not counted.
 */
#include "tests/common/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> everywhere{false};
// Each thread has its own flag, so it needs no atomic.
thread_local bool onThisThread = false;
std::atomic<int64_t> allocations{0};

// Counts the attempt, so an allocation that then fails is included, and one made with both
// switches on counts once. Relaxed order is enough, as no other data is published through the
// counter.
void note() {
    if (onThisThread || everywhere.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    note();
    // malloc(0) may return null, which the callers would take for exhausted memory.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    note();
    const std::size_t a = static_cast<std::size_t>(alignment);
    void* p = nullptr;
    // posix_memalign demands at least a pointer's alignment: where pointers have 8 bytes, 4 is
    // raised to 8 and 64 stays.
    if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void* allocateOrThrow(std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace alloccount {

// Switching leaves the total as it is; a fresh measurement starts with reset() or take().
void countEverywhere(bool on) {
    everywhere.store(on);
}

CountOnThisThread::CountOnThisThread() {
    onThisThread = true;
}

CountOnThisThread::~CountOnThisThread() {
    onThisThread = false;
}

int64_t counted() {
    return allocations.load();
}

int64_t take() {
    // Reading and zeroing are one step, so an allocation that another thread counts meanwhile is
    // not lost, as it could be between counted() and reset().
    return allocations.exchange(0);
}

void reset() {
    allocations.store(0);
}

} // namespace alloccount

// Every form of the global allocation functions, so that each allocation and
// release of the program goes through the counter and one allocator.
void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
// The nothrow forms pass the null on instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocateAlignedOrThrow(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateAlignedOrThrow(size, a);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
// free() accepts memory from both malloc and posix_memalign, so all forms of delete can ignore
// size and alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Called by the language itself when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
