#pragma once
// The files the machine layer keeps in a machine folder of its own (hives,
// facts, attributes, restore points). Each is written through descriptors:
// a temporary file beside it, flushed, then renamed over it; never through a
// symbolic link, whether the file itself or a folder between the base and it
// is one. A save that was killed leaves its temporary behind; the next save of
// the same file and the next opening of the machine remove such strays.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

// Writes the file Path, which lies below the folder Base, atomically. False
// with Error when Path is not below Base, when the file or a folder on the way
// below Base is a symbolic link or no regular file or folder, or on a failure
// of the host. A file already there keeps its permission; a name it shares
// with another file (a hard link) is replaced, that other file stays as it is.
bool WriteOwnFile(const QString& Base, const QString& Path, const std::function<bool(QIODevice&)>& Write,
                  QString& Error);
bool WriteOwnFile(const QString& Base, const QString& Path, const QByteArray& Data, QString& Error);

// The name of a save's temporary file for the file Name: ".<name>.~<hex>".
QByteArray SaveTemporaryName(const QByteArray& Name);
// Whether Entry is a temporary of a save of Name (of any file when Name is empty).
bool IsSaveTemporary(const QByteArray& Entry, const QByteArray& Name = QByteArray());

// The temporaries of saves under way in this process, which stray removal leaves alone.
class TSaveTemporary {
public:
    TSaveTemporary(int FolderFd, const QByteArray& Name);
    ~TSaveTemporary();
    TSaveTemporary(const TSaveTemporary&) = delete;
    TSaveTemporary& operator=(const TSaveTemporary&) = delete;
    const QByteArray& Name() const { return FName; }

private:
    QByteArray FKey;
    QByteArray FName;
};

// Removes from the open folder the temporaries that killed saves of Name left
// (of any file when Name is empty); those of saves under way stay.
void RemoveStrayTemporaries(int FolderFd, const QByteArray& Name = QByteArray());
// The same for a folder by its path, the folders below it too up to Depth levels (no links followed).
void RemoveStrayTemporaries(const QString& Folder, int Depth);

// A seam for tests: called between the writing of a temporary and its rename.
// When it answers true the save stops there, as a killed one would, leaving the temporary.
void SetSaveInterruption(std::function<bool(const QByteArray& Temporary)> Interrupt);
bool SaveInterrupted(const QByteArray& Temporary);

// Opens a host file for reading without blocking on a FIFO or a device: a
// blocking descriptor of it; -2 (errno EACCES, or EISDIR for a folder) when
// the path leads to anything but a regular file; -1 with errno when it
// cannot be opened.
int OpenRegularFile(const QByteArray& HostPath);

// The folder of the machine folder that holds the restore points.
inline constexpr const char* kRestorePointsFolder = "restore-points";
// Whether Name, an entry right below a machine folder, is one of the machine's
// own (its hives, facts, attributes, drive links, restore points, or a save's
// temporary of one of them) rather than a drive's folder.
bool IsMachineOwnEntry(const QByteArray& Name);
// Removes the temporaries that killed saves left among the machine's own files.
void RemoveMachineStrays(const QString& MachineFolder);
