/*
 * Writes a picture as a PDF image object by one of three routes: its JPEG source copied unchanged,
 * its pixels coded as a new JPEG, or its rows written plain or LZW-coded. WriteImageObject picks
 * the route, has the ICC colour space written first and hands its name and the reserved object
 * number on. Both pixel routes take their rows from StoredRows, and RowProgress carries progress
 * and abort requests. Output goes straight to the writer, so a failure can leave a half-written
 * object that the caller has to roll back, as PdfDocument::AddPage does.
 */
#include "imaging/PdfImageStream.h"

#include "imaging/JpegSource.h"
#include "imaging/PdfIccColorSpace.h"
#include "imaging/PdfJpegEncode.h"
#include "imaging/PdfLzw.h"

#include <QByteArray>

#include <algorithm>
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

// The 127 rounds to the nearest value: 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177.
// Alpha 0 gives 255 and alpha 255 gives the value itself.
uint8_t OverWhite(uint8_t value, uint8_t alpha) {
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Rows of the picture in their stored form; alpha is composited onto white
// one row at a time, so no second copy of the picture is made.
class StoredRows {
public:
    // The row buffer is allocated only for a picture with alpha; Row takes an empty buffer as the
    // sign that the pixels can be used as they are.
    explicit StoredRows(const Picture& picture)
        : picture_(picture), stored_(StoredFormat(picture.format)),
          size_(static_cast<size_t>(BytesPerRow(stored_, picture.width))) {
        if (HasAlpha(picture.format))
            row_.resize(size_);
    }

    size_t Size() const { return size_; }
    PixelFormat Format() const { return stored_; }

    // Without alpha the pointer leads into the picture itself; with alpha it leads into a buffer
    // that the next call overwrites, so a row must be used up before the next is asked for. There
    // is no range check: WriteImageObject makes sure beforehand that the pixels cover the full
    // height.
    const uint8_t* Row(int y) {
        const uint8_t* src = picture_.pixels.data() + picture_.Stride() * static_cast<size_t>(y);
        if (row_.empty())
            return src;
        const int channels = stored_ == PixelFormat::Gray8 ? 1 : 3;
        for (int x = 0; x < picture_.width; ++x) {
            // Alpha follows the colour channels: byte 1 of a GrayA8 pixel, byte 3 of an RGBA8 one.
            // Hence the step of channels + 1 below.
            const uint8_t alpha = src[channels];
            for (int c = 0; c < channels; ++c)
                row_[static_cast<size_t>(x) * channels + c] = OverWhite(src[c], alpha);
            src += channels + 1;
        }
        return row_.data();
    }

private:
    // Held by reference, so the picture must outlive this object.
    const Picture& picture_;
    PixelFormat stored_;
    // Bytes of one stored row; with alpha dropped this is less than the picture's stride.
    size_t size_;
    std::vector<uint8_t> row_;
};

// Bilevel shares /DeviceGray with Gray8; at one bit per component a 0 is black and a 1 is white.
QByteArray ColorSpaceFor(PixelFormat stored) {
    return stored == PixelFormat::RGB8 ? "/DeviceRGB" : "/DeviceGray";
}

// The dictionary is left open: the caller appends /Length, as a number or as a reference, and the
// closing brackets.
QByteArray ImageDict(const Picture& picture, const QByteArray& colorSpace, int bits,
                     const QByteArray& extra) {
    return "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(picture.width) +
           " /Height " + QByteArray::number(picture.height) + " /ColorSpace " + colorSpace +
           " /BitsPerComponent " + QByteArray::number(bits) + extra;
}

// Reports progress when the percentage changes and tells whether to stop.
class RowProgress {
public:
    // Zero rows count as one, so that Step does not divide by zero.
    RowProgress(IOControl& io, int rows) : io_(io), rows_(rows > 0 ? rows : 1) {}
    // With 2000 rows, rows 0 to 19 all give 0 percent and cause one report, but the abort is asked
    // for at each step. The product is taken in 64 bits because row * 100 would overflow an int
    // beyond some 21 million rows.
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
    // Starts at -1 so that 0 percent is reported too.
    int last_ = -1;
};

// An image object whose data is known in full, written in pieces so that
// progress is reported and an abort is noticed.
bool WriteWholeStream(PdfObjectWriter& out, int object, const QByteArray& dictHead,
                      const uint8_t* data, size_t size, IOControl& io) {
    if (!out.BeginObject(object) ||
        !out.Write(dictHead + " /Length " + QByteArray::number(static_cast<qint64>(size)) +
                   " >>\nstream\n"))
        return false;
    constexpr size_t kPiece = 1 << 20;
    // Rounded up: 2.5 MiB makes three pieces, the last of half a MiB.
    const int pieces = static_cast<int>((size + kPiece - 1) / kPiece);
    RowProgress progress(io, pieces);
    for (int i = 0; i < pieces; ++i) {
        const size_t offset = static_cast<size_t>(i) * kPiece;
        const size_t length = std::min(kPiece, size - offset);
        if (!progress.Step(i) ||
            !out.Write(reinterpret_cast<const char*>(data + offset), static_cast<qint64>(length)))
            return false;
    }
    // Reports the full 100 percent. The result is ignored: with the data already out, an abort no
    // longer stops the object from being finished.
    progress.Step(pieces);
    return out.Write("\nendstream") && out.EndObject();
}

// Relies on CanPassThrough for a non-null source with an open file and for 1, 3 or 4 components; 3
// is the case that keeps the initial /DeviceRGB.
WriteStatus WritePassthrough(PdfObjectWriter& out, const Picture& picture, IOControl& io,
                             int object, const QByteArray& iccSpace) {
    const JpegSource& jpeg = *picture.jpeg;
    QByteArray colorSpace = "/DeviceRGB";
    QByteArray extra = " /Filter /DCTDecode";
    if (jpeg.components == 1)
        colorSpace = "/DeviceGray";
    if (jpeg.components == 4) {
        colorSpace = "/DeviceCMYK";
        // Turns each of the four channels round, so that a stored 255 reads as no ink and a 0 as
        // full ink.
        if (jpeg.adobeInverted)
            extra += " /Decode [1 0 1 0 1 0 1 0]";
    }
    if (!iccSpace.isEmpty())
        colorSpace = iccSpace;
    const QByteArray dict = ImageDict(picture, colorSpace, 8, extra);
    if (!out.BeginObject(object) ||
        !out.Write(dict + " /Length " + QByteArray::number(jpeg.size) + " >>\nstream\n"))
        return WriteStatus::Failed;
    // Copied file to file in pieces, so progress is reported and an abort is
    // noticed; then checked to be the file judged at load, as it may have
    // changed since.
    const qint64 start = out.Offset();
    constexpr qint64 kPiece = 8 << 20;
    const int pieces = static_cast<int>((jpeg.size + kPiece - 1) / kPiece);
    RowProgress progress(io, pieces);
    for (int i = 0; i < pieces; ++i) {
        // kPiece is 64 bits wide, so the offset does not overflow in files above 2 GiB.
        const qint64 offset = i * kPiece;
        if (!progress.Step(i) ||
            !out.CopyFrom(jpeg.file->Descriptor(), offset, std::min(kPiece, jpeg.size - offset)))
            return WriteStatus::Failed;
    }
    progress.Step(pieces);
    const bool same =
        detail::StillAsChecked(jpeg, [&out, start](long long offset, size_t count, uint8_t* dest) {
            // Reads the copy in the output, not the source again, so the bytes judged are the ones
            // the PDF holds. `start` was taken after the dictionary was written and turns an
            // offset in the JPEG into one in the output.
            return out.ReadBack(start + offset, count, dest);
        });
    return same && out.Write("\nendstream") && out.EndObject() ? WriteStatus::Ok
                                                               : WriteStatus::Failed;
}

WriteStatus WriteDct(PdfObjectWriter& out, const Picture& picture, IOControl& io, int object,
                     const QByteArray& iccSpace) {
    StoredRows rows(picture);
    const uint8_t* pixels = picture.pixels.data();
    size_t stride = picture.Stride();
    std::vector<uint8_t> flattened;
    // EncodeJpeg wants the whole picture at once, so here the rows with alpha removed are gathered
    // into a full second copy; a picture without alpha is coded from its own pixels.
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
    // EncodeJpeg is not given `io`, so an abort can only be noticed before and after it.
    if (io.Aborted())
        return WriteStatus::Failed;
    std::vector<uint8_t> jpeg;
    const bool gray = rows.Format() == PixelFormat::Gray8;
    if (!EncodeJpeg(pixels, picture.width, picture.height, stride, gray, &jpeg))
        return WriteStatus::Failed;
    if (io.Aborted())
        return WriteStatus::Failed;
    const QByteArray head =
        ImageDict(picture, iccSpace.isEmpty() ? ColorSpaceFor(rows.Format()) : iccSpace, 8,
                  " /Filter /DCTDecode");
    if (!WriteWholeStream(out, object, head, jpeg.data(), jpeg.size(), io))
        return WriteStatus::Failed;
    return WriteStatus::Ok;
}

// Uncompressed or LZW rows, streamed out as they are coded; the length
// follows in its own object.
WriteStatus WriteRows(PdfObjectWriter& out, const Picture& picture, bool lzw, IOControl& io,
                      int object, const QByteArray& iccSpace) {
    StoredRows rows(picture);
    const int bits = rows.Format() == PixelFormat::Bilevel ? 1 : 8;
    // The dictionary goes out before the data is coded, so the length is not known yet. It gets an
    // object number now and its value after the last row.
    const int lengthObject = out.Reserve();
    QByteArray head =
        ImageDict(picture, iccSpace.isEmpty() ? ColorSpaceFor(rows.Format()) : iccSpace, bits,
                  lzw ? " /Filter /LZWDecode" : "");
    head += " /Length " + QByteArray::number(lengthObject) + " 0 R >>\nstream\n";
    if (!out.BeginObject(object) || !out.Write(head))
        return WriteStatus::Failed;

    std::optional<LzwEncoder> encoder;
    if (lzw)
        encoder.emplace();
    qint64 length = 0;
    auto flush = [&]() {
        length += static_cast<qint64>(encoder->Size());
        const bool ok = out.Write(reinterpret_cast<const char*>(encoder->Data()),
                                  static_cast<qint64>(encoder->Size()));
        encoder->Clear();
        return ok;
    };
    RowProgress progress(io, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        if (!progress.Step(y))
            return WriteStatus::Failed;
        const uint8_t* row = rows.Row(y);
        if (lzw) {
            encoder->Write(row, rows.Size());
            // Coded bytes are collected up to 64 KiB, which spares a write for each row.
            if (encoder->Size() >= (1 << 16) && !flush())
                return WriteStatus::Failed;
        } else {
            if (!out.Write(reinterpret_cast<const char*>(row), static_cast<qint64>(rows.Size())))
                return WriteStatus::Failed;
            length += static_cast<qint64>(rows.Size());
        }
    }
    if (lzw) {
        // Finish still adds the pending code and the end code, so the last flush must follow it;
        // only then is `length` complete.
        encoder->Finish();
        if (!flush())
            return WriteStatus::Failed;
    }
    // The newline before endstream is not part of the data and is left out of `length`.
    if (!out.Write("\nendstream") || !out.EndObject() ||
        !out.WriteObject(lengthObject, QByteArray::number(length)))
        return WriteStatus::Failed;
    progress.Step(picture.height);
    return WriteStatus::Ok;
}

// JPEG cannot code a side above 65500 pixels; such a picture is coded
// losslessly with LZW instead of failing.
bool FitsJpeg(const Picture& picture) {
    return picture.width <= 65500 && picture.height <= 65500;
}

// A JPEG source that fails this test is not an error: the picture is then written from its pixels.
bool CanPassThrough(const Picture& picture) {
    return picture.jpeg && picture.jpeg->file && picture.jpeg->size > 0 &&
           (picture.jpeg->components == 1 || picture.jpeg->components == 3 ||
            picture.jpeg->components == 4);
}

} // namespace

WriteStatus WriteImageObject(PdfObjectWriter& out, const Picture& picture,
                             PdfCompression compression, IOControl& io, int* object) {
    if (picture.IsEmpty())
        return WriteStatus::Failed;
    const bool passthrough = compression == PdfCompression::Dct && CanPassThrough(picture);
    // Counts the channels that go into the file: a CMYK JPEG copied unchanged needs a four-channel
    // profile, while the same picture written from its pixels needs one of one or three.
    const int channels = passthrough ? picture.jpeg->components
                         : StoredFormat(picture.format) == PixelFormat::RGB8 ? 3
                                                                             : 1;
    QByteArray iccSpace; // empty: the device space
    if (!WriteIccColorSpace(out, picture.icc, channels, iccSpace))
        return WriteStatus::Failed;
    *object = out.Reserve();
    if (passthrough)
        return WritePassthrough(out, picture, io, *object, iccSpace);
    // Checked only after the passthrough, which does not touch the pixels. Both remaining routes
    // read height rows of a full stride and would run past the end of a shorter buffer.
    if (picture.pixels.size() < picture.Stride() * static_cast<size_t>(picture.height))
        return WriteStatus::Failed;
    if (compression == PdfCompression::Dct && picture.format != PixelFormat::Bilevel &&
        FitsJpeg(picture))
        return WriteDct(out, picture, io, *object, iccSpace);
    const bool lzw = compression != PdfCompression::None;
    return WriteRows(out, picture, lzw, io, *object, iccSpace);
}

} // namespace imaging
