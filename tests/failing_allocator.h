// The test programs' own operator new, which fails the Nth allocation once it
// is armed (failing_allocator.cpp); the programs themselves keep the library's.
#pragma once

#include <cstdint>

// Fails the `nth` allocation from now on (1: the next), in any thread, and
// only that one; 0 fails none.
void fail_allocation(uint64_t nth);

// How the armed allocation failed: it never came, it threw std::bad_alloc,
// or it was of the nothrow forms, which return nullptr for their caller to
// do without (as std::stable_sort does without its buffer).
enum class FailedAllocation { none, thrown, returned_null };

// Disarms, and says how the armed allocation failed.
FailedAllocation allocation_failed();
