#pragma once

// Picture-sized buffers, kept in the heap between pictures. Each picture of a
// batch needs buffers of about the same sizes; mapping fresh memory for each
// one costs a page fault for every 4 KiB, which took a third of the time of
// a PNG conversion. Platform-specific (glibc's allocator); elsewhere these
// do nothing.

namespace imaging {

// Once per process, before the first picture: freed buffers of up to 32 MiB
// stay in the heap for the next picture instead of going back to the system.
void KeepPictureBuffersForReuse();

// Gives the kept memory back, when a batch has ended.
void ReleaseKeptBuffers();

} // namespace imaging
