// The format registry: readable extensions, detection by content, frame counts.

#include "support/decode_test_support.h"

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::FileKind;

// Checks the three questions asked before a file is decoded: whether its extension is readable,
// what kind its content is, and how many frames it holds. Extensions are judged from the name
// alone, so those paths need not exist. Kind and frame count come from real files, taken from the
// corpus or written to a temporary place, some under misleading names. One test also runs a full
// Load, to show that decoding goes by content too.
TEST(FormatRegistry, ReadsExactlyTheListedExtensionsInAnyLetterCase) {
    const QStringList listed = {
        "tif", "tiff",  "fax", "g3n", "g3f", "xif",  "gif",  "jpg", "jpeg",  "jpe", "jif",  "pcx",
        "bmp", "dib",   "rle", "ico", "cur", "png",  "dcm",  "dic", "dicom", "v2",  "wmf",  "emf",
        "tga", "targa", "vda", "icb", "vst", "pix",  "pxm",  "ppm", "pgm",   "pbm", "wbmp", "jp2",
        "j2k", "jpc",   "j2c", "dcx", "psd", "iev",  "lyr",  "all", "wdp",   "hdp", "webp", "svg",
        "xbm", "xpm",   "sgi", "sun", "ras", "heic", "heif", "hif", "avif",  "jxl"};
    for (const QString& ext : listed) {
        EXPECT_TRUE(imaging::HasImageReader("/some/dir/pic." + ext)) << ext.toStdString();
        // Upper case and a path with backslashes together: only what follows the last dot may
        // count.
        EXPECT_TRUE(imaging::HasImageReader("C:\\Pics\\PIC." + ext.toUpper())) << ext.toStdString();
    }
    // The loop finds extensions that have gone missing; the count finds ones that were added
    // without being listed here.
    EXPECT_EQ(imaging::ReadableExtensions().size(), listed.size());
    // Written but never read, and things that are not pictures at all: videos
    // and fonts are never offered to a decoder.
    for (const char* name : {"a.ps", "a.eps", "a.pdf", "a.txt", "a.avi", "a.mpg", "a.wmv", "a.ttf",
                             "a", "a.", "jpg", "dir.jpg/file", "a.cr2", "a.dng"})
        EXPECT_FALSE(imaging::HasImageReader(name)) << name;
}

TEST(FormatRegistry, DetectsTheKindByContentNotByName) {
    const std::vector<uint8_t> tiff = ReadAll(CorpusFile("libtiff", "rgb-3c-8b.tiff"));
    const std::vector<uint8_t> png = ReadAll(CorpusFile("pngsuite", "basn2c08.png"));
    // A header for a 1 by 1 screen without a colour table, then the end mark. It holds no image,
    // but the signature is enough to tell the kind.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    struct Case {
        const char* name;
        // Points at the vectors above, which have to outlive the table.
        const std::vector<uint8_t>* bytes;
        FileKind kind;
    };
    // PNG counts as Other under either name, so neither .gif nor .tif can sway the result.
    const Case cases[] = {
        {"tiff-named.jpg", &tiff, FileKind::Tiff}, {"tiff-named.tif", &tiff, FileKind::Tiff},
        {"gif-named.png", &gif, FileKind::Gif},    {"png-named.gif", &png, FileKind::Other},
        {"png-named.tif", &png, FileKind::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imaging::DetectFormat(WriteTempFile(c.name, *c.bytes)), c.kind) << c.name;
    // A missing file is no error here; it gives the same answer as unknown content.
    EXPECT_EQ(imaging::DetectFormat(TempPath("missing.tif")), FileKind::Other);
}

TEST(FormatRegistry, AWrongExtensionStillLoadsByContent) {
    const QString path =
        WriteTempFile("really-a-tiff.png", ReadAll(CorpusFile("libtiff", "rgb-3c-8b.tiff")));
    imaging::Picture picture;
    ASSERT_EQ(Load(path, picture), imaging::LoadStatus::Ok);
    // The TIFF's own size, which shows that its pixels were decoded despite the .png name.
    EXPECT_EQ(picture.width, 157);
    EXPECT_EQ(picture.height, 151);
}

TEST(FormatRegistry, CountsFramesOfTiffAndGifAndOneForOthers) {
    EXPECT_EQ(imaging::CountFrames(CorpusFile("libtiff", "test_two_ifds.tif")), 2);
    EXPECT_EQ(imaging::CountFrames(CorpusFile("libtiff", "rgb-3c-8b.tiff")), 1);
    EXPECT_EQ(imaging::CountFrames(CorpusFile("pngsuite", "basn2c08.png")), 1);
    // A missing or empty file has 0 frames, which keeps it apart from a picture with a single one.
    EXPECT_EQ(imaging::CountFrames(TempPath("missing.gif")), 0);
    EXPECT_EQ(imaging::CountFrames(WriteTempFile("empty.tif", {})), 0);
}
