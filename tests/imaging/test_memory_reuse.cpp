// File bytes held across threads: a large file read into them comes back
// intact, and its block is given back to the system when they are freed,
// not kept in the heap.

#include "imaging/DecodeSupport.h"
#include "imaging/MemoryReuse.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether the page holding `address` is mapped in this process.
bool Mapped(const void* address) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
    unsigned char resident = 0;
    if (::mincore(start, page, &resident) == 0)
        return true;
    EXPECT_EQ(errno, ENOMEM);
    return false;
}

} // namespace

TEST(HeldFileBytes, ALargeFileIsReadWholeAndItsBlockGivenBack) {
    // As a conversion runs: the heap keeps picture-sized blocks it is given.
    imaging::KeepPictureBuffersForReuse();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const size_t size = imaging::OwnMappingAllocator::kOwnBlockBytes + 12345;
    QByteArray data(static_cast<qsizetype>(size), '\0');
    for (size_t i = 0; i < size; ++i)
        data[static_cast<qsizetype>(i)] = static_cast<char>(i * 7 + i / 4096);
    QFile file(dir.filePath("large.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), static_cast<qint64>(size));
    file.close();

    const void* block = nullptr;
    {
        imaging::HeldFileBytes bytes;
        ASSERT_EQ(imaging::detail::ReadFileBytes(file.fileName(), bytes), imaging::LoadStatus::Ok);
        ASSERT_EQ(bytes.size(), size);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(size)), data);
        block = bytes.data();
        EXPECT_TRUE(Mapped(block));
    }
    EXPECT_FALSE(Mapped(block));
}
