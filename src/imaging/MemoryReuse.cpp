#include "imaging/MemoryReuse.h"

#include <mutex>

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace imaging {

void KeepPictureBuffersForReuse() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // 32 MiB is the largest threshold glibc accepts; larger buffers are
        // still mapped per picture. Free memory at the heap's top is kept up
        // to four such buffers.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        // A picture loaded ahead on a worker thread is freed by the caller's
        // thread: with one arena its memory serves the next picture of
        // either thread instead of being kept twice. Small allocations stay
        // per thread in glibc's thread caches.
        mallopt(M_ARENA_MAX, 1);
    });
#endif
}

void ReleaseKeptBuffers() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void* MapOwnBlock(size_t bytes) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE; // the read fills every page: fault them in at once
#endif
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void UnmapOwnBlock(void* block, size_t bytes) {
    ::munmap(block, bytes);
}

} // namespace imaging
