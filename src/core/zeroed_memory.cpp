#include "core/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdint>

// AddressSanitizer builds: GCC says so with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KOLVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVANE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(KOLVANE_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/converter.h"

namespace kolvane {

namespace {

constexpr std::size_t large_page = std::size_t{1} << 21;

std::size_t rounded(std::size_t size) { return (size + large_page - 1) & ~(large_page - 1); }

}  // namespace

void* allocate_zeroed(std::size_t size) noexcept {
    if (size == 0) size = 1;
    const std::size_t length = rounded(size);
    // Mapped one large page longer, so that a 2 MB boundary lies inside;
    // the parts before and after it go back at once.
    void* raw = mmap(nullptr, length + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + large_page - 1) & ~(large_page - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + large_page;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
#if defined(KOLVANE_ADDRESS_SANITIZER)
    // The leak checker looks for pointers in the heap, not in mappings:
    // the state record's strings would look leaked.
    __lsan_register_root_region(reinterpret_cast<void*>(aligned), length);
#endif
    return reinterpret_cast<void*>(aligned);
}

void advise_large_pages(void* memory, std::size_t size) noexcept {
    if (memory != nullptr) madvise(memory, rounded(size == 0 ? 1 : size), MADV_HUGEPAGE);
}

void release_zeroed(void* memory, std::size_t size) noexcept {
    if (memory == nullptr) return;
#if defined(KOLVANE_ADDRESS_SANITIZER)
    __lsan_unregister_root_region(memory, rounded(size == 0 ? 1 : size));
#endif
    munmap(memory, rounded(size == 0 ? 1 : size));
}

void populate_pages(void* memory, std::size_t size) noexcept {
#if defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t small_page = 4096;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(memory) + small_page - 1) & ~(small_page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(small_page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)size;
#endif
}

void zeroed_tables_missing() { fatal("out of memory.\n"); }

}  // namespace kolvane
