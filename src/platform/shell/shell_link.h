#pragma once
// Windows shell links (".lnk" files) in their binary format, read and written
// by our own code: the header, the target's item ID list, the link info with
// the volume and the local or network path, the string data and the extra
// data blocks. Parsing checks every size and offset against the bytes it was
// given; a damaged file gives an error text, never a read past its end.
//
// TShellLink is the small object the layers above use where Windows programs
// use the shell's link object and its file interface: Load, the Get... and
// Set... calls, Save. Files are read and written through the machine's file
// calls (files.h); a saved link replaces the file atomically.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/win_types.h"

// Which structures follow the header, and how the link behaves.
constexpr DWORD SLDF_HAS_ID_LIST = 0x00000001;
constexpr DWORD SLDF_HAS_LINK_INFO = 0x00000002;
constexpr DWORD SLDF_HAS_NAME = 0x00000004;
constexpr DWORD SLDF_HAS_RELPATH = 0x00000008;
constexpr DWORD SLDF_HAS_WORKINGDIR = 0x00000010;
constexpr DWORD SLDF_HAS_ARGS = 0x00000020;
constexpr DWORD SLDF_HAS_ICONLOCATION = 0x00000040;
constexpr DWORD SLDF_UNICODE = 0x00000080;
constexpr DWORD SLDF_FORCE_NO_LINKINFO = 0x00000100;
constexpr DWORD SLDF_HAS_EXP_SZ = 0x00000200;
constexpr DWORD SLDF_HAS_DARWINID = 0x00001000;
constexpr DWORD SLDF_HAS_EXP_ICON_SZ = 0x00004000;

// Extra data blocks by signature.
constexpr DWORD EXP_SZ_LINK_SIG = 0xA0000001;       // environment-variable target
constexpr DWORD NT_CONSOLE_PROPS_SIG = 0xA0000002;  // console window
constexpr DWORD EXP_TRACKER_SIG = 0xA0000003;       // distributed link tracking
constexpr DWORD NT_FE_CONSOLE_PROPS_SIG = 0xA0000004;
constexpr DWORD EXP_SPECIAL_FOLDER_SIG = 0xA0000005;
constexpr DWORD EXP_DARWIN_ID_SIG = 0xA0000006;  // installer ("Darwin") link
constexpr DWORD EXP_SZ_ICON_SIG = 0xA0000007;    // environment-variable icon
constexpr DWORD EXP_SHIM_SIG = 0xA0000008;
constexpr DWORD EXP_PROPERTYSTORAGE_SIG = 0xA0000009;
constexpr DWORD EXP_KNOWN_FOLDER_SIG = 0xA000000B;
constexpr DWORD EXP_VISTA_ID_LIST_SIG = 0xA000000C;

// LinkInfo flags.
constexpr DWORD VolumeIDAndLocalBasePath = 0x00000001;
constexpr DWORD CommonNetworkRelativeLinkAndPathSuffix = 0x00000002;

// Show commands and GetPath flags.
constexpr DWORD SW_SHOWNORMAL = 1;
constexpr DWORD SLGP_SHORTPATH = 0x1;
constexpr DWORD SLGP_UNCPRIORITY = 0x2;
constexpr DWORD SLGP_RAWPATH = 0x4;

// No real link comes near this size; Load refuses larger files unread.
constexpr DWORD kMaxShellLinkFileSize = 16 * 1024 * 1024;

// The link info: where the target lay when the link was made.
struct TShellLinkInfo {
    bool Present = false;
    DWORD Flags = 0;
    UINT DriveType = 0;
    DWORD DriveSerialNumber = 0;
    QString VolumeLabel;
    QString LocalBasePath;
    bool LocalBasePathIsUnicode = false;  // false: read from the ANSI field alone
    QString NetName;                      // "\\server\share"
    QString DeviceName;                   // "Z:"
    DWORD NetworkProviderType = 0;
    QString CommonPathSuffix;
};

// Everything a link file holds that the program uses. Texts are the file's
// own, Unicode where the file has both forms, each ending at its first zero.
struct TShellLinkData {
    DWORD LinkFlags = 0;
    DWORD FileAttributes = 0;
    FILETIME CreationTime;
    FILETIME AccessTime;
    FILETIME WriteTime;
    DWORD FileSize = 0;
    int IconIndex = 0;
    DWORD ShowCommand = SW_SHOWNORMAL;
    WORD HotKey = 0;
    QList<QByteArray> IdList;  // the target's items, each with its own size field
    TShellLinkInfo LinkInfo;
    QString Name;  // the description
    QString RelativePath;
    QString WorkingDir;
    QString Arguments;
    QString IconLocation;
    QString EnvironmentTarget;  // target with %variables%, unexpanded
    QString IconEnvironment;    // icon with %variables%, unexpanded
    QString DarwinId;           // the installer's descriptor of an installer link
    QString TrackerMachineId;
    DWORD SpecialFolderId = 0;
    QByteArray KnownFolderId;  // 16 bytes when present
    QList<DWORD> ExtraBlocks;  // signatures of the extra data blocks, in file order
};

// Where a resolved target came from.
enum TShellLinkTargetKind { ltkNone, ltkLinkInfo, ltkEnvironment, ltkIdList, ltkInstaller };

// Parses the bytes of a link file; false with a reason in Error when they are not one or damaged.
bool ParseShellLink(const QByteArray& Bytes, TShellLinkData& Link, QString* Error = nullptr);
// As the shell reads a link: damage in the extra data keeps what was read
// before it (target, texts, icon), and Damage says what was wrong. False when
// the header, the ID list, the link info or the string data is damaged.
bool ReadShellLink(const QByteArray& Bytes, TShellLinkData& Link, QString& Damage);
// The bytes of a link: header, ID list, link info, Unicode string data and the
// environment, icon-environment and installer blocks that Link holds.
QByteArray BuildShellLink(const TShellLinkData& Link);

// The target: the link info's path (UNC first with SLGP_UNCPRIORITY), else the
// environment-variable target (expanded through the machine's environment
// unless SLGP_RAWPATH), else the path the ID list names. An ANSI-only path
// that lost characters to the code page yields to the ID list. An installer
// link has no plain path: empty, with Kind ltkInstaller.
QString ShellLinkTarget(const TShellLinkData& Link, DWORD Flags = SLGP_UNCPRIORITY,
                        TShellLinkTargetKind* Kind = nullptr);
// The file-system path an ID list names ("C:\dir\file", "\\server\share\x");
// empty when its items are not a drive or network path.
QString PathFromIdList(const QList<QByteArray>& Items);
// The items of a drive path: My Computer, the drive, one file entry per name
// (the last a folder when LastIsFolder). Empty for a path that is not "X:\...".
QList<QByteArray> IdListFromPath(const QString& Path, bool LastIsFolder);

// A shell link object: loads, answers, changes and saves one link.
class TShellLink {
public:
    // Reads and parses the file (a Windows path of the machine). A link damaged
    // only in its extra data loads with what came before the damage, and
    // LastError says what was damaged.
    HRESULT Load(const QString& FileName);
    // Writes the link: header, ID list and link info of a drive path (the
    // target's facts from the machine when it exists), or an environment block
    // for a target with %variables%, and the strings in Unicode. The file
    // becomes the object's current file.
    HRESULT Save(const QString& FileName);

    // Each copies at most Cch - 1 characters; E_INVALIDARG for a null buffer or Cch < 1.
    // GetPath answers S_FALSE with an empty text when the link names no path.
    HRESULT GetPath(QString* File, int Cch, DWORD Flags = SLGP_UNCPRIORITY) const;
    HRESULT GetDescription(QString* Name, int Cch) const;
    HRESULT GetWorkingDirectory(QString* Dir, int Cch) const;
    HRESULT GetArguments(QString* Args, int Cch) const;
    HRESULT GetIconLocation(QString* IconPath, int Cch, int* IconIndex) const;

    HRESULT SetPath(const QString& File);
    HRESULT SetDescription(const QString& Name);
    HRESULT SetWorkingDirectory(const QString& Dir);
    HRESULT SetArguments(const QString& Args);
    HRESULT SetIconLocation(const QString& IconPath, int IconIndex);

    bool IsInstallerLink() const;
    // The link as last loaded or saved, with the changes made since.
    const TShellLinkData& Data() const { return FData; }
    QString CurFile() const { return FCurFile; }
    // Why the last Load or Save failed, or the damage a loaded link had.
    QString LastError() const { return FLastError; }

private:
    TShellLinkData FData;
    QString FPath;  // the target as set or as loaded
    bool FPathSet = false;
    QString FCurFile;
    QString FLastError;

    void FillTarget(TShellLinkData& Out) const;
};
