#pragma once
// One-line writers of the records that installers leave on a machine, for the
// installed-program lister's tests and benches: Uninstall keys as NSIS, Inno
// Setup and the Windows Installer write them, the Installer's per-product
// properties, install logs, and program files with a version resource.
//
//   TMachineFixture m;
//   m.Windows7();
//   NsisProgram(m, "Acme Notes", "C:\\Program Files\\Acme Notes", "Acme Ltd");
//   MsiProgram(m, "{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}", "Photo Quick", "C:\\Program Files\\Photo Quick");
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "support/machine_fixture.h"
#include "support/wine/version_resource_image.h"

namespace program_records {

inline const QString kUninstall =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
inline const QString kUserUninstall =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
inline const QString kUserData =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\");

using TValues = QList<QPair<QString, QString>>;

// A PE file whose version resource holds these items (empty ones left out).
inline QByteArray Program(const QString& ProductName, const QString& ProductVersion = QString(),
                          const QString& CompanyName = QString(), const QString& FileDescription = QString(),
                          const QString& FileVersion = QString()) {
    using namespace version_image;
    QByteArray fixed(52, '\0');
    Put32(fixed, 0, VS_FFI_SIGNATURE);
    Put32(fixed, 4, 0x00010000);
    QByteArray translation(4, '\0');
    Put16(translation, 0, 0x0409);
    Put16(translation, 2, 0x04B0);
    QList<QByteArray> items;
    const QPair<const char*, QString> all[] = {{"CompanyName", CompanyName},
                                               {"FileDescription", FileDescription},
                                               {"FileVersion", FileVersion},
                                               {"ProductName", ProductName},
                                               {"ProductVersion", ProductVersion}};
    for (const auto& item : all)
        if (!item.second.isEmpty()) items << Node(item.first, Utf16z(item.second), true);
    const QByteArray strings = Node("StringFileInfo", {}, true, {Node("040904b0", {}, true, items)});
    const QByteArray vars = Node("VarFileInfo", {}, true, {Node("Translation", translation, false)});
    return PeImage(Node("VS_VERSION_INFO", fixed, false, {strings, vars}));
}

// An executable stand-in without version resource.
inline QByteArray PlainExe(const char* What = "program") {
    return QByteArray("MZ") + QByteArray(62, '\0') + What;
}

// An Uninstall key (KeyPath ends with the entry's own key name) with string values.
inline TMachineFixture& UninstallKey(TMachineFixture& M, const QString& KeyPath, const TValues& Values,
                                     TFixtureView View = fvDefault) {
    for (const auto& value : Values) M.Value(KeyPath, value.first, value.second, View);
    return M;
}

// What an NSIS installer writes (64-bit, SetRegView 64): quoted uninstaller
// with an argument and its quiet form, the icon with its index, the folder.
inline TMachineFixture& NsisProgram(TMachineFixture& M, const QString& Name, const QString& Folder,
                                    const QString& Publisher, TFixtureView View = fv64,
                                    const QString& Root = kUninstall) {
    const QString key = Root + Name;
    return UninstallKey(M, key,
                        {{"DisplayName", Name},
                         {"Publisher", Publisher},
                         {"UninstallString", u'"' + Folder + "\\uninstall.exe\" /user"},
                         {"QuietUninstallString", u'"' + Folder + "\\uninstall.exe\" /S"},
                         {"DisplayIcon", Folder + "\\uninstall.exe,0"},
                         {"InstallLocation", Folder}},
                        View);
}

// The Installer's packed form of a product code: each group reversed, and
// the two hex digits of each of the last eight bytes swapped.
inline QString PackedGuid(const QString& Guid) {
    QString g = Guid;
    g.remove(u'{').remove(u'}').remove(u'-');
    if (g.size() != 32) return g;
    auto reversed = [](QString S) {
        std::reverse(S.begin(), S.end());
        return S;
    };
    QString packed = reversed(g.mid(0, 8)) + reversed(g.mid(8, 4)) + reversed(g.mid(12, 4));
    for (int i = 16; i < 32; i += 2) packed += QString(g[i + 1]) + g[i];
    return packed.toUpper();
}

// A Windows Installer package: the Uninstall key with its repair command, as
// msiexec writes it, and the per-machine product properties of the SYSTEM user.
inline TMachineFixture& MsiProgram(TMachineFixture& M, const QString& Guid, const QString& Name,
                                   const QString& Folder, const QString& Publisher = QString(),
                                   TFixtureView View = fv64) {
    const QString key = kUninstall + Guid;
    TValues values = {
        {"DisplayName", Name}, {"UninstallString", "MsiExec.exe /I" + Guid}, {"InstallLocation", Folder}};
    if (!Publisher.isEmpty()) values << qMakePair(QStringLiteral("Publisher"), Publisher);
    UninstallKey(M, key, values, View);
    M.DwordValue(key, "WindowsInstaller", 1, View);
    const QString properties = kUserData + "S-1-5-18\\Products\\" + PackedGuid(Guid) + "\\InstallProperties";
    UninstallKey(M, properties, values, View);
    return M.DwordValue(properties, "WindowsInstaller", 1, View);
}

// What Inno Setup writes: "<AppId>_is1" with the application's path, its
// uninstaller unins000.exe in the folder (a 32-bit installer: Wow6432Node).
inline TMachineFixture& InnoProgram(TMachineFixture& M, const QString& AppId, const QString& Name,
                                    const QString& Folder, const QString& Publisher,
                                    TFixtureView View = fv32) {
    return UninstallKey(M, kUninstall + AppId + "_is1",
                        {{"DisplayName", Name},
                         {"Publisher", Publisher},
                         {"Inno Setup: App Path", Folder},
                         {"InstallLocation", Folder + u'\\'},
                         {"UninstallString", u'"' + Folder + "\\unins000.exe\""},
                         {"DisplayIcon", Folder + "\\" + Name.toLower().remove(u' ') + ".exe"}},
                        View);
}

// An install log as the older installers write it, one "File:" line per
// file and a "regdb key:" line per key, in the ANSI code page with CR LF.
inline QByteArray InstallLog(const QStringList& Files, const QStringList& Keys = {}) {
    QByteArray log;
    for (const QString& file : Files) log += "File: \"" + file.toLatin1() + "\"\r\n";
    for (const QString& key : Keys) log += "regdb key: " + key.toLatin1() + "\r\n";
    return log;
}

}  // namespace program_records
