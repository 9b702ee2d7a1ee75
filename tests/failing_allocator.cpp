// Every form of operator new and delete, replaced for the whole test program:
// plain, array, nothrow, sized and aligned. Memory comes from malloc, so the
// sanitizers still see every block and every leak.
#include "failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> g_allocations_left{0};
std::atomic<FailedAllocation> g_failed{FailedAllocation::none};

// Counts the allocation down, by compare and swap so that two threads never
// take the same count; true for the one armed to fail, which fails as `how`.
bool fails_now(FailedAllocation how) {
    uint64_t left = g_allocations_left.load(std::memory_order_relaxed);
    while (left != 0) {
        if (g_allocations_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            if (left != 1) return false;
            g_failed.store(how, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

void* granted(size_t size) {
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocate(size_t size) {
    if (fails_now(FailedAllocation::thrown)) throw std::bad_alloc();
    return granted(size);
}

void* allocate_or_null(size_t size) noexcept {
    if (fails_now(FailedAllocation::returned_null)) return nullptr;
    try {
        return granted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// An aligned block sits inside a larger plain one, whose address is kept just before it.
void* aligned_inside(char* raw, std::align_val_t alignment) {
    const size_t align = static_cast<size_t>(alignment);
    const uintptr_t raw_address = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned_address = (raw_address + sizeof(void*) + align - 1) / align * align;
    char* const aligned = raw + (aligned_address - raw_address);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return aligned;
}

// Room for the block at any alignment, and the address before it.
size_t aligned_room(size_t size, std::align_val_t alignment) {
    return size + static_cast<size_t>(alignment) + sizeof(void*);
}

void* allocate_aligned(size_t size, std::align_val_t alignment) {
    return aligned_inside(static_cast<char*>(allocate(aligned_room(size, alignment))), alignment);
}

void* allocate_aligned_or_null(size_t size, std::align_val_t alignment) noexcept {
    char* const raw = static_cast<char*>(allocate_or_null(aligned_room(size, alignment)));
    return raw != nullptr ? aligned_inside(raw, alignment) : nullptr;
}

void release_aligned(void* block) noexcept {
    if (block != nullptr) std::free(static_cast<void**>(block)[-1]);
}

}  // namespace

void fail_allocation(uint64_t nth) {
    g_failed.store(FailedAllocation::none);
    g_allocations_left.store(nth);
}

FailedAllocation allocation_failed() {
    g_allocations_left.store(0);
    return g_failed.exchange(FailedAllocation::none);
}

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

void* operator new(size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned_or_null(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned_or_null(size, alignment);
}
void operator delete(void* block, std::align_val_t) noexcept { release_aligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release_aligned(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { release_aligned(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { release_aligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release_aligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release_aligned(block); }
