/*
 * Builds a throwaway program folder for the main-window tests and reads the state of a form's
 * controls by object name. A test creates a ProgramFolder, may Remove parts of it to stage a
 * missing file, and gets its location from Path, trailing slash included. Text, Index and Checked
 * all search with findChild, so the names must match the object names set on the controls.
 */
#pragma once

// What the main-window tests share: a program folder of their own, finding
// controls by name, and screenshots on request.

#include "WidgetTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace mainform {

inline const QString kAppName = QStringLiteral("Test Converter");

// AppName has to equal kAppName, from which ConfigFile builds its default path. The blank after
// 2.1 is part of the data.
inline const QByteArray kConstDat = "[Settings]\r\n"
                                    "AppName=Test Converter\r\n"
                                    "VersionInfo=2.1 \r\n"
                                    "VersionBuild=77\r\n"
                                    "AppCopyright=(C) Test\r\n"
                                    "AppPublisherURL=https://home.example.com/\r\n"
                                    "AppHelpURL=https://help.example.com/\r\n"
                                    "AppSupportURL=https://support.example.com/\r\n";

inline const QByteArray kFilterXml =
    "<Filters>\n"
    "  <Filter Name=\"JPEG (*.jpg;*.jpeg)\">\n"
    "    <Extension Value=\"*.jpg;*.jpeg\"/>\n"
    "  </Filter>\n"
    "  <Filter Name=\"PNG\"><Extension Value=\"*.png\"/></Filter>\n"
    "</Filters>\n";

// A program folder: data/ and skin/ as installed, each part optional.
class ProgramFolder {
public:
    ProgramFolder() {
        testsupport::WriteFile(Data(QStringLiteral("const.dat")), kConstDat);
        testsupport::WriteFile(Data(QStringLiteral("filter.xml")), kFilterXml);
        testsupport::WriteFile(
            SkinFile(), testsupport::ReadFile(QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn")));
    }
    QString Path() const { return dir.path() + QLatin1Char('/'); }
    QString Data(const QString& name) const { return Path() + QStringLiteral("data/") + name; }
    QString SkinFile() const { return Path() + QStringLiteral("skin/Dorozuv.skn"); }
    void Remove(const QString& file) const { QFile::remove(file); }

private:
    // Deleted with its contents when the object goes, so the object must outlive whatever still
    // uses the files.
    QTemporaryDir dir;
};

inline QString ConfigFile(const QString& appName = kAppName) {
    return testsupport::HomeDir() + QStringLiteral("/.config/") + appName +
           QStringLiteral("/config/config.ini");
}

inline QString Pictures() {
    return testsupport::HomeDir() + QStringLiteral("/Pictures/");
}

template <typename T> T* Find(const QObject& form, const char* name) {
    T* found = form.findChild<T*>(QLatin1String(name));
    // EXPECT lets the test run on, as ASSERT cannot be used in a function that returns a value;
    // the caller then receives nullptr.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QString Text(const QObject& form, const char* name) {
    // Tried with findChild, since Find would record a failure for a name that belongs to a label.
    if (auto* edit = form.findChild<QLineEdit*>(QLatin1String(name)))
        return edit->text();
    return Find<QLabel>(form, name)->text();
}

inline int Index(const QObject& form, const char* name) {
    return Find<QComboBox>(form, name)->currentIndex();
}

inline bool Checked(const QObject& form, const char* name) {
    if (auto* action = form.findChild<QAction*>(QLatin1String(name)))
        return action->isChecked();
    return Find<QAbstractButton>(form, name)->isChecked();
}

// LUMORA_SCREENSHOT_DIR collects pictures of the windows the tests open.
inline void SaveScreenshot(QWidget& window, const QString& name) {
    const QByteArray dir = qgetenv("LUMORA_SCREENSHOT_DIR");
    // save takes the picture format from the suffix of the name and does not make the folder.
    if (!dir.isEmpty())
        window.grab().save(QFile::decodeName(dir) + QLatin1Char('/') + name);
}

} // namespace mainform
