#pragma once
// Programs installed into a prefix made by Wine itself, for the tests that
// read what a real installer leaves: "Wine Notes", built here with makensis
// from our own script and installed silently (64-bit, per machine, with a
// desktop shortcut, which Wine's profile Desktop takes out into HOME); and
// its wizard form, whose uninstaller shows MUI2's pages (welcome, confirm,
// progress, finish) for a driver to press through.
//
//   TWinePrefix wine;
//   ... wine.Create(error) ...
//   if (!wine_programs::NsisAvailable()) GTEST_SKIP() << "makensis is not installed";
//   ASSERT_TRUE(wine_programs::InstallWineNotes(wine, error)) << error;
//   ASSERT_TRUE(wine_programs::InstallNsisPackage(wine, "acme", script, "AcmeNote.exe", exe, error)) <<
//   error; ASSERT_TRUE(wine_programs::InstallWineNotesWizard(wine, error)) << error; if
//   (!wine_programs::WixlAvailable()) GTEST_SKIP() << "wixl is not installed";
//   ASSERT_TRUE(wine_programs::InstallWinePhotoAlbum(wine, error)) << error;
// Header only.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <string>

#include "platform/wine_programs.h"
#include "support/program_records.h"
#include "support/wine/wine_prefix.h"

namespace wine_programs {

inline const char* const kWineNotesScript = R"(Unicode true
Target amd64-unicode
Name "Wine Notes"
OutFile "winenotes-setup.exe"
InstallDir "$PROGRAMFILES64\Wine Notes"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "winenotes.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\Wine Notes.lnk" "$INSTDIR\winenotes.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "DisplayName" "Wine Notes"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "Publisher" "Wine Test Ltd"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "UninstallString" '"$INSTDIR\uninstall.exe" /user'
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "DisplayIcon" "$INSTDIR\winenotes.exe,0"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "InstallLocation" "$INSTDIR"
SectionEnd
Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\winenotes.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes"
SectionEnd
)";

// The wizard form: a Start-menu folder, and an uninstaller with MUI2's pages.
inline const char* const kWineNotesWizardScript = R"(Unicode true
Target amd64-unicode
!include "MUI2.nsh"
Name "Wine Notes"
OutFile "winenotes-setup.exe"
InstallDir "$PROGRAMFILES64\Wine Notes"
RequestExecutionLevel admin
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_WELCOME
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"
Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "winenotes.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Wine Notes"
  CreateShortcut "$SMPROGRAMS\Wine Notes\Wine Notes.lnk" "$INSTDIR\winenotes.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "DisplayName" "Wine Notes"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "Publisher" "Wine Test Ltd"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "DisplayIcon" "$INSTDIR\winenotes.exe,0"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "InstallLocation" "$INSTDIR"
SectionEnd
Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\winenotes.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Wine Notes\Wine Notes.lnk"
  RMDir "$SMPROGRAMS\Wine Notes"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes"
SectionEnd
)";

inline bool NsisAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("makensis")).isEmpty();
}

// Why the tests that drive a real NSIS uninstaller through the Wine
// back-end cannot run here: no Wine, no makensis, no agent (it is built with
// the mingw-w64 cross compiler) or no Xvfb for Wine's windows. Empty: they can.
inline QString NsisOnWineSkipReason(const TWinePrefix& Wine) {
    if (!Wine.Available()) return QString::fromStdString(Wine.SkipReason());
    if (!NsisAvailable()) return QStringLiteral("Skipped: makensis (the nsis package) is not installed.");
    if (WineAgentPath().isEmpty())
        return QStringLiteral(
            "Skipped: the mingw-w64 cross compiler is not installed, so the Wine agent was not built.");
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("Skipped: Xvfb is not installed, and Wine's windows need a display.");
    return QString();
}

inline bool WriteHostFile(const QString& Path, const QByteArray& Data) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Data) == Data.size();
}

// Builds an NSIS installer in C:\setup of the prefix, from Script (written as
// "<Name>.nsi", its OutFile "<Name>-setup.exe") and the program file it
// packs, and runs it silently; false with a reason on failure. It may run
// again on the same prefix once the program is gone.
inline bool InstallNsisPackage(TWinePrefix& Wine, const QString& Name, const char* Script,
                               const QString& ProgramFile, const QByteArray& Program, std::string& Error) {
    const QString setup = QDir(Wine.DriveC()).filePath(QStringLiteral("setup"));
    const QString source = setup + u'/' + Name + QStringLiteral(".nsi");
    if (!QDir().mkpath(setup) || !WriteHostFile(source, Script) ||
        !WriteHostFile(setup + u'/' + ProgramFile, Program)) {
        Error = "cannot write the installer's sources";
        return false;
    }
    int exitCode = -1;
    if (!Wine.RunHost(QStringLiteral("makensis"), {QStringLiteral("-V2"), source}, Error, &exitCode))
        return false;
    if (exitCode != 0) {
        Error = "makensis failed with " + std::to_string(exitCode);
        return false;
    }
    if (!Wine.Run({QStringLiteral("C:\\setup\\") + Name + QStringLiteral("-setup.exe"), QStringLiteral("/S")},
                  Error, &exitCode))
        return false;
    if (exitCode != 0) {
        Error = "the installer failed with " + std::to_string(exitCode);
        return false;
    }
    return Wine.WaitServer(Error);
}

// "Wine Notes" from Script, the plain or the wizard form.
inline bool InstallNsisWineNotes(TWinePrefix& Wine, const char* Script, std::string& Error) {
    return InstallNsisPackage(
        Wine, QStringLiteral("winenotes"), Script, QStringLiteral("winenotes.exe"),
        program_records::Program(QStringLiteral("Wine Notes"), QStringLiteral("3.1.4"),
                                 QStringLiteral("Wine Test Ltd"), QStringLiteral("Wine Notes")),
        Error);
}

inline bool InstallWineNotes(TWinePrefix& Wine, std::string& Error) {
    return InstallNsisWineNotes(Wine, kWineNotesScript, Error);
}

inline bool InstallWineNotesWizard(TWinePrefix& Wine, std::string& Error) {
    return InstallNsisWineNotes(Wine, kWineNotesWizardScript, Error);
}

// "Wine Photo Album", a Windows Installer package built with wixl from our own
// source (64-bit, per machine) and installed silently with msiexec.
inline const char* const kWinePhotoProductCode = "{3D2C1B0A-9F8E-4D7C-B6A5-0123456789AB}";

inline const char* const kWinePhotoWixSource = R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{3D2C1B0A-9F8E-4D7C-B6A5-0123456789AB}" Name="Wine Photo Album" Language="1033" Version="1.4.0"
           Manufacturer="Wine Photo Labs" UpgradeCode="{8E7D6C5B-4A39-4281-9F0E-DCBA98765432}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" Platform="x64"/>
    <Media Id="1" Cabinet="product.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Wine Photo Album">
          <Component Id="MainExe" Guid="{5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D}" Win64="yes">
            <File Id="WinePhotoExe" Name="winephoto.exe" Source="winephoto.exe" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="MainExe"/></Feature>
  </Product>
</Wix>
)";

inline bool WixlAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("wixl")).isEmpty();
}

// Builds a Windows Installer package in C:\setup of the prefix with wixl,
// from Source (written as "<Name>.wxs", built as "<Name>.msi") and the
// program file it packs, and installs it silently with msiexec; false with a
// reason on failure.
inline bool InstallMsiPackage(TWinePrefix& Wine, const QString& Name, const char* Source,
                              const QString& ProgramFile, const QByteArray& Program, std::string& Error) {
    const QString setup = QDir(Wine.DriveC()).filePath(QStringLiteral("setup"));
    if (!QDir().mkpath(setup) || !WriteHostFile(setup + u'/' + Name + QStringLiteral(".wxs"), Source) ||
        !WriteHostFile(setup + u'/' + ProgramFile, Program)) {
        Error = "cannot write the package's sources";
        return false;
    }
    // wixl takes the files the source names from its working folder.
    QProcess wixl;
    wixl.setWorkingDirectory(setup);
    wixl.start(QStringLiteral("wixl"), {QStringLiteral("-a"), QStringLiteral("x64"), QStringLiteral("-o"),
                                        Name + QStringLiteral(".msi"), Name + QStringLiteral(".wxs")});
    if (!wixl.waitForFinished(120000) || wixl.exitCode() != 0) {
        Error = "wixl failed: " + wixl.readAllStandardError().toStdString();
        return false;
    }
    int exitCode = -1;
    if (!Wine.Run({QStringLiteral("msiexec"), QStringLiteral("/i"),
                   QStringLiteral("C:\\setup\\") + Name + QStringLiteral(".msi"), QStringLiteral("/qn")},
                  Error, &exitCode))
        return false;
    if (exitCode != 0) {
        Error = "msiexec failed with " + std::to_string(exitCode);
        return false;
    }
    return Wine.WaitServer(Error);
}

inline bool InstallWinePhotoAlbum(TWinePrefix& Wine, std::string& Error) {
    return InstallMsiPackage(Wine, QStringLiteral("winephoto"), kWinePhotoWixSource,
                             QStringLiteral("winephoto.exe"), program_records::PlainExe("Wine Photo Album"),
                             Error);
}

}  // namespace wine_programs
