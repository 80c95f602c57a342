#pragma once
// A Windows machine for a test, laid out in a temporary folder in a few lines:
//
//   TMachineFixture m;
//   m.Windows7()
//       .Value("HKLM\\Software\\Vendor\\App", "InstallDir", "C:\\Program Files (x86)\\App")
//       .File("C:\\Program Files (x86)\\App\\app.exe", "MZ")
//       .LinkOutside("C:\\users\\user\\Desktop");
//   m.Open();  // the machine is now CurrentMachine(); the destructor lets it go
//
// Files and folders are made on the host at once (their folders too, matched
// without regard to case against what is there); attributes, times and
// registry keys are applied through the machine's own calls when Open runs,
// so they are kept the way the layer keeps them. Registry paths take the long
// or short root names ("HKEY_LOCAL_MACHINE\..." or "HKLM\..."); the view is
// the program's own (32-bit on a 64-bit machine) unless fv32 or fv64 is given.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "platform/machine.h"

enum TFixtureView { fvDefault, fv32, fv64 };

class TMachineFixture {
public:
    TMachineFixture();
    ~TMachineFixture();
    TMachineFixture(const TMachineFixture&) = delete;
    TMachineFixture& operator=(const TMachineFixture&) = delete;

    // The machine as a whole. A fixture is a 64-bit machine unless told otherwise.
    TMachineFixture& Win64(bool On = true);
    // A plain Windows 7 SP1 layout (x64, or x86 after Win64(false)): the Windows,
    // system and program folders, the user's profile, and the registry values
    // Windows keeps for version, folders and environment.
    TMachineFixture& Windows7();
    TMachineFixture& User(const QString& Name, const QString& Sid = QStringLiteral("S-1-5-21-0-0-0-1000"));
    TMachineFixture& Administrator(bool On);
    TMachineFixture& Privileges(bool Backup, bool Restore, bool Shutdown);
    // A drive with a folder of its own inside the machine (or none: a drive without media).
    TMachineFixture& Drive(QChar Letter, UINT Type, const QString& Label = QString(),
                           DWORD Serial = 0x12345678, qint64 TotalSize = qint64(64) << 30,
                           qint64 FreeSize = qint64(32) << 30, bool WithMedia = true);
    // A drive whose dosdevices link leads outside the machine, as Wine's z: leads to the host's root;
    // here it leads to (a folder of) the test's outside folder.
    TMachineFixture& DriveOutside(QChar Letter, const QString& OutsideRelative = QString());
    TMachineFixture& Process(DWORD Pid, DWORD ParentPid, const QString& ExePath,
                             const QStringList& Modules = {}, bool Is64Bit = false);
    TMachineFixture& KeyOwner(const QString& KeyPath, const QString& Owner);
    TMachineFixture& KeyOwner(const QString& KeyPath, const TKeyOwner& Owner);
    // Any other fact.
    TMachineFixture& Facts(const std::function<void(TMachineFacts&)>& Change);
    // machine.json exactly as given (for damaged files).
    TMachineFixture& FactsFile(const QByteArray& Json);

    // The registry.
    TMachineFixture& Key(const QString& Path, TFixtureView View = fvDefault);
    TMachineFixture& Value(const QString& KeyPath, const QString& Name, const QString& Text,
                           TFixtureView View = fvDefault);
    TMachineFixture& ExpandValue(const QString& KeyPath, const QString& Name, const QString& Text,
                                 TFixtureView View = fvDefault);
    TMachineFixture& DwordValue(const QString& KeyPath, const QString& Name, DWORD Data,
                                TFixtureView View = fvDefault);
    TMachineFixture& QwordValue(const QString& KeyPath, const QString& Name, QWORD Data,
                                TFixtureView View = fvDefault);
    TMachineFixture& MultiValue(const QString& KeyPath, const QString& Name, const QStringList& Items,
                                TFixtureView View = fvDefault);
    TMachineFixture& BinaryValue(const QString& KeyPath, const QString& Name, const QByteArray& Data,
                                 DWORD Type = 3 /* REG_BINARY */, TFixtureView View = fvDefault);
    // Hive text added as it stands after the header of "system.reg", "user.reg" or "userdef.reg".
    TMachineFixture& HiveText(const QString& HiveFile, const QString& Text);

    // Files, folders and links, by Windows path (on C: or a drive made with Drive).
    TMachineFixture& File(const QString& WindowsPath, const QByteArray& Content = QByteArray(),
                          DWORD Attributes = 0);
    TMachineFixture& Folder(const QString& WindowsPath, DWORD Attributes = 0);
    TMachineFixture& Attributes(const QString& WindowsPath, DWORD Attributes);
    // Times in UTC; an invalid time stays as the host set it.
    TMachineFixture& Times(const QString& WindowsPath, const QDateTime& Written,
                           const QDateTime& Created = QDateTime(), const QDateTime& Accessed = QDateTime());
    // A symbolic link to another place of the machine.
    TMachineFixture& Link(const QString& WindowsPath, const QString& TargetWindowsPath);
    // A scripted stand-in program (the format of platform/stand_in_script_internal.h)
    // as the file at WindowsPath; the marker line is put first when the script lacks it.
    TMachineFixture& StandIn(const QString& WindowsPath, const QString& Script);
    // A symbolic link to a folder (made if needed) of the outside folder, as
    // Wine links the profile's Desktop into the host's home. An empty folder
    // that stands there is replaced.
    TMachineFixture& LinkOutside(const QString& WindowsPath, const QString& OutsideRelative = QString());

    // A temporary folder outside the machine, the test's stand-in for the host's own files.
    QString Outside() const { return FOutside.path(); }
    QString OutsidePath(const QString& Relative) const;
    void WriteOutside(const QString& Relative, const QByteArray& Content);
    QByteArray ReadOutside(const QString& Relative) const;

    // How Open opens the machine.
    TMachineFixture& ReadOnly(bool On = true);
    TMachineFixture& AttributesInFile(bool On = true);
    // Makes the machine look served by a running wineserver (a listening socket where Wine keeps it).
    TMachineFixture& WineServerRunning();

    // Writes what is still to be written, opens the machine and makes it
    // current; a failure to open fails the test and gives nullptr.
    TMachine* Open();
    // The same without making it current or failing the test.
    std::unique_ptr<TMachine> TryOpen(QString& Error);
    // Lets the current machine go (saving it); Open may run again.
    void Close();
    TMachine* Machine() { return FMachine.get(); }

    QString Folder() const { return FDir.path(); }
    // The host path of a Windows path as the fixture lays it out (existing
    // components matched without regard to case).
    QString HostPath(const QString& WindowsPath) const;
    QByteArray ReadHost(const QString& WindowsPath) const;
    bool HostExists(const QString& WindowsPath) const;

private:
    struct TRegistryStep {
        QString Path;
        QString Name;
        DWORD Type = 0;
        QByteArray Data;
        bool KeyOnly = false;
        TFixtureView View = fvDefault;
    };
    struct TFileStep {
        QString Path;
        bool SetAttributes = false;
        DWORD Attributes = 0;
        QDateTime Written, Created, Accessed;
    };

    QTemporaryDir FDir;
    QTemporaryDir FOutside;
    std::unique_ptr<QTemporaryDir> FServerRoot;
    int FServerSocket = -1;
    bool FWin64 = true;
    TMachineFacts FFacts;
    bool FFactsChanged = false;
    QByteArray FRawFacts;
    QHash<QString, QString> FHiveText;
    std::vector<TRegistryStep> FRegistry;
    std::vector<TFileStep> FFileSteps;
    TMachineOptions FOptions;
    std::unique_ptr<TMachine> FMachine;

    // The names of a host folder by their folded spelling, as last read, and
    // the folder's change time then: a folder of thousands of files is read
    // once, not once per file laid into it.
    struct TFolderNames {
        qint64 Seconds = -1, Nanoseconds = -1;
        QHash<QString, QString> Names;
    };
    mutable QHash<QString, TFolderNames> FFolderNames;

    QString HostPathFor(const QString& WindowsPath, bool MakeFolders) const;
    // Name as it is spelt in the host folder Folder (its letter case matched), or Name when none matches.
    QString SpelledAs(const QString& Folder, const QString& Name) const;
    // The host file Path was just made: the names read of its folder take it in when they were up to
    // date before (WasCurrent), else they are read again when next needed.
    bool NamesCurrent(const QString& Folder) const;
    void Made(const QString& Path, bool WasCurrent);
    QString DriveFolder(QChar Letter) const;
    void AddValue(const QString& KeyPath, const QString& Name, DWORD Type, const QByteArray& Data,
                  TFixtureView View);
    void WriteFiles();
    bool Prepare(QString& Error);
    void ApplyRegistry(QString& Error);
    void ApplyFileSteps(QString& Error);
};
