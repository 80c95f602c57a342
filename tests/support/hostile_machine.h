#pragma once
// A machine laid out for attacks on its boundary: a sentinel host folder (the
// fixture's outside folder, which lies beside the machine folder) with files
// to aim at, and links and drives inside the machine that lead to the
// sentinel, to the folder around the machine and to the machine folder
// itself. The hostile ways are paths a program could be handed; tests run
// each through the calls that change files and check the listings after.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/win_types.h"
#include "support/machine_fixture.h"

// Lays the sentinel and the links out; call before the fixture opens the machine.
// The sentinel holds victim.txt (with an extended attribute), EmptyDir, and
// hard.txt and the read-only ro.txt for hard links.
void LayHostileMachine(TMachineFixture& Machine);
// The same on a machine of a few folders instead of the whole Windows 7 layout,
// for routines that walk every folder a way leads to again and again: a
// handful of files at each depth below a few nested folders, the links inside
// them and the hives, so the walks take the same turns in far fewer folders.
void LaySmallHostileMachine(TMachineFixture& Machine);

struct THostileWay {
    QString Label;
    QString File;       // a file reached that way
    QString Folder;     // a folder reached that way
    DWORD ChangeError;  // what a change there gets
    DWORD ReadError;    // what a read there gets (ERROR_SUCCESS where reading is allowed)
};
std::vector<THostileWay> HostileWays(const TMachineFixture& Machine);
// Sets the last-write time of a file through a handle; the error stays in GetLastError.
BOOL SetAnyTime(const QString& Path);

// Every entry below Folder: name, kind, size, mode, modification time, link
// count and change time (only when Strict), extended attributes, content hash.
QStringList HostListing(const QString& Folder, bool Strict = true);
// The machine's own files (hives, facts, drive links), drives' folders left out.
QStringList MachineOwnFiles(const QString& MachineFolder);
