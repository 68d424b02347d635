#pragma once

// Picture-sized buffers, kept in the heap between pictures. Each picture of a
// batch needs buffers of about the same sizes; mapping fresh memory for each
// one costs a page fault for every 4 KiB, which took a third of the time of
// a PNG conversion. Platform-specific (glibc's allocator); elsewhere these
// do nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace imaging {

// Once per process, before the first picture: freed buffers of up to 32 MiB
// stay in the heap for the next picture instead of going back to the system.
void KeepPictureBuffersForReuse();

// Gives the kept memory back, when a batch has ended.
void ReleaseKeptBuffers();

// A block of its own from the system for large buffers held across threads,
// given back whole when freed; null when there is no memory for it.
void* MapOwnBlock(size_t bytes);
void UnmapOwnBlock(void* block, size_t bytes);

// For the bytes of a file held from a worker's read until the writer has
// written them (a PNG that goes in unchanged). Kept in the shared heap, such
// blocks leave holes between the buffers of the pictures checked meanwhile,
// which the heap then cannot give back: 20 such PNGs held 55 MB at most but
// left a heap of about 108 MB. Blocks of 4 MiB or more get a mapping of their
// own; elements are left uncleared, as a read fills them.
struct OwnMappingAllocator {
    using value_type = uint8_t;
    static constexpr size_t kOwnBlockBytes = size_t(4) << 20;
    template <class U> struct rebind {
        static_assert(std::is_same_v<U, uint8_t>, "bytes only");
        using other = OwnMappingAllocator;
    };

    uint8_t* allocate(size_t n) {
        if (n < kOwnBlockBytes)
            return std::allocator<uint8_t>().allocate(n);
        void* block = MapOwnBlock(n);
        if (!block)
            throw std::bad_alloc();
        return static_cast<uint8_t*>(block);
    }
    void deallocate(uint8_t* p, size_t n) {
        if (n < kOwnBlockBytes)
            std::allocator<uint8_t>().deallocate(p, n);
        else
            UnmapOwnBlock(p, n);
    }
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U> void construct(U* p, const U& value) {
        ::new (static_cast<void*>(p)) U(value);
    }
    bool operator==(const OwnMappingAllocator&) const { return true; }
};

using HeldFileBytes = std::vector<uint8_t, OwnMappingAllocator>;

} // namespace imaging
