// The resolution an Exif block records (as WebP and HEIF files carry one, and
// JPEG's APP1): both byte orders, both units, and blocks that do not hold
// together read as no resolution rather than past their end.

#include "imaging/decoders/RecordedResolution.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// A TIFF header and an IFD0 of XResolution, YResolution (rationals after the
// IFD) and, when `unit` is not 0, ResolutionUnit.
QByteArray ExifBlock(bool little, double x, double y, int unit) {
    QByteArray b;
    auto u16 = [&](uint32_t v) {
        const char lo = char(v & 0xFF), hi = char(v >> 8 & 0xFF);
        b.append(little ? lo : hi).append(little ? hi : lo);
    };
    auto u32 = [&](uint32_t v) {
        if (little) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        } else {
            u16(v >> 16);
            u16(v & 0xFFFF);
        }
    };
    b.append(little ? "II" : "MM");
    u16(42);
    u32(8);
    const int entries = unit ? 3 : 2;
    u16(entries);
    const uint32_t values = 8 + 2 + 12 * entries + 4;
    u16(0x011A), u16(5), u32(1), u32(values);
    u16(0x011B), u16(5), u32(1), u32(values + 8);
    if (unit)
        u16(0x0128), u16(3), u32(1), u16(unit), u16(0);
    u32(0); // no IFD1
    u32(uint32_t(x * 10)), u32(10);
    u32(uint32_t(y * 10)), u32(10);
    return b;
}

imaging::Resolution Read(const QByteArray& block) {
    return imaging::ExifResolution(reinterpret_cast<const uint8_t*>(block.constData()),
                                   size_t(block.size()));
}

TEST(ExifResolution, ReadsWhatTheBlockRecords) {
    struct Case {
        const char* name;
        QByteArray block;
        double x, y;
    } cases[] = {
        {"little endian, inches", ExifBlock(true, 300, 150, 2), 300, 150},
        {"big endian, inches", ExifBlock(false, 72, 72, 2), 72, 72},
        {"no unit: inches", ExifBlock(true, 200, 200, 0), 200, 200},
        {"centimetres", ExifBlock(false, 100, 50, 3), 254, 127},
        {"after the Exif mark", QByteArray("Exif\0\0", 6) + ExifBlock(true, 96, 96, 2), 96, 96},
        {"no absolute unit", ExifBlock(true, 300, 300, 1), 0, 0},
        {"rationals cut off", ExifBlock(true, 300, 300, 2).left(8 + 2 + 36 + 4 + 4), 0, 0},
        {"not a TIFF header", QByteArray("XX\0*\0\0\0\x08", 8) + QByteArray(40, '\0'), 0, 0},
        {"IFD past the end", ExifBlock(true, 300, 300, 2).left(9), 0, 0},
    };
    for (const Case& c : cases) {
        const imaging::Resolution r = Read(c.block);
        EXPECT_DOUBLE_EQ(r.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(r.y, c.y) << c.name;
    }
}

} // namespace
