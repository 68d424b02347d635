#include "model/UnitDataRecord.h"
#include "model/UnitImageMask.h"

#include <gtest/gtest.h>

// Ordinals are stored in the settings file and index the sort menus, so they
// must never move.
TEST(Records, EnumerationOrdinalsAreStable) {
    EXPECT_EQ(0, smByName);
    EXPECT_EQ(1, smByDateModified);
    EXPECT_EQ(2, smByType);
    EXPECT_EQ(3, smBySize);
    EXPECT_EQ(1, stDescend);
    EXPECT_EQ(3, ifPdf);
    EXPECT_EQ(9, ifIco);
    EXPECT_EQ(1, cmNormalMode);
    EXPECT_EQ(2, msConvert);
}

TEST(Records, FreshRecordsAreEmpty) {
    TProgramInfo info;
    for (const QString* f :
         {&info.AppName, &info.AppVerName, &info.VersionInfo, &info.VersionBuild,
          &info.AppCopyright, &info.AppPublisher, &info.AppHelpURL, &info.AppPublisherURL,
          &info.AppSupportURL, &info.AppUpdatesURL, &info.SupportMail, &info.FeedbackURL,
          &info.DownloadFAQUR, &info.FAQUR})
        EXPECT_TRUE(f->isEmpty());

    TConvertInfo req;
    EXPECT_FALSE(req.DesFiles.has_value()); // a multipage request carries no destination list
    EXPECT_EQ(nullptr, req.PFormatInfo);
    EXPECT_EQ(ifPdf, req.Format);
    EXPECT_EQ(cmNormalMode, req.ConvertMode);

    TConvertReturnInfo ret;
    EXPECT_EQ(0, ret.Converted);
    EXPECT_EQ(0, ret.Total);
}
