// What the web page's converter has instead of the helper threads and the
// large-page tables of the command line: it runs single-threaded in a Web
// Worker (every batch of the worker pool then runs on the calling thread,
// with the same results), and its zeroed tables come from the heap.
#include <cstdlib>
#include <cstring>

#include "core/converter.h"
#include "core/helper_thread.h"
#include "core/zeroed_memory.h"

namespace kolvane {

bool start_helper_thread(void* (*)(void*), void*) { return false; }

int usable_cores() { return 1; }

void* allocate_zeroed(std::size_t size) noexcept {
    // 64-byte aligned, as the vector tables inside want at least 16.
    const std::size_t length = (size + 63) & ~static_cast<std::size_t>(63);
    void* memory = std::aligned_alloc(64, length == 0 ? 64 : length);
    if (memory != nullptr) std::memset(memory, 0, length);
    return memory;
}

void advise_large_pages(void*, std::size_t) noexcept {}

void release_zeroed(void* memory, std::size_t) noexcept { std::free(memory); }

// The heap memory was cleared when taken.
void populate_pages(void*, std::size_t) noexcept {}

void zeroed_tables_missing() { fatal("out of memory.\n"); }

}  // namespace kolvane
