#include "imaging/pdf/PdfImageStream.h"

#include "imaging/DecodeSupport.h"
#include "imaging/decoders/JpegSource.h"
#include "imaging/decoders/PngSource.h"
#include "imaging/decoders/TiffG4Source.h"
#include "imaging/pdf/PdfCcitt.h"
#include "imaging/pdf/PdfFlate.h"
#include "imaging/pdf/PdfIccColorSpace.h"
#include "imaging/pdf/PdfJpegEncode.h"
#include "imaging/pdf/PdfLzw.h"

#include <QByteArray>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <vector>

namespace imaging {
namespace {

// The form a picture's rows take in the file.
PixelFormat StoredFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::Bilevel:
        return PixelFormat::Bilevel;
    case PixelFormat::Gray8:
    case PixelFormat::GrayA8:
        return PixelFormat::Gray8;
    case PixelFormat::RGB8:
    case PixelFormat::RGBA8:
        return PixelFormat::RGB8;
    }
    return PixelFormat::RGB8;
}

uint8_t OverWhite(uint8_t value, uint8_t alpha) {
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Rows of the picture in their stored form; alpha is composited onto white
// one row at a time, so no second copy of the picture is made.
class StoredRows {
public:
    explicit StoredRows(const Picture& picture)
        : picture_(picture), stored_(StoredFormat(picture.format)),
          size_(static_cast<size_t>(BytesPerRow(stored_, picture.width))) {
        if (HasAlpha(picture.format))
            row_.resize(size_);
    }

    size_t Size() const { return size_; }
    PixelFormat Format() const { return stored_; }

    const uint8_t* Row(int y) {
        const uint8_t* src = picture_.pixels.data() + picture_.Stride() * static_cast<size_t>(y);
        if (row_.empty())
            return src;
        const int channels = stored_ == PixelFormat::Gray8 ? 1 : 3;
        for (int x = 0; x < picture_.width; ++x) {
            const uint8_t alpha = src[channels];
            for (int c = 0; c < channels; ++c)
                row_[static_cast<size_t>(x) * channels + c] = OverWhite(src[c], alpha);
            src += channels + 1;
        }
        return row_.data();
    }

private:
    const Picture& picture_;
    PixelFormat stored_;
    size_t size_;
    std::vector<uint8_t> row_;
};

QByteArray ColorSpaceFor(PixelFormat stored) {
    return stored == PixelFormat::RGB8 ? "/DeviceRGB" : "/DeviceGray";
}

// The image dictionary up to its colour space, which comes last: a coded
// image learns it only when it is written, as a profile is an object of the
// file.
QByteArray ImageDictHead(const Picture& picture, int bits, const QByteArray& extra) {
    return "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(picture.width) +
           " /Height " + QByteArray::number(picture.height) + " /BitsPerComponent " +
           QByteArray::number(bits) + extra;
}

QByteArray ImageDict(const Picture& picture, const QByteArray& colorSpace, int bits,
                     const QByteArray& extra) {
    return ImageDictHead(picture, bits, extra) + " /ColorSpace " + colorSpace;
}

// The profile's /ICCBased space where the picture has one, else the device space.
QByteArray SpaceOr(const QByteArray& iccSpace, const QByteArray& deviceSpace) {
    return iccSpace.isEmpty() ? deviceSpace : iccSpace;
}

// Reports progress when the percentage changes and tells whether to stop.
class RowProgress {
public:
    RowProgress(IOControl& io, int rows) : io_(io), rows_(rows > 0 ? rows : 1) {}
    bool Step(int row) {
        const int percent = static_cast<int>(static_cast<int64_t>(row) * 100 / rows_);
        if (percent != last_) {
            last_ = percent;
            io_.Progress(percent);
        }
        return !io_.Aborted();
    }

private:
    IOControl& io_;
    int rows_;
    int last_ = -1;
};

// An image object whose data is known in full, written in pieces so that
// progress is reported and an abort is noticed.
bool WriteStreamPieces(PdfObjectWriter& out, const uint8_t* data, size_t size, IOControl& io);

bool WriteWholeStream(PdfObjectWriter& out, int object, const QByteArray& dictHead,
                      const uint8_t* data, size_t size, IOControl& io) {
    return out.BeginObject(object) &&
           out.Write(dictHead + " /Length " + QByteArray::number(static_cast<qint64>(size)) +
                     " >>\nstream\n") &&
           WriteStreamPieces(out, data, size, io) && out.Write("\nendstream") && out.EndObject();
}

WriteStatus WritePassthrough(PdfObjectWriter& out, const Picture& picture, IOControl& io,
                             int object, const QByteArray& iccSpace) {
    const JpegSource& jpeg = *picture.jpeg;
    QByteArray colorSpace = "/DeviceRGB";
    QByteArray extra = " /Filter /DCTDecode";
    if (jpeg.components == 1)
        colorSpace = "/DeviceGray";
    if (jpeg.components == 4) {
        colorSpace = "/DeviceCMYK";
        if (jpeg.adobeInverted)
            extra += " /Decode [1 0 1 0 1 0 1 0]";
    }
    const QByteArray dict = ImageDict(picture, SpaceOr(iccSpace, colorSpace), 8, extra);
    // The bytes judged at load, written as they were read.
    const FileBytes& bytes = *jpeg.bytes;
    return WriteWholeStream(out, object, dict, bytes.data(), bytes.size(), io)
               ? WriteStatus::Ok
               : WriteStatus::Failed;
}

// The JPEG coding of the stored rows.
bool CodeDct(const Picture& picture, IOControl& io, int quality, std::vector<uint8_t>* jpeg) {
    StoredRows rows(picture);
    const uint8_t* pixels = picture.pixels.data();
    size_t stride = picture.Stride();
    std::vector<uint8_t> flattened;
    if (HasAlpha(picture.format)) {
        flattened.resize(rows.Size() * static_cast<size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t* row = rows.Row(y);
            std::copy(row, row + rows.Size(), flattened.data() + rows.Size() * y);
        }
        pixels = flattened.data();
        stride = rows.Size();
    }
    io.Progress(0);
    if (io.Aborted())
        return false;
    const bool gray = rows.Format() == PixelFormat::Gray8;
    return EncodeJpeg(pixels, picture.width, picture.height, stride, gray, jpeg, quality,
                      picture.photo) &&
           !io.Aborted();
}

// Rows led by the PNG predictor that suits each (PDF's /Predictor 15), as
// Flate codes them; 1-bit rows go in as they are. `code` takes the rows one
// by one. Progress is reported when `report` is set; an abort is noticed
// either way (false).
template <typename Code>
bool PredictRows(const Picture& picture, IOControl& io, bool report, Code&& code) {
    StoredRows rows(picture);
    const bool bilevel = rows.Format() == PixelFormat::Bilevel;
    const size_t size = rows.Size();
    const size_t bpp = rows.Format() == PixelFormat::RGB8 ? 3 : 1;
    std::vector<uint8_t> filtered(bilevel ? 0 : size + 1);
    std::vector<uint8_t> above(bilevel ? 0 : size, 0); // alpha merged, so not the picture's row
    RowProgress progress(io, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        if (report ? !progress.Step(y) : ((y & 63) == 0 && io.Aborted()))
            return false;
        const uint8_t* row = rows.Row(y);
        bool more = true;
        if (bilevel) {
            more = code(row, size);
        } else {
            FilterPngRow(row, above.data(), size, bpp, filtered.data());
            std::copy(row, row + size, above.data());
            more = code(filtered.data(), size + 1);
        }
        if (!more)
            break;
    }
    return report ? progress.Step(picture.height) : !io.Aborted();
}

// Whether LZW over predicted rows comes out no larger than the rows
// themselves (noise does not); counted without keeping the code. Empty when
// aborted.
std::optional<bool> LzwShrinks(const Picture& picture, IOControl& io) {
    const size_t plain = StoredRows(picture).Size() * static_cast<size_t>(picture.height);
    LzwEncoder encoder;
    size_t coded = 0;
    const bool done = PredictRows(picture, io, false, [&](const uint8_t* data, size_t size) {
        encoder.Write(data, size);
        coded += encoder.Size();
        encoder.Clear();
        return coded <= plain;
    });
    if (!done)
        return std::nullopt;
    if (coded > plain)
        return false;
    encoder.Finish();
    return coded + encoder.Size() <= plain;
}

// Uncompressed rows, or LZW over predicted rows, handed to `sink` as they
// are coded.
bool CodeRows(const Picture& picture, bool lzw, IOControl& io,
              const std::function<bool(const uint8_t*, size_t)>& sink) {
    if (!lzw) {
        StoredRows rows(picture);
        RowProgress progress(io, picture.height);
        for (int y = 0; y < picture.height; ++y) {
            if (!progress.Step(y) || !sink(rows.Row(y), rows.Size()))
                return false;
        }
        return progress.Step(picture.height);
    }
    LzwEncoder encoder;
    bool ok = true;
    const bool done = PredictRows(picture, io, true, [&](const uint8_t* data, size_t size) {
        encoder.Write(data, size);
        if (encoder.Size() >= (1 << 16)) {
            ok = sink(encoder.Data(), encoder.Size());
            encoder.Clear();
        }
        return ok;
    });
    if (!done || !ok)
        return false;
    encoder.Finish();
    return sink(encoder.Data(), encoder.Size());
}

// Predicted rows, coded in one piece.
bool CodeFlate(const Picture& picture, IOControl& io, std::vector<uint8_t>* coded) {
    std::vector<uint8_t> predicted;
    try {
        predicted.reserve((StoredRows(picture).Size() + 1) * static_cast<size_t>(picture.height));
    } catch (const std::bad_alloc&) {
        detail::NoteOutOfMemory();
        return false;
    }
    const bool done = PredictRows(picture, io, false, [&](const uint8_t* data, size_t size) {
        predicted.insert(predicted.end(), data, data + size);
        return true;
    });
    return done && DeflateZlib(predicted.data(), predicted.size(), coded) && !io.Aborted();
}

// Above this many coded bytes (a picture of about 10 MP) the Flate stream is
// made while the page is written, a few rows at a time, rather than in one
// piece: the one-piece coder holds the filtered rows and the whole stream
// beside the pixels, three times the memory of an uncompressed page.
constexpr size_t kWholeFlateBytes = size_t{32} << 20;

bool FlateInOnePiece(const Picture& picture) {
    const size_t row =
        static_cast<size_t>(BytesPerRow(StoredFormat(picture.format), picture.width));
    return (row + 1) * static_cast<size_t>(picture.height) <= kWholeFlateBytes;
}

// Flate rows for a stream made while it is written (see FlateInOnePiece),
// handed to `sink` in pieces; the same rows and predictors as CodeFlate.
bool CodeFlateRows(const Picture& picture, IOControl& io,
                   const std::function<bool(const uint8_t*, size_t)>& sink) {
    StoredRows rows(picture);
    const bool bilevel = rows.Format() == PixelFormat::Bilevel;
    const size_t size = rows.Size();
    const size_t bpp = rows.Format() == PixelFormat::RGB8 ? 3 : 1;
    std::vector<uint8_t> above, filtered, piece;
    try {
        above.assign(bilevel ? 0 : size, 0);
        filtered.resize(size + 1);
        piece.resize(size_t{1} << 18);
    } catch (const std::bad_alloc&) {
        detail::NoteOutOfMemory();
        return false;
    }
    z_stream z{};
    if (const int init = deflateInit(&z, 6); init != Z_OK) {
        if (init == Z_MEM_ERROR)
            detail::NoteOutOfMemory();
        return false;
    }
    const auto pump = [&](const uint8_t* data, size_t length, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(length);
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            const int result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR)
                return false;
            const size_t made = piece.size() - z.avail_out;
            if (made > 0 && !sink(piece.data(), made))
                return false;
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
        return true;
    };
    RowProgress progress(io, picture.height);
    bool ok = true;
    for (int y = 0; ok && y < picture.height; ++y) {
        if (!progress.Step(y)) {
            ok = false;
            break;
        }
        const uint8_t* row = rows.Row(y);
        if (bilevel) {
            ok = pump(row, size, Z_NO_FLUSH);
        } else {
            FilterPngRow(row, above.data(), size, bpp, filtered.data());
            std::copy(row, row + size, above.data());
            ok = pump(filtered.data(), size + 1, Z_NO_FLUSH);
        }
    }
    ok = ok && pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    if (ok)
        progress.Step(picture.height);
    return ok;
}

enum class Coding { Dct, Flate, Plain, Lzw, Ccitt };

// JPEG cannot code a side above 65500 pixels; such a picture is coded
// losslessly instead of failing.
bool FitsJpeg(const Picture& picture) {
    return picture.width <= 65500 && picture.height <= 65500;
}

// 1-bit pictures stay 1-bit: DCT does not apply to them, and LZW codes them
// instead, or what the archival rule puts in its place; when small pages are
// asked for, CCITT G4 codes them where DCT or Flate would be written.
Coding CodingFor(const Picture& picture, PdfCompression compression, bool archival,
                 const CodingOptions& options) {
    if (picture.format == PixelFormat::Bilevel &&
        CodesBilevelWithG4(compression, archival, options))
        return Coding::Ccitt;
    if (compression == PdfCompression::Dct) {
        if (picture.format != PixelFormat::Bilevel && FitsJpeg(picture))
            return Coding::Dct;
        compression = PdfCompression::Lzw;
    }
    switch (WrittenCompression(compression, archival)) {
    case PdfCompression::Flate:
        return Coding::Flate;
    case PdfCompression::None:
        return Coding::Plain;
    default:
        return Coding::Lzw;
    }
}

// Pure two-dimensional coding; with `blackIs1` the runs coded as black
// are shown white and the white ones black.
QByteArray CcittHead(const Picture& picture, bool blackIs1) {
    return ImageDictHead(picture, 1,
                         " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
                             QByteArray::number(picture.width) + " /Rows " +
                             QByteArray::number(picture.height) +
                             (blackIs1 ? " /BlackIs1 true >>" : " >>"));
}

// The image dictionary up to its colour space.
QByteArray CodedHead(const Picture& picture, Coding coding) {
    const PixelFormat stored = StoredFormat(picture.format);
    const bool bilevel = stored == PixelFormat::Bilevel;
    switch (coding) {
    case Coding::Dct:
        return ImageDictHead(picture, 8, " /Filter /DCTDecode");
    case Coding::Flate:
    case Coding::Lzw: {
        QByteArray extra =
            coding == Coding::Flate ? " /Filter /FlateDecode" : " /Filter /LZWDecode";
        if (!bilevel)
            extra += " /DecodeParms << /Predictor 15 /Colors " +
                     QByteArray::number(stored == PixelFormat::RGB8 ? 3 : 1) +
                     " /BitsPerComponent 8 /Columns " + QByteArray::number(picture.width) + " >>";
        return ImageDictHead(picture, bilevel ? 1 : 8, extra);
    }
    case Coding::Ccitt:
        return CcittHead(picture, false);
    case Coding::Plain:
        break;
    }
    return ImageDictHead(picture, bilevel ? 1 : 8, "");
}

// Rows are streamed, so their length is only known at the end and follows
// in its own object; a stream coded whole has its length in place. A coded
// image is written the same way whichever thread coded it.
bool HasLengthObject(Coding coding) {
    return coding == Coding::Plain || coding == Coding::Lzw;
}

// Coded as the page is written, never ahead: a large picture under Flate.
bool FlateWhileWriting(const Picture& picture, Coding coding) {
    return coding == Coding::Flate && !FlateInOnePiece(picture);
}

// LZW only where it makes the page smaller than uncompressed; false when
// aborted.
bool SettleLzw(const Picture& picture, IOControl& io, Coding* coding) {
    if (*coding != Coding::Lzw)
        return true;
    const std::optional<bool> shrinks = LzwShrinks(picture, io);
    if (!shrinks)
        return false;
    if (!*shrinks)
        *coding = Coding::Plain;
    return true;
}

bool WriteStreamPieces(PdfObjectWriter& out, const uint8_t* data, size_t size, IOControl& io) {
    constexpr size_t kPiece = 1 << 20;
    const int pieces = static_cast<int>((size + kPiece - 1) / kPiece);
    RowProgress progress(io, pieces);
    for (int i = 0; i < pieces; ++i) {
        const size_t offset = static_cast<size_t>(i) * kPiece;
        const size_t length = std::min(kPiece, size - offset);
        if (!progress.Step(i) ||
            !out.Write(reinterpret_cast<const char*>(data + offset), static_cast<qint64>(length)))
            return false;
    }
    progress.Step(pieces);
    return true;
}

WriteStatus WriteCoded(PdfObjectWriter& out, const EncodedImage& coded, IOControl& io, int object,
                       const QByteArray& iccSpace) {
    const QByteArray head = coded.head + " /ColorSpace " + SpaceOr(iccSpace, coded.colorSpace);
    if (!coded.lengthObject)
        return WriteWholeStream(out, object, head, coded.data.data(), coded.data.size(), io)
                   ? WriteStatus::Ok
                   : WriteStatus::Failed;
    const int lengthObject = out.Reserve();
    const bool ok =
        out.BeginObject(object) &&
        out.Write(head + " /Length " + QByteArray::number(lengthObject) + " 0 R >>\nstream\n") &&
        WriteStreamPieces(out, coded.data.data(), coded.data.size(), io) &&
        out.Write("\nendstream") && out.EndObject() &&
        out.WriteObject(lengthObject, QByteArray::number(static_cast<qint64>(coded.data.size())));
    return ok ? WriteStatus::Ok : WriteStatus::Failed;
}

// Uncompressed or LZW rows coded here, streamed out as they come, so no
// second copy of the picture is held.
WriteStatus WriteRows(PdfObjectWriter& out, const Picture& picture, Coding coding, IOControl& io,
                      int object, const QByteArray& iccSpace) {
    if (!SettleLzw(picture, io, &coding))
        return WriteStatus::Failed;
    const int lengthObject = out.Reserve();
    const QByteArray colorSpace = SpaceOr(iccSpace, ColorSpaceFor(StoredFormat(picture.format)));
    if (!out.BeginObject(object) ||
        !out.Write(CodedHead(picture, coding) + " /ColorSpace " + colorSpace + " /Length " +
                   QByteArray::number(lengthObject) + " 0 R >>\nstream\n"))
        return WriteStatus::Failed;
    qint64 length = 0;
    const auto sink = [&](const uint8_t* data, size_t size) {
        length += static_cast<qint64>(size);
        return out.Write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    };
    const bool coded = coding == Coding::Flate ? CodeFlateRows(picture, io, sink)
                                               : CodeRows(picture, coding == Coding::Lzw, io, sink);
    if (!coded && !out.FileFailed() && detail::TakeOutOfMemory()) {
        detail::NoteOutOfMemory(); // for the caller, who names the picture
        return WriteStatus::PictureFailed;
    }
    if (!coded || !out.Write("\nendstream") || !out.EndObject() ||
        !out.WriteObject(lengthObject, QByteArray::number(length)))
        return WriteStatus::Failed;
    return WriteStatus::Ok;
}

// A PNG's own image data: the predictor bytes PNG puts before each row are
// what PDF's /Predictor 15 reads.
WriteStatus WritePngPassthrough(PdfObjectWriter& out, const Picture& picture, IOControl& io,
                                int object, const QByteArray& iccSpace) {
    const PngSource& png = *picture.png;
    QByteArray colorSpace = SpaceOr(iccSpace, png.colors == 3 ? "/DeviceRGB" : "/DeviceGray");
    if (png.palette)
        colorSpace = "[/Indexed " + SpaceOr(iccSpace, "/DeviceRGB") + " " +
                     QByteArray::number(png.paletteRgb.size() / 3 - 1) + " <" +
                     QByteArray(reinterpret_cast<const char*>(png.paletteRgb.data()),
                                static_cast<qsizetype>(png.paletteRgb.size()))
                         .toHex() +
                     ">]";
    const QByteArray extra = " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " +
                             QByteArray::number(png.colors) + " /BitsPerComponent " +
                             QByteArray::number(png.depth) + " /Columns " +
                             QByteArray::number(picture.width) + " >>";
    const QByteArray head = ImageDict(picture, colorSpace, png.depth, extra);
    const size_t size = png.DataSize();
    if (!out.BeginObject(object) ||
        !out.Write(head + " /Length " + QByteArray::number(static_cast<qint64>(size)) +
                   " >>\nstream\n"))
        return WriteStatus::Failed;
    RowProgress progress(io, static_cast<int>(png.idat.size()));
    for (size_t i = 0; i < png.idat.size(); ++i) {
        const PngSource::Piece& piece = png.idat[i];
        if (!progress.Step(static_cast<int>(i)) ||
            !out.Write(reinterpret_cast<const char*>(png.file.data() + piece.offset),
                       static_cast<qint64>(piece.size)))
            return WriteStatus::Failed;
    }
    progress.Step(static_cast<int>(png.idat.size()));
    return out.Write("\nendstream") && out.EndObject() ? WriteStatus::Ok : WriteStatus::Failed;
}

// A TIFF page's G4 strip, checked at load, as the image data.
WriteStatus WriteG4Passthrough(PdfObjectWriter& out, const Picture& picture, IOControl& io,
                               int object, const QByteArray& iccSpace) {
    const TiffG4Source& g4 = *picture.g4;
    const QByteArray dict =
        CcittHead(picture, g4.blackIs1) + " /ColorSpace " + SpaceOr(iccSpace, "/DeviceGray");
    return WriteWholeStream(out, object, dict, g4.strip.data(), g4.strip.size(), io)
               ? WriteStatus::Ok
               : WriteStatus::Failed;
}

// Under Flate, a PNG held without pixels is its own data.
bool PngPassesThrough(const Picture& picture, PdfCompression compression) {
    return compression == PdfCompression::Flate && picture.png && !picture.HasPixels();
}

// Where 1-bit pages are coded with G4, a G4 strip held without pixels is
// that coding already.
bool G4PassesThrough(const Picture& picture, PdfCompression compression, bool archival,
                     const CodingOptions& options) {
    return picture.g4 && !picture.HasPixels() &&
           CodingFor(picture, compression, archival, options) == Coding::Ccitt;
}

bool CanPassThrough(const Picture& picture) {
    return picture.jpeg && picture.jpeg->bytes && !picture.jpeg->bytes->empty() &&
           (picture.jpeg->components == 1 || picture.jpeg->components == 3 ||
            picture.jpeg->components == 4);
}

// The device colour family each kind of image is written in.
ImageColor ColorOf(const Picture& picture, bool passthroughJpeg) {
    if (passthroughJpeg)
        return picture.jpeg->components == 4   ? ImageColor::Cmyk
               : picture.jpeg->components == 1 ? ImageColor::Gray
                                               : ImageColor::Rgb;
    if (picture.png && !picture.HasPixels())
        return picture.png->colors == 1 && !picture.png->palette ? ImageColor::Gray
                                                                 : ImageColor::Rgb;
    return StoredFormat(picture.format) == PixelFormat::RGB8 ? ImageColor::Rgb : ImageColor::Gray;
}

// The colour channels of a colour family, which a profile must match.
int ChannelsOf(ImageColor color) {
    switch (color) {
    case ImageColor::Gray:
        return 1;
    case ImageColor::Cmyk:
        return 4;
    case ImageColor::Rgb:
        break;
    }
    return 3;
}

// Uncompressed or LZW rows into `coded`. The code is held anyway, so LZW is
// coded once and kept only when it is no larger than the rows (the rule
// SettleLzw applies to streamed pages); otherwise the rows go in as they are.
bool CodeRowsHeld(const Picture& picture, bool lzw, IOControl& io, EncodedImage* coded) {
    const size_t plain = StoredRows(picture).Size() * static_cast<size_t>(picture.height);
    bool larger = false;
    const bool done = CodeRows(picture, lzw, io, [&](const uint8_t* data, size_t size) {
        coded->data.insert(coded->data.end(), data, data + size);
        larger = lzw && coded->data.size() > plain;
        return !larger;
    });
    if (!larger)
        return done;
    coded->data.clear();
    coded->head = CodedHead(picture, Coding::Plain);
    return CodeRowsHeld(picture, false, io, coded);
}

} // namespace

WriteStatus WriteImageObject(PdfObjectWriter& out, const Picture& picture,
                             PdfCompression compression, IOControl& io, int* object, bool archival,
                             ImageColor* color, const CodingOptions& options) {
    if (picture.IsEmpty())
        return WriteStatus::Failed;
    const bool jpegPassthrough = compression == PdfCompression::Dct && CanPassThrough(picture);
    const bool pngPassthrough = PngPassesThrough(picture, compression);
    const bool g4Passthrough = G4PassesThrough(picture, compression, archival, options);
    const ImageColor written = picture.encoded && !picture.HasPixels()
                                   ? picture.encoded->color
                                   : ColorOf(picture, jpegPassthrough);
    if (color)
        *color = written;
    QByteArray iccSpace; // empty: the device space
    if (!WriteIccColorSpace(out, picture.icc, ChannelsOf(written), iccSpace))
        return WriteStatus::Failed;
    *object = out.Reserve();
    if (jpegPassthrough)
        return WritePassthrough(out, picture, io, *object, iccSpace);
    if (pngPassthrough)
        return WritePngPassthrough(out, picture, io, *object, iccSpace);
    if (g4Passthrough)
        return WriteG4Passthrough(out, picture, io, *object, iccSpace);
    // Coded ahead on a worker thread for these settings: written as it is.
    if (picture.encoded && picture.encoded->compression == compression &&
        picture.encoded->archival == archival && picture.encoded->options == options)
        return WriteCoded(out, *picture.encoded, io, *object, iccSpace);
    if (picture.pixels.size() < picture.Stride() * static_cast<size_t>(picture.height))
        return WriteStatus::Failed;
    const Coding coding = CodingFor(picture, compression, archival, options);
    if (HasLengthObject(coding) || FlateWhileWriting(picture, coding))
        return WriteRows(out, picture, coding, io, *object, iccSpace);
    EncodedImage coded;
    if (!EncodeImage(picture, compression, archival, io, &coded, options)) {
        // Memory that ran out fails the picture, which is named; the
        // document stays usable.
        if (!detail::TakeOutOfMemory())
            return WriteStatus::Failed;
        detail::NoteOutOfMemory();
        return WriteStatus::PictureFailed;
    }
    return WriteCoded(out, coded, io, *object, iccSpace);
}

CodingOptions CodingOptionsOf(const PdfPageParams& params) {
    return {params.reduce.quality, params.reduce.Asked()};
}

bool CodesBilevelWithG4(PdfCompression compression, bool archival, const CodingOptions& options) {
    return options.ccitt && (compression == PdfCompression::Dct ||
                             WrittenCompression(compression, archival) == PdfCompression::Flate);
}

bool GoesInUnchanged(const Picture& picture, PdfCompression compression, bool archival,
                     const CodingOptions& options) {
    return (compression == PdfCompression::Dct && CanPassThrough(picture)) ||
           PngPassesThrough(picture, compression) ||
           G4PassesThrough(picture, compression, archival, options);
}

bool EncodeImage(const Picture& picture, PdfCompression compression, bool archival, IOControl& io,
                 EncodedImage* coded, const CodingOptions& options) {
    if (picture.IsEmpty() ||
        picture.pixels.size() < picture.Stride() * static_cast<size_t>(picture.height))
        return false;
    const Coding coding = CodingFor(picture, compression, archival, options);
    if (FlateWhileWriting(picture, coding))
        return false; // the writer codes it
    coded->compression = compression;
    coded->archival = archival;
    coded->options = options;
    coded->color = ColorOf(picture, false);
    coded->head = CodedHead(picture, coding);
    coded->colorSpace = ColorSpaceFor(StoredFormat(picture.format));
    coded->lengthObject = HasLengthObject(coding);
    coded->data.clear();
    try {
        switch (coding) {
        case Coding::Dct:
            return CodeDct(picture, io, options.quality, &coded->data);
        case Coding::Ccitt:
            io.Progress(0);
            return !io.Aborted() &&
                   EncodeCcittG4(picture.pixels.data(), picture.width, picture.height,
                                 picture.Stride(), &coded->data) &&
                   !io.Aborted();
        case Coding::Flate:
            return CodeFlate(picture, io, &coded->data);
        case Coding::Plain:
        case Coding::Lzw:
            return CodeRowsHeld(picture, coding == Coding::Lzw, io, coded);
        }
    } catch (const std::bad_alloc&) {
        detail::NoteOutOfMemory();
        coded->data.clear();
    }
    return false;
}

} // namespace imaging
