#pragma once

// Plain value types that cross layer boundaries: the conversion request and
// its result, the PDF settings, the add-images request and the product data.
// They carry no behaviour; an empty string means "not given".

#include "model/DocumentProperties.h"
#include "model/PageLayout.h"
#include "model/PdfCompression.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum TImageFormat : int32_t {
    ifJpg,
    ifBmp,
    ifPng,
    ifPdf,
    ifTga,
    ifTiff,
    ifGif,
    ifPsd,
    ifPcx,
    ifIco
};

// The ordinal is also the position in both sort menus and the SortMode value
// kept in the settings file.
enum TSortMode : int32_t { smByName, smByDateModified, smByType, smBySize };

enum TSortType : int32_t { stAscend, stDescend };

enum TRemoveImagesMode : int32_t { mdRemoveSelected, mdRemoveAll };

enum TAddImagesMode : int32_t { mdAddSelected, mdAddFolder };

enum ConvertMode : int32_t { cmMiniMode, cmNormalMode };

struct TPdfFormatInfo {
    PdfCompression Compression = PdfCompression::None; // as chosen, before the archival rule
    int32_t PageW = 0;                                 // points
    int32_t pageH = 0;                                 // points
    bool PdfA = false;                                 // archival PDF (PDF/A-2b)
    QString OcrLanguages; // "eng+deu": an invisible text layer read by OCR; empty: none
    TPageLayout Layout;   // orientation, margins, fit, cells per page
    DocumentProperties Properties;
};

// Settings records of the optional processing steps. No caller fills them;
// they exist so that the request keeps its shape.
struct TSizeInfo;
struct TRotateInfo;
struct TWaterMarkInfo;
struct TCorrectInfo;
struct TBorderInfo;
struct TCropInfo;

// The skip marker: a destination entry that tells the engine to leave its
// picture out while keeping sources and destinations paired by index.
inline const QString kSkipMarker = QStringLiteral("skip");

struct TConvertInfo {
    QString ProgramName;
    QString DesFolder;
    QString EdtName;
    int32_t ImageCount = 0;
    TImageFormat Format = ifPdf;
    QStringList SrcFiles;
    // Present (one entry per source) for separate documents, absent for one
    // multipage document.
    std::optional<QStringList> DesFiles;
    TPdfFormatInfo* PFormatInfo = nullptr; // stays the caller's
    const TSizeInfo* PSizeInfo = nullptr;
    const TRotateInfo* PRotate = nullptr;
    const TWaterMarkInfo* PWMInfo = nullptr;
    const TCorrectInfo* PCorrect = nullptr;
    const TBorderInfo* PBorder = nullptr;
    const TCropInfo* PCrop = nullptr;
    int32_t PreNameIdx = 0;
    int32_t sufNameIdx = 0;
    // Separate documents: the destinations the user agreed to overwrite while
    // they were named. A file that carries any other destination's name when
    // it is written is kept, and the new file takes the next free name.
    QStringList OverwriteFiles;
    // A clash answer given with "Apply to all" while naming (a modal result),
    // 0 when none; it also settles clashes of numbered frame files.
    int32_t ConflictAnswerForAll = 0;
    bool InOneDoc = false;
    ::ConvertMode ConvertMode = cmNormalMode;
    QObject* Progress = nullptr;     // caller's progress bar, mini mode only
    QObject* lbl_FileName = nullptr; // caller's file-name label, mini mode only
};

struct TConvertReturnInfo {
    // Documents in one-document mode, pictures otherwise.
    int32_t Converted = 0;
    int32_t Total = 0;
    // Pictures in both modes, for what the user reads: pictures with a page
    // (or a file) that was written, of the pictures given.
    int32_t PicturesConverted = 0;
    int32_t PicturesTotal = 0;
};

struct TAddImageInfo {
    TAddImagesMode Mode = mdAddSelected;
    QStringList ImageFiles;
    QString Dir;
    bool Recursive = false;
};

struct TProgramInfo {
    QString AppName;
    QString AppVerName;
    QString VersionInfo;
    QString VersionBuild;
    QString AppCopyright;
    QString AppPublisher;
    QString AppHelpURL;
    QString AppPublisherURL;
    QString AppSupportURL;
    QString AppUpdatesURL;
    QString SupportMail;
    QString FeedbackURL;
    QString DownloadFAQUR;
    QString FAQUR;
};
