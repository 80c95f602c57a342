#pragma once
// The rows of the wizard's software list and the tests that decide what is
// offered there: which installed programs are worth offering and in which
// group, which desktop and start-menu files are the user's clutter and which
// belong to Windows, and which of them are ticked for the user.
//
// The tests here need no window: they read the program's own folders (Env)
// and the Windows folders only. Substring tests ignore letter case as the
// system's code page folds it. Any thread.
#include <QString>

#include "software/autorun_analyzer.h"

class TInstalledApp;
class TFastStringList;

enum TCrapType { ctSoftware = 0, ctFile = 1, ctStartup = 2 };

// How a start-up entry is started: by a registry value (key and value name)
// or by a file (a shortcut in a Startup folder). The place as the analyzer
// reads it is kept too, so that a removal takes out exactly what was listed.
struct TStartingApp {
    QString StartupByRegKey;
    QString StartupRegEntry;
    QString StartupByFile;
    TAutorunItemKind SourceKind = aikValue;
    QString SourceKey;
    QString SourceName;
    QString ValuePart;  // one part of a value that holds several, '' for the whole value
};

// The payload of one row of the list; App belongs to the lister.
struct TCrapItem {
    TCrapType CrapType = ctSoftware;
    TInstalledApp* App = nullptr;
    QString Filename;
    TStartingApp StartApp;
};

// Str contains Sub, letter case ignored.
bool ContainsTextCI(const QString& Str, const QString& Sub);
// Equal ignoring case, "&" and leading and trailing spaces and backslashes.
bool LooseEquals(const QString& A, const QString& B);

// A maker's name among the 19 maker words, and a driver's among the 11.
bool ContainsOEMname(const QString& Text);
bool ContainsImportantWord(const QString& Text);

// Worth offering at all: not an update, a component of Windows, this program
// or a guest tool of a virtual machine. The lister's filter too.
bool IsPotentialCrapware(const TInstalledApp& App);
bool IsWindowsRelatedSoftware(const TInstalledApp& App);
bool IsDriverSoftware(const TInstalledApp& App);

// A shortcut to one of Windows' own tools, or one whose target cannot be read.
// Win8: the machine runs Windows 8 (its "Libraries" shortcut is Windows' own).
bool IsSystemShortcutFile(const QString& Filename, bool Win8);
// A desktop or start-menu file the user may remove.
bool IsDesktopOrStartMenuJunk(const QString& Filename, bool Win8);
// Files that are ticked without asking when the list is pre-ticked: links,
// never a user's own documents or folders.
bool IsPreTickedFile(const QString& Filename);

// A new computer as it came from its maker: a maker recorded and fewer than
// 100 days since Windows was installed, or none recorded and fewer than 50.
bool IsNewOEMPCVerdict(const QString& Maker, int Days);
