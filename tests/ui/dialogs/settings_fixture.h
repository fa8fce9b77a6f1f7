#pragma once

#include "ui/support/message_boxes.h"
#include "ui/theme/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A settings file in a temporary folder, seeded as text (so values come back as a
// restarted program reads them), and a way to see what actually reached the disk.
class SettingsFixture {
public:
    explicit SettingsFixture(const QByteArray &ini = QByteArray()) {
        path_ = dir_.filePath(QStringLiteral("quorvin_settings.ini"));
        if (!ini.isEmpty()) {
            QFile file(path_);
            if (file.open(QIODevice::WriteOnly))
                file.write(ini);
        }
        settings_ = settings_store::open(path_);
    }

    // Settings whose file cannot be written: its folder is a plain file. Creating the
    // file fails for every user, root included.
    static std::unique_ptr<SettingsFixture> unwritable() {
        auto fixture = std::make_unique<SettingsFixture>();
        fixture->path_ = fixture->dir_.filePath(QStringLiteral("blocker/quorvin_settings.ini"));
        fixture->block();
        fixture->settings_ = settings_store::open(fixture->path_);
        return fixture;
    }

    // Makes the folder of an unwritable() fixture a real folder, so writes succeed.
    bool unblock() {
        const QString folder = QFileInfo(path_).absolutePath();
        return QFile::remove(folder) && QDir().mkpath(folder);
    }

    // Puts a plain file in place of the settings file's folder (and what it held) again.
    bool block() {
        const QString folder = QFileInfo(path_).absolutePath();
        QDir(folder).removeRecursively();
        QFile file(folder);
        return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
    }

    QSettings &settings() { return *settings_; }
    const QString &path() const { return path_; }

    // Settings of another running copy of the program on the same file. They are reached
    // through a link to its folder, because settings objects on one path in one process
    // share what they hold; these read and write the file on their own.
    std::unique_ptr<QSettings> other_copy() {
        const QString link = dir_.filePath(QStringLiteral("other_copy"));
        if (!QFileInfo::exists(link) && !QFile::link(QFileInfo(path_).absolutePath(), link))
            return nullptr;
        return std::make_unique<QSettings>(QDir(link).filePath(QFileInfo(path_).fileName()),
                                           settings_->format());
    }

    QByteArray file_bytes() const {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The file as written, read through a copy: settings objects on one path share
    // what they hold in memory, so only a copy shows the disk.
    std::unique_ptr<QSettings> on_disk() {
        const QString copy = dir_.filePath(QStringLiteral("copy_%1.ini").arg(++copies_));
        QFile::copy(path_, copy);
        return std::make_unique<QSettings>(copy, QSettings::IniFormat);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<QSettings> settings_;
    int copies_ = 0;
};

// Hand-edited settings files that Qt reads as malformed (its status turns to a format
// error), each with the lines "retention=7" under [backups] and "font_size=11" under
// [appearance] that Qt still reads.
inline QList<QPair<const char *, QByteArray>> malformed_settings_files() {
    return {
        {"byte-order mark", QByteArray("\xEF\xBB\xBF[appearance]\nfont_size=11\n[backups]\nretention=7\n")},
        {"unclosed section", QByteArray("[backups]\nretention=7\n[appearance\nfont_size=11\n")},
        {"line without =",
         QByteArray("[backups]\nretention=7\n[appearance]\nfont_size=11\njust some words\n")},
        {"control bytes line", QByteArray("[backups]\nretention=7\n[appearance]\n\x01\x02\nfont_size=11\n")},
        {"control byte before a section",
         QByteArray("[backups]\nretention=7\n\x01[appearance]\nfont_size=11\n")},
        {"delete byte line", QByteArray("[backups]\nretention=7\n[appearance]\nfont_size=11\n\x7f\n")},
    };
}

// Counts the calls of a dialog's restyle callback and keeps what the file held at each.
struct RestyleProbe {
    int calls = 0;
    QByteArray file_at_call;

    std::function<void()> callback(SettingsFixture &fixture) {
        return [this, &fixture] {
            ++calls;
            file_at_call = fixture.file_bytes();
        };
    }
};
