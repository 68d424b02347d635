#pragma once

// A window's skin: the style sheet it was last given. Every window and dialog
// holds its own, and message boxes take their owner's.

#include <QPointer>
#include <QString>
#include <QWidget>

class TSkinData {
public:
    // The skin restyles `target` (when given) each time a file loads.
    explicit TSkinData(QWidget* target = nullptr);

    bool LoadFromCompressedFile(const QString& path); // ".skn"
    bool LoadFromFile(const QString& path);           // ".ini"

    const QString& StyleSheet() const { return FStyleSheet; }
    bool IsEmpty() const { return FStyleSheet.isEmpty(); }
    QString FileName() const { return FFileName; }

private:
    void Use(const QString& styleSheet, const QString& path);

    QPointer<QWidget> FTarget;
    QString FStyleSheet;
    QString FFileName;
};

// The rule every window follows: a file that exists is loaded by its
// extension in lower case, ".skn" compressed and ".ini" plain; any other
// extension, a missing file or an empty path loads nothing and the skin stays
// as it was. True when a skin was loaded.
bool ApplySkinFile(TSkinData& skin, const QString& path);
