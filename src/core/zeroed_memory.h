// Large working tables from fresh pages of the system: they come zero-filled
// without a pass over them, 2 MB aligned, and where the system allows they
// can be backed by 2 MB pages. A NUFLI conversion touches megabytes of
// tables once; with 4 KB pages that is thousands of page faults, which cost
// as much as a whole phase of the conversion (and more when several threads
// fault at once). A large page costs more than a small one, though (it is
// cleared whole, and the system may first have to make room for it), so a
// conversion that touches only a few hundred kilobytes of a 2 MB stretch
// is faster without.
#pragma once

#include <cstddef>
#include <new>

namespace kolvane {

// nullptr when the system has no memory for it.
void* allocate_zeroed(std::size_t size) noexcept;
// Asks for large pages for the untouched 2 MB stretches of memory from
// allocate_zeroed; only advice, the memory works the same without.
void advise_large_pages(void* memory, std::size_t size) noexcept;
void release_zeroed(void* memory, std::size_t size) noexcept;
// Makes the whole pages within [memory, memory + size) of such memory
// present, leaving their bytes as they are (others may be writing them
// meanwhile): the system clears a page on its first touch, so workers can
// take that on ahead of the work. Only advice where the system cannot.
void populate_pages(void* memory, std::size_t size) noexcept;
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
        advise_large_pages(memory, sizeof(T) * n);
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
