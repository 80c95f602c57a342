#pragma once
// Every entry below a host folder, a line each: its path below the folder and,
// for a file, the SHA-1 of its bytes; a symbolic link is listed with its target,
// never followed. Two snapshots taken before and after a run tell whether the
// run changed anything in a machine folder.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

inline QStringList FolderSnapshot(const QString& Folder) {
    QStringList lines;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray digest;
        if (info.isSymLink()) {
            digest = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        lines << path.mid(Folder.size()) + u' ' + QString::fromUtf8(digest);
    }
    lines.sort();
    return lines;
}
