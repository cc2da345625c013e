/*
 * Defines the C allocation functions over glibc's internal `__libc_` entry points, so blocks still
 * come from glibc's own heap and its free(), which is not replaced here, can release them. Each
 * wrapper calls count() first, which adds one only while counting is on, whether or not the
 * allocation then succeeds.
 */
#include "tests/common/malloc_counter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void count() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

void malloccount::setCounting(bool on) {
    counting.store(on);
}

long malloccount::counted() {
    return allocations.load();
}

long malloccount::take() {
    return allocations.exchange(0);
}

extern "C" {
void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
// The trailing underscore keeps the parameter from hiding count().
void* calloc(size_t count_, size_t size) {
    count();
    return __libc_calloc(count_, size);
}
void* realloc(void* p, size_t size) {
    count();
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}
}
