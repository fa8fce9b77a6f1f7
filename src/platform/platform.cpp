#include "platform/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

QString executable_file_path() {
    QString path;
    if (QCoreApplication::instance()) {
        path = QCoreApplication::applicationFilePath();
    } else {
#if defined(Q_OS_LINUX)
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#elif defined(Q_OS_WIN)
        wchar_t buffer[32768];
        const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
        path = QString::fromWCharArray(buffer, int(length));
#endif
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

QString local_app_data_base() {
    const QString value = qEnvironmentVariable("LOCALAPPDATA");
    if (!value.isEmpty())
        return value;
    return QDir(QDir::homePath()).filePath(QStringLiteral("AppData/Local"));
}

bool copy_file_keep_times(const QString &source, const QString &target, QString *error) {
    QFile in(source);
    if (!in.copy(target)) {
        if (error)
            *error = QStringLiteral("Could not copy %1 to %2: %3").arg(source, target, in.errorString());
        return false;
    }
    // QFile::copy keeps neither time on Linux; restore both from the source.
    const QFileInfo info(source);
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite) ||
        !out.setFileTime(info.fileTime(QFileDevice::FileModificationTime),
                         QFileDevice::FileModificationTime) ||
        !out.setFileTime(info.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime)) {
        if (error)
            *error = QStringLiteral("Could not keep the file times of %1: %2").arg(target, out.errorString());
        return false;
    }
    return true;
}

bool copy_tree_keep_times(const QString &source, const QString &target, QString *error) {
    if (!QDir().mkpath(target)) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1").arg(target);
        return false;
    }
    const QDir from(source);
    const QDir to(target);
    const auto entries =
        from.entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString destination = to.filePath(entry.fileName());
        const bool ok = entry.isDir() ? copy_tree_keep_times(entry.filePath(), destination, error)
                                      : copy_file_keep_times(entry.filePath(), destination, error);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace platform
