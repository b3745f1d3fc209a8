// Counts every allocation of the benchmark program through replaced global operators new and
// delete. Include it in exactly one file of a benchmark executable (it defines the operators).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long long> g_allocations{0};

inline long long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

namespace allocation_counter_detail {

inline void* Allocate(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace allocation_counter_detail

void* operator new(std::size_t size) { return allocation_counter_detail::Allocate(size); }
void* operator new[](std::size_t size) { return allocation_counter_detail::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
