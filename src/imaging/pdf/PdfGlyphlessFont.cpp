/*
 * Builds a TrueType font whose glyphs have no outlines and writes it to a PDF as a composite font,
 * so that text can be placed on a page without being drawn. GlyphlessFontProgram puts the tables
 * together in memory through BigEndian, then adds the directory and checksums. WriteGlyphlessFont
 * embeds that program with a map from codes to glyphs and a CMap from codes to Unicode, and
 * returns the number of the top font object, or 0 on failure. Metrics in the program and in the
 * PDF dictionaries come from the same constants and have to stay equal.
 */
#include "imaging/pdf/PdfGlyphlessFont.h"

#include "imaging/pdf/PdfFlate.h"

#include <cstdint>
#include <map>
#include <vector>

namespace imaging {
namespace {

class BigEndian {
public:
    // Keeps the low 16 bits, so a negative value comes out in two's complement: -100 is written as
    // FF 9C.
    void U16(int v) {
        bytes.append(static_cast<char>((v >> 8) & 0xFF));
        bytes.append(static_cast<char>(v & 0xFF));
    }
    void U32(uint32_t v) {
        U16(static_cast<int>(v >> 16));
        U16(static_cast<int>(v & 0xFFFF));
    }
    void Zeros(int count) { bytes.append(count, '\0'); }
    QByteArray bytes;
};

// Adds the table up as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros, so 01 02 03 counts as 01020300; an empty table gives 0. The casts through uint8_t
// keep bytes from 0x80 up from being sign-extended.
uint32_t TableChecksum(const QByteArray& table) {
    QByteArray padded = table;
    while (padded.size() % 4 != 0)
        padded.append('\0');
    uint32_t sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += (static_cast<uint32_t>(static_cast<uint8_t>(padded[i])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(padded[i + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(padded[i + 2])) << 8) |
               static_cast<uint32_t>(static_cast<uint8_t>(padded[i + 3]));
    return sum;
}

constexpr int kGlyphs = 2;
const char kFontName[] = "GlyphLessFont";

QByteArray NameTable() {
    const QString name = QString::fromLatin1(kFontName);
    QByteArray utf16;
    for (QChar c : name) {
        utf16.append(static_cast<char>(c.unicode() >> 8));
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
    }
    const int ids[] = {1, 4, 6}; // family, full name, PostScript name
    BigEndian t;
    t.U16(0);
    t.U16(3);
    // The strings begin after the 6-byte header and three 12-byte records, at byte 42.
    t.U16(6 + 12 * 3);
    for (int id : ids) {
        t.U16(3);     // Windows
        t.U16(1);     // Unicode BMP
        t.U16(0x409); // English
        t.U16(id);
        // The length is in bytes, not characters: 13 letters take 26.
        t.U16(static_cast<int>(utf16.size()));
        t.U16(0); // every record shares the one string
    }
    t.bytes += utf16;
    return t.bytes;
}

} // namespace

QByteArray GlyphlessFontProgram() {
    std::map<QByteArray, QByteArray> tables; // sorted by tag, as the directory must be

    BigEndian cmap; // format 4, one segment mapping no character to a glyph
    cmap.U16(0);
    cmap.U16(1);
    cmap.U16(3);
    cmap.U16(1);
    // The subtable starts 12 bytes in, after the 4-byte header and one 8-byte record.
    cmap.U32(12);
    cmap.U16(4);
    // The subtable's length in bytes: twelve 16-bit fields, counting this one.
    cmap.U16(24);
    cmap.U16(0);
    cmap.U16(2); // segCountX2
    cmap.U16(2); // searchRange
    cmap.U16(0);
    cmap.U16(0);
    cmap.U16(0xFFFF); // endCode
    cmap.U16(0);
    cmap.U16(0xFFFF); // startCode
    // Glyph numbers are taken modulo 65536, so 0xFFFF + 1 gives 0.
    cmap.U16(1);      // idDelta: 0xFFFF goes to glyph 0
    cmap.U16(0);
    tables["cmap"] = cmap.bytes;

    tables["glyf"] = QByteArray(); // both glyphs empty

    BigEndian head;
    head.U32(0x00010000);
    head.U32(0x00010000);
    head.U32(0); // checkSumAdjustment, set below
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);
    head.U16(1000); // unitsPerEm
    head.Zeros(16); // created, modified
    head.U16(0);
    head.U16(kGlyphlessDescent & 0xFFFF);
    head.U16(kGlyphlessAdvance);
    head.U16(kGlyphlessAscent);
    head.U16(0); // macStyle
    head.U16(3); // lowestRecPPEM
    head.U16(2); // fontDirectionHint
    head.U16(0); // short offsets in loca
    head.U16(0);
    tables["head"] = head.bytes;

    BigEndian hhea;
    hhea.U32(0x00010000);
    hhea.U16(kGlyphlessAscent);
    hhea.U16(kGlyphlessDescent & 0xFFFF);
    hhea.U16(0);
    hhea.U16(kGlyphlessAdvance);
    hhea.Zeros(6); // bearings and extent
    hhea.U16(1);   // caret upright
    hhea.U16(0);
    hhea.U16(0);
    hhea.Zeros(8);
    hhea.U16(0);
    hhea.U16(kGlyphs);
    tables["hhea"] = hhea.bytes;

    BigEndian hmtx;
    for (int g = 0; g < kGlyphs; ++g) {
        hmtx.U16(kGlyphlessAdvance);
        hmtx.U16(0);
    }
    tables["hmtx"] = hmtx.bytes;

    BigEndian loca;
    // One entry more than there are glyphs, because a glyph's length is the next entry less its
    // own. All zeros make both glyphs empty, which fits the empty glyf table.
    for (int g = 0; g <= kGlyphs; ++g)
        loca.U16(0);
    tables["loca"] = loca.bytes;

    BigEndian maxp;
    maxp.U32(0x00010000);
    maxp.U16(kGlyphs);
    maxp.Zeros(8);
    maxp.U16(2); // maxZones
    maxp.Zeros(16);
    tables["maxp"] = maxp.bytes;

    tables["name"] = NameTable();

    BigEndian post;
    post.U32(0x00030000);
    post.U32(0);
    post.U16(-100 & 0xFFFF);
    post.U16(50);
    post.U32(1); // fixed pitch
    post.Zeros(16);
    tables["post"] = post.bytes;

    const int count = static_cast<int>(tables.size());
    // The directory's search fields come from the largest power of two not above the table count.
    // Nine tables give power 8 and log2 3, so the fields are 128, 3 and 144 - 128 = 16.
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    BigEndian file;
    file.U32(0x00010000);
    file.U16(count);
    file.U16(power * 16);
    file.U16(log2);
    file.U16(count * 16 - power * 16);
    // Table data starts after the 12-byte header and 16 bytes for each directory entry: 12 + 16 *
    // 9 = 156.
    uint32_t offset = 12 + 16 * count;
    QByteArray data;
    qsizetype headOffset = 0;
    for (const auto& [tag, table] : tables) {
        file.bytes += tag;
        file.U32(TableChecksum(table));
        file.U32(offset);
        // The directory gives the length without padding, while the offset moves on by the padded
        // size so that the tables start on 4-byte bounds.
        file.U32(static_cast<uint32_t>(table.size()));
        if (tag == "head")
            headOffset = offset;
        QByteArray padded = table;
        while (padded.size() % 4 != 0)
            padded.append('\0');
        data += padded;
        offset += static_cast<uint32_t>(padded.size());
    }
    QByteArray font = file.bytes + data;
    // Must be worked out while the field in head is still zero. Once it is stored, the words of
    // the whole file add up to 0xB1B0AFBA. The field starts 8 bytes into head, on a word bound, so
    // it counts as one word of the sum.
    const uint32_t adjustment = 0xB1B0AFBAu - TableChecksum(font);
    for (int i = 0; i < 4; ++i)
        font[headOffset + 8 + i] = static_cast<char>((adjustment >> (24 - 8 * i)) & 0xFF);
    return font;
}

namespace {

QByteArray ToUnicodeCMap() {
    QByteArray ranges;
    int inBlock = 0;
    QByteArray block;
    // The count stands before the ranges in the CMap, so a block is collected first and written
    // when its size is known.
    auto flush = [&] {
        if (inBlock > 0)
            ranges += QByteArray::number(inBlock) + " beginbfrange\n" + block + "endbfrange\n";
        inBlock = 0;
        block.clear();
    };
    // Each code stands for the UTF-16 unit of the same value. A range may
    // only vary its last byte.
    for (int high = 0; high < 256; ++high) {
        const QByteArray h = QByteArray::number(high, 16).rightJustified(2, '0').toUpper();
        block += "<" + h + "00> <" + h + "FF> <" + h + "00>\n";
        if (++inBlock == 100)
            flush();
    }
    flush();
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           ranges + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// `dict` is pasted straight after "<<" and before /Length, so it is empty or brings its own
// leading space. The line break before "endstream" is not counted in the length.
bool WriteStream(PdfObjectWriter& out, int object, const QByteArray& dict, const QByteArray& data) {
    return out.WriteObject(object, "<<" + dict + " /Length " + QByteArray::number(data.size()) +
                                       " >>\nstream\n" + data + "\nendstream");
}

} // namespace

int WriteGlyphlessFont(PdfObjectWriter& out) {
    // Every code shows glyph 1 (code 0 the .notdef glyph), so that any
    // character a reader is given has a glyph in the font.
    std::vector<uint8_t> map(65536 * 2);
    for (size_t code = 1; code < 65536; ++code)
        map[2 * code + 1] = 1;
    std::vector<uint8_t> packed;
    // Packing comes before any object number is reserved, so a failure here leaves the writer
    // untouched.
    if (!DeflateZlib(map.data(), map.size(), &packed))
        return 0;
    const QByteArray program = GlyphlessFontProgram();
    // The objects refer to one another ahead of being written, so all the numbers are reserved
    // first.
    const int type0 = out.Reserve();
    const int cidFont = out.Reserve();
    const int descriptor = out.Reserve();
    const int fontFile = out.Reserve();
    const int cidToGid = out.Reserve();
    const int toUnicode = out.Reserve();
    const QByteArray name = QByteArray("/") + kFontName;
    auto ref = [](int object) { return QByteArray::number(object) + " 0 R"; };
    // The chain stops at the first write that fails. /DW alone gives the widths, since both glyphs
    // have the same advance. The font program goes in unpacked, so /Length1 equals its /Length.
    const bool ok =
        out.WriteObject(type0, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                                   " /Encoding /Identity-H /DescendantFonts [" + ref(cidFont) +
                                   "] /ToUnicode " + ref(toUnicode) + " >>") &&
        out.WriteObject(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity)"
                                     " /Supplement 0 >> /FontDescriptor " +
                                     ref(descriptor) + " /DW " +
                                     QByteArray::number(kGlyphlessAdvance) + " /CIDToGIDMap " +
                                     ref(cidToGid) + " >>") &&
        out.WriteObject(descriptor,
                        "<< /Type /FontDescriptor /FontName " + name + " /Flags 5 /FontBBox [0 " +
                            QByteArray::number(kGlyphlessDescent) + " " +
                            QByteArray::number(kGlyphlessAdvance) + " " +
                            QByteArray::number(kGlyphlessAscent) + "] /ItalicAngle 0 /Ascent " +
                            QByteArray::number(kGlyphlessAscent) + " /Descent " +
                            QByteArray::number(kGlyphlessDescent) + " /CapHeight " +
                            QByteArray::number(kGlyphlessAscent) + " /StemV 80 /FontFile2 " +
                            ref(fontFile) + " >>") &&
        WriteStream(out, fontFile, " /Length1 " + QByteArray::number(program.size()), program) &&
        WriteStream(out, cidToGid, " /Filter /FlateDecode",
                    QByteArray(reinterpret_cast<const char*>(packed.data()),
                               static_cast<qsizetype>(packed.size()))) &&
        WriteStream(out, toUnicode, "", ToUnicodeCMap());
    return ok ? type0 : 0;
}

} // namespace imaging
