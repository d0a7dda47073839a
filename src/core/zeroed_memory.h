// Large working tables from fresh pages of the system: they come zero-filled
// without a pass over them, and where the system allows they are backed by
// 2 MB pages. A conversion touches megabytes of tables once; with 4 KB
// pages that is thousands of page faults, which cost as much as a whole
// phase of the conversion (and more when several threads fault at once).
#pragma once

#include <cstddef>
#include <new>

namespace kolvane {

// nullptr when the system has no memory for it.
void* allocate_zeroed(std::size_t size) noexcept;
void release_zeroed(void* memory, std::size_t size) noexcept;
// The allocation of zeroed tables failed: "out of memory.", exit status 2.
[[noreturn]] void zeroed_tables_missing();

// count zero-filled objects of a type whose all-zero bytes are a valid
// state (plain tables), default-initialised on top; ends in "out of
// memory." when there is none. Lives as long as the holder.
template <class T>
struct ZeroedTables {
    T* items;
    std::size_t count;

    explicit ZeroedTables(std::size_t n = 1) : count(n) {
        void* memory = allocate_zeroed(sizeof(T) * n);
        if (memory == nullptr) zeroed_tables_missing();
        items = static_cast<T*>(memory);
        for (std::size_t i = 0; i < n; ++i) new (items + i) T;
    }
    ~ZeroedTables() { release_zeroed(items, sizeof(T) * count); }
    ZeroedTables(const ZeroedTables&) = delete;
    ZeroedTables& operator=(const ZeroedTables&) = delete;

    T& operator[](std::size_t i) { return items[i]; }
    T& operator*() { return *items; }
};

}  // namespace kolvane
