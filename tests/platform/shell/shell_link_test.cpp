/*
 * Checks reading and writing of Windows shortcut files at three levels. The format tests feed
 * bytes to ParseShellLink, send data through BuildShellLink and back, and damage known files at
 * chosen offsets. The object tests drive TShellLink's setters, Save, Load and getters on a
 * simulated machine, which must be opened before files are used. The last tests compare the
 * results with the lnkinfo tool and are skipped where it is not installed. Throughout, the target
 * may come from the link info, the ID list or an environment string, and the tests pin down which
 * one wins.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "platform/files.h"
#include "platform/shell_link.h"
#include "platform/shell_link_fixtures.h"
#include "support/machine_fixture.h"

namespace {

// The length comes from the array's type, so zero bytes inside the data are kept. A pointer would
// not match this parameter, which rules out a wrong length.
template <std::size_t N>
QByteArray Bytes(const unsigned char (&Data)[N]) {
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(N));
}

// A failed parse is only reported, not fatal, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with whatever link holds.
TShellLinkData Parsed(const QByteArray& Bytes) {
    TShellLinkData link;
    QString error;
    EXPECT_TRUE(ParseShellLink(Bytes, link, &error)) << error.toStdString();
    return link;
}

// Joins both halves into one number so that times compare in a single step: high 0x01C91515 and
// low 0xF2EEE9D0 give 0x01C91515F2EEE9D0. The high half is widened before the shift, as 32 bits
// could not hold the result.
qint64 Ticks(const FILETIME& T) {
    return qint64(T.dwHighDateTime) << 32 | T.dwLowDateTime;
}

std::string S(const QString& Text) {
    return Text.toStdString();
}

QString W(const char16_t* Text) {
    return QString::fromUtf16(Text);
}

// A link's fields as TShellLink answers them.
struct TAnswers {
    // E_FAIL and -1 are values no successful answer gives, so a getter that leaves its output
    // untouched is noticed.
    HRESULT PathResult = E_FAIL;
    QString Path, Desc, WorkDir, Args, Icon;
    int IconIndex = -1;
};

// Only the result of GetPath is handed back, because it varies: an installer link answers S_FALSE
// there. The other getters must succeed for any loaded link, even when the field is empty.
TAnswers Ask(const TShellLink& Link, DWORD PathFlags = SLGP_UNCPRIORITY) {
    TAnswers a;
    a.PathResult = Link.GetPath(&a.Path, int(MAX_PATH), PathFlags);
    EXPECT_EQ(Link.GetDescription(&a.Desc, int(MAX_PATH)), S_OK);
    EXPECT_EQ(Link.GetWorkingDirectory(&a.WorkDir, int(MAX_PATH)), S_OK);
    EXPECT_EQ(Link.GetArguments(&a.Args, int(MAX_PATH)), S_OK);
    EXPECT_EQ(Link.GetIconLocation(&a.Icon, int(MAX_PATH), &a.IconIndex), S_OK);
    return a;
}

// A link to a network path, the Lanman provider's.
TShellLinkData NetworkLink(const QString& Net, const QString& Device, const QString& Suffix) {
    TShellLinkData link;
    // No ID list is flagged or filled in, so the target of such a link can come only from its
    // network names and suffix.
    link.LinkFlags = SLDF_HAS_LINK_INFO | SLDF_UNICODE;
    link.LinkInfo.Present = true;
    link.LinkInfo.Flags = CommonNetworkRelativeLinkAndPathSuffix;
    link.LinkInfo.NetworkProviderType = 0x00020000;
    link.LinkInfo.NetName = Net;
    link.LinkInfo.DeviceName = Device;
    link.LinkInfo.CommonPathSuffix = Suffix;
    return link;
}

}  // namespace

TEST(ShellLinkFormat, ReadsMicrosoftsExampleFieldByField) {
    const TShellLinkData link = Parsed(Bytes(kMsExampleLink));
    EXPECT_EQ(link.LinkFlags, DWORD(0x0008009B));
    EXPECT_EQ(link.FileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    for (const FILETIME& t : {link.CreationTime, link.AccessTime, link.WriteTime})
        EXPECT_EQ(Ticks(t), qint64(0x01C91515F2EEE9D0));
    EXPECT_EQ(link.FileSize, DWORD(0));
    EXPECT_EQ(link.IconIndex, 0);
    EXPECT_EQ(link.ShowCommand, SW_SHOWNORMAL);
    EXPECT_EQ(link.HotKey, WORD(0));

    // Stops here on a wrong count, since the next lines index the four items.
    ASSERT_EQ(link.IdList.size(), 4);
    const QList<qsizetype> sizes{link.IdList[0].size(), link.IdList[1].size(), link.IdList[2].size(),
                                 link.IdList[3].size()};
    // Each size includes the item's own two-byte size field. The list's items start at 0x4E, so
    // the second begins at 0x4E + 0x14 = 0x62, the offset the damage test below uses. All four and
    // the two-byte end mark reach 0x10B, where the link info starts.
    EXPECT_EQ(sizes, (QList<qsizetype>{0x14, 0x19, 0x46, 0x48}));
    EXPECT_EQ(PathFromIdList(link.IdList), QStringLiteral("C:\\test\\a.txt"));

    const TShellLinkInfo& info = link.LinkInfo;
    EXPECT_TRUE(info.Present);
    EXPECT_EQ(info.Flags, VolumeIDAndLocalBasePath);
    EXPECT_EQ(info.DriveType, UINT(DRIVE_FIXED));
    EXPECT_EQ(info.DriveSerialNumber, DWORD(0x307A8A81));
    EXPECT_EQ(info.VolumeLabel, QString());
    EXPECT_EQ(info.LocalBasePath, QStringLiteral("C:\\test\\a.txt"));
    EXPECT_FALSE(info.LocalBasePathIsUnicode);
    EXPECT_EQ(info.CommonPathSuffix, QString());
    EXPECT_TRUE(info.NetName.isEmpty());

    EXPECT_EQ(link.Name, QString());
    EXPECT_EQ(link.RelativePath, QStringLiteral(".\\a.txt"));
    EXPECT_EQ(link.WorkingDir, QStringLiteral("C:\\test"));
    EXPECT_EQ(link.Arguments, QString());
    EXPECT_EQ(link.IconLocation, QString());
    EXPECT_EQ(link.ExtraBlocks, QList<DWORD>{EXP_TRACKER_SIG});
    EXPECT_EQ(link.TrackerMachineId, QStringLiteral("chris-xps"));
    // Parts the file does not contain read as empty strings, not as errors.
    EXPECT_TRUE(link.EnvironmentTarget.isEmpty() && link.DarwinId.isEmpty());

    // Link info and ID list hold the same path here, and the link info is the one reported as the
    // source.
    TShellLinkTargetKind kind = ltkNone;
    EXPECT_EQ(ShellLinkTarget(link, SLGP_UNCPRIORITY, &kind), QStringLiteral("C:\\test\\a.txt"));
    EXPECT_EQ(kind, ltkLinkInfo);
}

// One link file with the answers expected from it. The kind tells which part of the file must have
// supplied the path.
struct TWineCase {
    const char* name;
    QByteArray bytes;
    QString path, desc, workDir, args, icon;
    int iconIndex;
    TShellLinkTargetKind kind;
};

TEST(ShellLinkFormat, ReadsTheFieldsWineWasGiven) {
    const TWineCase cases[] = {
        {"plain",
         Bytes(kWinePlainLink),
         QStringLiteral("C:\\Program Files\\Plain\\plain.exe"),
         {},
         {},
         {},
         {},
         0,
         ltkLinkInfo},
        {"full", Bytes(kWineFullLink), QStringLiteral("C:\\Tools\\Bin\\tool.exe"),
         QStringLiteral("A tool with everything"), QStringLiteral("C:\\Tools"),
         QStringLiteral("/run \"C:\\Data Files\\x.txt\" -v"), QStringLiteral("C:\\Tools\\Icons\\tool.ico"), 3,
         ltkLinkInfo},
        // The ANSI-only link info lost the Greek and Chinese letters; the ID list's long names keep them.
        {"greek",
         Bytes(kWineGreekLink),
         W(u"C:\\Πρόγραμμα\\測試.exe"),
         W(u"Ελληνικά 中文"),
         {},
         W(u"--λ"),
         {},
         0,
         ltkIdList},
    };
    for (const TWineCase& c : cases) {
        const TShellLinkData link = Parsed(c.bytes);
        TShellLinkTargetKind kind = ltkNone;
        EXPECT_EQ(ShellLinkTarget(link, SLGP_UNCPRIORITY, &kind), c.path) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        // The ID list alone must give the full path in every case, also where the link info was
        // preferred.
        EXPECT_EQ(PathFromIdList(link.IdList), c.path) << c.name;
        EXPECT_EQ(link.Name, c.desc) << c.name;
        EXPECT_EQ(link.WorkingDir, c.workDir) << c.name;
        EXPECT_EQ(link.Arguments, c.args) << c.name;
        EXPECT_EQ(link.IconLocation, c.icon) << c.name;
        EXPECT_EQ(link.IconIndex, c.iconIndex) << c.name;
    }
}

// Without link info the ID list is the fallback, and its Unicode names must come through whole.
TEST(ShellLinkFormat, IdListOnlyLinkGivesItsTarget) {
    const TShellLinkData link = Parsed(Bytes(kIdListOnlyLink));
    EXPECT_FALSE(link.LinkInfo.Present);
    TShellLinkTargetKind kind = ltkNone;
    EXPECT_EQ(ShellLinkTarget(link, SLGP_UNCPRIORITY, &kind), W(u"D:\\Games\\Ζωή.exe"));
    EXPECT_EQ(kind, ltkIdList);
    EXPECT_EQ(link.Name, QStringLiteral("Only an ID list"));
}

TEST(ShellLinkFormat, EnvironmentTargetIsExpandedThroughTheMachine) {
    // The variable is resolved from this machine, so the fixture must be open before the expanded
    // target is asked for.
    TMachineFixture m;
    m.Windows7();
    m.Open();
    const TShellLinkData link = Parsed(Bytes(kEnvironmentLink));
    TShellLinkTargetKind kind = ltkNone;
    // SLGP_RAWPATH returns the text as stored, and without it the variables are replaced.
    // %ProgramFiles% becomes the "Program Files (x86)" folder on this machine.
    EXPECT_EQ(ShellLinkTarget(link, SLGP_RAWPATH, &kind), QStringLiteral("%ProgramFiles%\\Env App\\app.exe"));
    EXPECT_EQ(kind, ltkEnvironment);
    EXPECT_EQ(ShellLinkTarget(link, SLGP_UNCPRIORITY),
              QStringLiteral("C:\\Program Files (x86)\\Env App\\app.exe"));
    EXPECT_EQ(link.Arguments, QStringLiteral("-x"));
}

TEST(ShellLinkFormat, InstallerLinkSaysSoAndHasNoPlainPath) {
    TMachineFixture m;
    m.Windows7().File("C:\\Links\\installer.lnk", Bytes(kInstallerLink));
    m.Open();
    TShellLink link;
    ASSERT_EQ(link.Load("C:\\Links\\installer.lnk"), S_OK) << S(link.LastError());
    EXPECT_TRUE(link.IsInstallerLink());
    EXPECT_TRUE(link.Data().DarwinId.startsWith(QStringLiteral("w_1^VX!!")));
    const TAnswers a = Ask(link);
    // S_FALSE is still a success code, so a caller testing only FAILED would go on with an empty
    // path. The icon location below comes back with its variable unexpanded.
    EXPECT_EQ(a.PathResult, S_FALSE);
    EXPECT_EQ(a.Path, QString());
    EXPECT_EQ(a.Desc, QStringLiteral("Installer App"));
    EXPECT_EQ(a.Icon, QStringLiteral("%SystemRoot%\\Installer\\{1B2C}\\app.ico"));
    TShellLinkTargetKind kind = ltkNone;
    // The returned text does not matter here, only the kind reported through the pointer.
    ShellLinkTarget(link.Data(), SLGP_UNCPRIORITY, &kind);
    EXPECT_EQ(kind, ltkInstaller);
}

TEST(ShellLinkFormat, WriterOutputReadsBackEqual) {
    // Starting from a parsed file gives the writer an ID list, link info and times to carry over,
    // and the lines below add the fields the example lacks.
    TShellLinkData link = Parsed(Bytes(kMsExampleLink));
    link.Name = W(u"Περιγραφή 说明");
    link.Arguments = QStringLiteral("-a \"b c\"");
    link.IconLocation = QStringLiteral("C:\\test\\a.ico");
    link.IconIndex = 7;
    link.HotKey = 0x0241;
    link.EnvironmentTarget = QStringLiteral("%SystemDrive%\\test\\a.txt");
    const TShellLinkData back = Parsed(BuildShellLink(link));
    // The writer derives the flags from the filled fields: the struct still has its old LinkFlags,
    // and the flags for name, arguments, icon and environment target appear only in the bytes
    // written.
    EXPECT_EQ(back.LinkFlags,
              link.LinkFlags | SLDF_HAS_NAME | SLDF_HAS_ARGS | SLDF_HAS_ICONLOCATION | SLDF_HAS_EXP_SZ);
    EXPECT_EQ(back.IdList, link.IdList);
    EXPECT_EQ(PathFromIdList(back.IdList), QStringLiteral("C:\\test\\a.txt"));
    EXPECT_EQ(back.LinkInfo.LocalBasePath, link.LinkInfo.LocalBasePath);
    EXPECT_EQ(back.LinkInfo.DriveSerialNumber, link.LinkInfo.DriveSerialNumber);
    EXPECT_EQ(back.LinkInfo.DriveType, link.LinkInfo.DriveType);
    for (const auto& [mine, theirs] : {std::pair{back.Name, link.Name},
                                       {back.RelativePath, link.RelativePath},
                                       {back.WorkingDir, link.WorkingDir},
                                       {back.Arguments, link.Arguments},
                                       {back.IconLocation, link.IconLocation},
                                       {back.EnvironmentTarget, link.EnvironmentTarget}})
        EXPECT_EQ(mine, theirs);
    EXPECT_EQ(back.IconIndex, 7);
    EXPECT_EQ(back.HotKey, WORD(0x0241));
    EXPECT_EQ(Ticks(back.WriteTime), Ticks(link.WriteTime));
}

TEST(ShellLinkFormat, NetworkAndDeviceNamesReadBackEqual) {
    // Server and share, device, and suffix each get a Unicode row of their own or a shared one,
    // because a name without an ANSI form has to be stored differently from one that has it.
    const struct {
        const char* Label;
        QString Net, Device, Suffix;
    } cases[] = {
        {"ANSI names", QStringLiteral("\\\\server\\share"), QStringLiteral("Z:"), QStringLiteral("a\\b.txt")},
        {"ANSI name without device", QStringLiteral("\\\\server\\share"), {}, QStringLiteral("b.txt")},
        {"Unicode server", W(u"\\\\σέρβερ\\share"), QStringLiteral("Z:"), QStringLiteral("b.txt")},
        {"Unicode share without device", W(u"\\\\server\\共享"), {}, QStringLiteral("b.txt")},
        {"Unicode device", QStringLiteral("\\\\server\\share"), W(u"Ω:"), QStringLiteral("b.txt")},
        {"everything Unicode", W(u"\\\\σέρβερ\\共享"), W(u"Ω:"), W(u"Πρόγραμμα\\測試.exe")},
    };
    for (const auto& c : cases) {
        const TShellLinkData back = Parsed(BuildShellLink(NetworkLink(c.Net, c.Device, c.Suffix)));
        EXPECT_EQ(back.LinkInfo.NetName, c.Net) << c.Label;
        EXPECT_EQ(back.LinkInfo.DeviceName, c.Device) << c.Label;
        EXPECT_EQ(back.LinkInfo.CommonPathSuffix, c.Suffix) << c.Label;
        EXPECT_EQ(back.LinkInfo.NetworkProviderType, DWORD(0x00020000)) << c.Label;
        // The target is built from the network name even when a device is given: "\\server\share"
        // with "a\b.txt" gives "\\server\share\a\b.txt", not a path on Z:.
        EXPECT_EQ(ShellLinkTarget(back, SLGP_UNCPRIORITY), c.Net + u'\\' + c.Suffix) << c.Label;
    }
}

TEST(ShellLinkFormat, IdListOfAPathReadsBackWithUnicodeNames) {
    const QString paths[] = {QStringLiteral("C:\\a"), W(u"E:\\Ελληνικά\\中文 目录\\файл.txt"),
                             QStringLiteral("C:\\Program Files (x86)\\Vendor\\App.exe")};
    for (const QString& path : paths) EXPECT_EQ(PathFromIdList(IdListFromPath(path, false)), path) << S(path);
    // A list starts at a drive, so a relative path and a network path give an empty list. Callers
    // have to check for that, as no error is reported.
    EXPECT_TRUE(IdListFromPath(QStringLiteral("relative\\x"), false).isEmpty());
    EXPECT_TRUE(IdListFromPath(QStringLiteral("\\\\server\\share\\x"), false).isEmpty());
}

// --- Damaged files -----------------------------------------------------------

TEST(ShellLinkFormat, CutFilesGiveErrors) {
    const QByteArray whole = Bytes(kMsExampleLink);
    struct TCut {
        qsizetype length;
        const char* part;
    };
    // The lengths follow the example's layout: header up to 0x4C, ID list up to 0x10B, link info
    // up to 0x147, string data up to 0x167, then the extra data. So 0x4B lacks one byte of the
    // header, and 0x4D splits the list's size field. The strings are two counted texts of seven
    // characters, 2 + 14 bytes each, so 0x158 cuts the second count in half and 0x166 the last
    // character.
    const TCut cuts[] = {
        {0, "header"},         {4, "header"},          {0x4B, "header"},       {0x4D, "ID list"},
        {0x60, "ID list"},     {0x10A, "ID list"},     {0x10C, "link info"},   {0x130, "link info"},
        {0x146, "link info"},  {0x14A, "string data"}, {0x158, "string data"}, {0x166, "string data"},
        {0x169, "extra data"}, {0x170, "extra data"},  {0x1C6, "extra data"},
    };
    for (const TCut& c : cuts) {
        TShellLinkData link;
        QString error;
        EXPECT_FALSE(ParseShellLink(whole.left(c.length), link, &error)) << c.length;
        EXPECT_TRUE(error.contains(QLatin1String(c.part))) << c.length << ": " << S(error);
        // A failed parse must hand back no half-filled link. At 0x170 the ID list and link info
        // were intact, yet both have to be empty. TShellLink::Load is more lenient about the extra
        // data, as a later test shows.
        EXPECT_TRUE(link.IdList.isEmpty() && link.LinkInfo.LocalBasePath.isEmpty()) << c.length;
    }
}

TEST(ShellLinkFormat, DamagedSizesAndOffsetsGiveErrors) {
    // One change to the example: the bytes written over it at an offset, and the part of the file
    // the error must name.
    struct TDamage {
        const char* what;
        qsizetype at;
        QByteArray bytes;
        const char* part;
    };
    // Offsets written as a sum are fields within the link info at 0x10B, and numbers are stored
    // low byte first. The values sit at the edges: a base path offset of 0x3C equals the link
    // info's size, 0x147 - 0x10B, so it points just past it. An item of size one is smaller than
    // its own size field, and the string count becomes 0x7FFF. Five bytes are too many for an end
    // mark but too few for a block's size and signature.
    const TDamage damages[] = {
        {"wrong header size", 0x00, QByteArray("\x4D", 1), "header"},
        {"wrong class id", 0x04, QByteArray("\x02", 1), "header"},
        {"ID list larger than the file", 0x4C, QByteArray("\xFF\xFF", 2), "ID list"},
        {"item of size one", 0x62, QByteArray("\x01\x00", 2), "ID list"},
        {"item past its list", 0x62, QByteArray("\xF0\x00", 2), "ID list"},
        {"link info larger than the file", 0x10B, QByteArray("\xFF\xFF\x00\x00", 4), "link info"},
        {"link info header too small", 0x10F, QByteArray("\x04\x00\x00\x00", 4), "link info"},
        {"volume offset outside", 0x10B + 12, QByteArray("\xFF\x00\x00\x00", 4), "link info"},
        {"volume size outside", 0x127, QByteArray("\xFF\x00\x00\x00", 4), "link info"},
        {"label offset outside", 0x127 + 12, QByteArray("\x40\x00\x00\x00", 4), "link info"},
        {"base path offset outside", 0x10B + 16, QByteArray("\x3C\x00\x00\x00", 4), "link info"},
        {"base path without its end", 0x146, QByteArray("x", 1), "link info"},
        {"string longer than the file", 0x147, QByteArray("\xFF\x7F", 2), "string data"},
        {"extra block larger than the file", 0x167, QByteArray("\x00\x01\x00\x00", 4), "extra data"},
        {"extra block of five bytes", 0x167, QByteArray("\x05\x00\x00\x00", 4), "extra data"},
    };
    for (const TDamage& d : damages) {
        QByteArray bytes = Bytes(kMsExampleLink);
        // Replaces as many bytes as it inserts, so the offsets of everything else stay as they
        // were.
        bytes.replace(d.at, d.bytes.size(), d.bytes);
        TShellLinkData link;
        QString error;
        EXPECT_FALSE(ParseShellLink(bytes, link, &error)) << d.what;
        EXPECT_TRUE(error.contains(QLatin1String(d.part))) << d.what << ": " << S(error);
    }
}

TEST(ShellLinkFormat, NoPrefixOrFlippedByteReadsOutsideTheBytes) {
    // Every prefix and every byte set to 0x00 and 0xFF: either a link or an error, never a
    // read past the end (the sanitizer build checks the reads).
    const QList<QByteArray> sources{Bytes(kMsExampleLink), Bytes(kWineFullLink), Bytes(kWineGreekLink),
                                    Bytes(kIdListOnlyLink), Bytes(kInstallerLink)};
    // Counts the successful parses, so that a parser refusing everything could not pass this test.
    int parsed = 0;
    for (const QByteArray& source : sources) {
        // The upper bound is included, so the last round parses the whole file.
        for (qsizetype n = 0; n <= source.size(); ++n) {
            TShellLinkData link;
            QString error;
            // A heap copy of exactly n bytes, so that a read past them is caught.
            const QByteArray cut(source.constData(), n);
            if (ParseShellLink(cut, link, &error)) {
                // Working out the target reads the parsed ID list and link info again, which puts
                // that code under the same check.
                ShellLinkTarget(link);
                ++parsed;
            } else {
                EXPECT_FALSE(error.isEmpty());
            }
        }
        for (qsizetype at = 0; at < source.size(); ++at) {
            // Zero makes sizes and offsets vanish, and 0xFF makes them point far ahead; the two
            // extremes are tried at each position.
            for (const char value : {'\x00', '\xFF'}) {
                QByteArray bytes = source;
                // The write detaches this copy from the shared data, so source stays intact for
                // the next round.
                bytes[at] = value;
                TShellLinkData link;
                QString error;
                if (ParseShellLink(bytes, link, &error))
                    ShellLinkTarget(link);
                else
                    EXPECT_FALSE(error.isEmpty());
            }
        }
    }
    EXPECT_GT(parsed, 0);  // the whole files themselves
}

// --- The link object on a machine ------------------------------------------------------------------

TEST(ShellLinkObject, SavedLinkLoadsWithTheSameAnswers) {
    struct TRound {
        QString target, link, desc, workDir, args, icon;
        int iconIndex;
    };
    // The targets include one that does not exist: saving must not depend on finding the file. The
    // first working folder ends in a backslash, which must survive as given.
    const TRound rounds[] = {
        {QStringLiteral("C:\\Program Files\\App\\app.exe"), QStringLiteral("C:\\Links\\App.lnk"),
         QStringLiteral("The app"), QStringLiteral("C:\\Program Files\\App\\"), QStringLiteral("/x \"y z\""),
         QStringLiteral("C:\\Program Files\\App\\app.exe"), 0},
        {W(u"C:\\Πρόγραμμα\\測試.exe"), W(u"C:\\Links\\δοκιμή 快捷.lnk"), W(u"Ελληνικά 中文"),
         W(u"C:\\Πρόγραμμα"), W(u"--λ"), W(u"C:\\Πρόγραμμα\\εικόνα.ico"), 2},
        {QStringLiteral("C:\\Missing\\gone.exe"), QStringLiteral("C:\\Links\\Gone.lnk"), {}, {}, {}, {}, 0},
        {QStringLiteral("\\\\server\\share\\tools\\t.exe"),
         QStringLiteral("C:\\Links\\Net.lnk"),
         {},
         {},
         {},
         {},
         0},
        // The part below the share has no ANSI form and goes into the Unicode suffix.
        {W(u"\\\\server\\share\\Πρόγραμμα\\測試.exe"),
         QStringLiteral("C:\\Links\\NetGreek.lnk"),
         {},
         {},
         {},
         {},
         0},
        // A server and share without an ANSI form go into the Unicode network names.
        {W(u"\\\\σέρβερ\\共享\\t.exe"), QStringLiteral("C:\\Links\\NetServer.lnk"), {}, {}, {}, {}, 0},
    };
    TMachineFixture m;
    m.Windows7()
        .File("C:\\Program Files\\App\\app.exe", "MZ")
        .File(W(u"C:\\Πρόγραμμα\\測試.exe"), "MZ")
        .Folder("C:\\Links");
    m.Open();
    for (const TRound& r : rounds) {
        TShellLink writer;
        // The setters' results are not looked at; the Save below is what must succeed.
        writer.SetPath(r.target);
        writer.SetDescription(r.desc);
        writer.SetWorkingDirectory(r.workDir);
        writer.SetArguments(r.args);
        writer.SetIconLocation(r.icon, r.iconIndex);
        ASSERT_EQ(writer.Save(r.link), S_OK) << S(writer.LastError());
        EXPECT_EQ(writer.CurFile(), r.link);
        // A second object reads the file, so the answers come from the bytes on disk and not from
        // what the writer still holds in memory.
        TShellLink reader;
        ASSERT_EQ(reader.Load(r.link), S_OK) << S(reader.LastError());
        const TAnswers a = Ask(reader);
        EXPECT_EQ(a.PathResult, S_OK) << S(r.target);
        EXPECT_EQ(a.Path, r.target);
        EXPECT_EQ(a.Desc, r.desc);
        EXPECT_EQ(a.WorkDir, r.workDir);
        EXPECT_EQ(a.Args, r.args);
        EXPECT_EQ(a.Icon, r.icon);
        EXPECT_EQ(a.IconIndex, r.iconIndex);
    }
    // The link to the existing file carries its facts, the Unicode path its Unicode form.
    TShellLink app, greek;
    ASSERT_EQ(app.Load("C:\\Links\\App.lnk"), S_OK);
    // The fixture wrote "MZ" as the program's content, so the size recorded from the target is 2.
    EXPECT_EQ(app.Data().FileSize, DWORD(2));
    EXPECT_EQ(app.Data().LinkInfo.DriveType, UINT(DRIVE_FIXED));
    EXPECT_FALSE(app.Data().LinkInfo.LocalBasePathIsUnicode);
    ASSERT_EQ(greek.Load(W(u"C:\\Links\\δοκιμή 快捷.lnk")), S_OK);
    EXPECT_TRUE(greek.Data().LinkInfo.LocalBasePathIsUnicode);
}

TEST(ShellLinkObject, EnvironmentTargetIsKeptAndExpanded) {
    TMachineFixture m;
    m.Windows7().Folder("C:\\Links");
    m.Open();
    TShellLink writer;
    writer.SetPath(QStringLiteral("%SystemRoot%\\notepad.exe"));
    ASSERT_EQ(writer.Save(QStringLiteral("C:\\Links\\Env.lnk")), S_OK);
    TShellLink reader;
    ASSERT_EQ(reader.Load(QStringLiteral("C:\\Links\\Env.lnk")), S_OK);
    // The link keeps the text with its variable, and the variable is replaced when GetPath is
    // called. The same link can therefore lead elsewhere on a machine with another Windows folder.
    EXPECT_EQ(reader.Data().EnvironmentTarget, QStringLiteral("%SystemRoot%\\notepad.exe"));
    QString path;
    EXPECT_EQ(reader.GetPath(&path, int(MAX_PATH)), S_OK);
    EXPECT_EQ(path, QStringLiteral("C:\\windows\\notepad.exe"));
}

TEST(ShellLinkObject, NewTargetReplacesTheOldTargetsFacts) {
    TMachineFixture m;
    m.Windows7().File("C:\\Links\\example.lnk", Bytes(kMsExampleLink)).File("C:\\Apps\\b.exe", "MZ");
    m.Open();
    TShellLink link;
    ASSERT_EQ(link.Load(QStringLiteral("C:\\Links\\example.lnk")), S_OK);
    // Makes sure the old value was there, so that finding it empty later means something.
    ASSERT_EQ(link.Data().RelativePath, QStringLiteral(".\\a.txt"));
    // Only the path is set, yet everything that described the old target has to give way: a stale
    // relative path, ID list or link info could still lead to a.txt.
    link.SetPath(QStringLiteral("C:\\Apps\\b.exe"));
    ASSERT_EQ(link.Save(QStringLiteral("C:\\Links\\example.lnk")), S_OK);
    TShellLink back;
    ASSERT_EQ(back.Load(QStringLiteral("C:\\Links\\example.lnk")), S_OK);
    EXPECT_EQ(back.Data().RelativePath, QString());  // it led to the old target
    EXPECT_EQ(ShellLinkTarget(back.Data()), QStringLiteral("C:\\Apps\\b.exe"));
    EXPECT_EQ(link.Data().LinkFlags, back.Data().LinkFlags);  // the object holds what it wrote
}

TEST(ShellLinkObject, GetPathCopiesAtMostTheRoomGiven) {
    TShellLink link;
    // 303 characters in all, more than the room offered below.
    const QString longPath = QStringLiteral("C:\\") + QString(300, u'a');
    link.SetPath(longPath);
    QString path;
    EXPECT_EQ(link.GetPath(&path, int(MAX_PATH)), S_OK);
    // The room counts the closing zero as in Windows, so MAX_PATH, 260, leaves 259 characters. The
    // call still answers S_OK, so the caller is not told that the path was cut.
    EXPECT_EQ(path, longPath.left(259));
    EXPECT_EQ(link.GetPath(nullptr, int(MAX_PATH)), E_INVALIDARG);
    // Room for zero characters is an invalid argument, not an empty answer.
    EXPECT_EQ(link.GetPath(&path, 0), E_INVALIDARG);
    int index = 0;
    // Both outputs are required, even if the caller wants only the path.
    EXPECT_EQ(link.GetIconLocation(&path, int(MAX_PATH), nullptr), E_INVALIDARG);
    EXPECT_EQ(link.GetIconLocation(&path, int(MAX_PATH), &index), S_OK);
}

// A link damaged in its extra data loads with what was read before the damage.
struct TDamagedLoad {
    const char* What;
    QByteArray Bytes;
    HRESULT Expected;
    const char* Part;  // named by LastError
    bool StringsKept;
};

TEST(ShellLinkObject, DamagedExtraDataKeepsWhatWasRead) {
    const QByteArray full = Bytes(kWineFullLink);
    // As a writer leaves it whose extra data runs past the end: a block larger than what follows.
    const QByteArray pastTheEnd = full.left(full.size() - 4) + QByteArray("\x00\x01\x00\x00\xA0\x00", 6);
    // The line runs between string data and extra data. Damage after the strings still loads, with
    // the reason left in LastError, while damage in the strings or before them fails the whole
    // load.
    const TDamagedLoad cases[] = {
        {"an intact link", full, S_OK, nullptr, true},
        {"extra data running past the end", pastTheEnd, S_OK, "extra data", true},
        {"extra data cut short", full.left(full.size() - 2), S_OK, "extra data", true},
        {"string data cut short", Bytes(kMsExampleLink).left(0x158), E_FAIL, "string data", false},
        {"the link info cut short", Bytes(kMsExampleLink).left(0x130), E_FAIL, "link info", false},
        {"the ID list cut short", Bytes(kMsExampleLink).left(0x60), E_FAIL, "ID list", false},
    };
    TMachineFixture m;
    m.Windows7().Folder("C:\\Links");
    for (size_t i = 0; i < std::size(cases); ++i)
        m.File(QStringLiteral("C:\\Links\\%1.lnk").arg(i), cases[i].Bytes);
    m.Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TDamagedLoad& c = cases[i];
        TShellLink link;
        EXPECT_EQ(link.Load(QStringLiteral("C:\\Links\\%1.lnk").arg(i)), c.Expected) << c.What;
        // S_OK alone does not mean an intact file: with damaged extra data only LastError tells
        // the difference, and it must stay empty for the sound link.
        if (!c.Part)
            EXPECT_TRUE(link.LastError().isEmpty()) << c.What << ": " << S(link.LastError());
        else
            EXPECT_TRUE(link.LastError().contains(QLatin1String(c.Part)))
                << c.What << ": " << S(link.LastError());
        // After a failed load there are no answers to compare.
        if (FAILED(c.Expected)) continue;
        QString text;
        int index = 0;
        EXPECT_EQ(link.GetPath(&text, int(MAX_PATH)), S_OK) << c.What;
        EXPECT_FALSE(text.isEmpty()) << c.What;
        if (!c.StringsKept) continue;
        EXPECT_EQ(text, QStringLiteral("C:\\Tools\\Bin\\tool.exe")) << c.What;
        link.GetArguments(&text, int(MAX_PATH));
        EXPECT_EQ(text, QStringLiteral("/run \"C:\\Data Files\\x.txt\" -v")) << c.What;
        link.GetWorkingDirectory(&text, int(MAX_PATH));
        EXPECT_EQ(text, QStringLiteral("C:\\Tools")) << c.What;
        link.GetIconLocation(&text, int(MAX_PATH), &index);
        EXPECT_EQ(text, QStringLiteral("C:\\Tools\\Icons\\tool.ico")) << c.What;
        EXPECT_EQ(index, 3) << c.What;
    }
}

TEST(ShellLinkObject, LoadFailuresAreResults) {
    TMachineFixture m;
    m.Windows7()
        .File("C:\\Links\\notes.lnk.txt", "just some text that is long enough to be mistaken for something")
        .Folder("C:\\Links\\folder.lnk")
        .File("C:\\Links\\cut.lnk", Bytes(kMsExampleLink).left(0x100))
        // A whole link at its start, but far too large to be one: refused unread.
        .File("C:\\Links\\huge.lnk",
              Bytes(kMsExampleLink) + QByteArray(qsizetype(kMaxShellLinkFileSize), 'x'));
    m.Open();
    struct TFailure {
        const char* name;
        HRESULT expected;
    };
    // A missing file and a missing folder give different Windows errors wrapped in an HRESULT.
    // Content that cannot be read as a link gives plain E_FAIL, with the detail in LastError.
    const TFailure failures[] = {
        {"C:\\Links\\missing.lnk", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"C:\\Nowhere\\missing.lnk", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"C:\\Links\\notes.lnk.txt", E_FAIL},
        {"C:\\Links\\cut.lnk", E_FAIL},
        {"C:\\Links\\huge.lnk", E_FAIL},
    };
    for (const TFailure& f : failures) {
        TShellLink link;
        EXPECT_EQ(link.Load(QString::fromLatin1(f.name)), f.expected) << f.name;
        EXPECT_FALSE(link.LastError().isEmpty()) << f.name;
    }
    TShellLink folder;
    // Only failure as such is required for a folder, with no particular code.
    EXPECT_TRUE(FAILED(folder.Load(QStringLiteral("C:\\Links\\folder.lnk"))));
}

TEST(ShellLinkObject, SaveReplacesAtomicallyAndReportsFailures) {
    TMachineFixture m;
    // The desktop folder is made to lead out of the machine, so saving there must be refused.
    m.Windows7().Folder("C:\\Links").LinkOutside("C:\\users\\user\\Desktop");
    m.Open();
    TShellLink link;
    link.SetPath(QStringLiteral("C:\\a.exe"));
    ASSERT_EQ(link.Save(QStringLiteral("C:\\Links\\a.lnk")), S_OK);
    // The second save goes over an existing file, and reading it back must give the new target.
    link.SetPath(QStringLiteral("C:\\b.exe"));
    ASSERT_EQ(link.Save(QStringLiteral("C:\\Links\\a.lnk")), S_OK);
    TShellLink back;
    ASSERT_EQ(back.Load(QStringLiteral("C:\\Links\\a.lnk")), S_OK);
    QString path;
    back.GetPath(&path, int(MAX_PATH));
    EXPECT_EQ(path, QStringLiteral("C:\\b.exe"));

    EXPECT_EQ(link.Save(QStringLiteral("C:\\users\\user\\Desktop\\a.lnk")),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // The refusal has to come before anything is written: no file may turn up in the place the
    // folder leads to.
    EXPECT_FALSE(QFile::exists(m.OutsidePath(QString()) + QStringLiteral("/a.lnk")));
    EXPECT_EQ(link.Save(QStringLiteral("C:\\NoSuchFolder\\a.lnk")), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // The two failed saves must not change the current file, which remains the last one saved
    // successfully.
    EXPECT_EQ(link.CurFile(), QStringLiteral("C:\\Links\\a.lnk"));
}

// --- Cross-check with lnkinfo ----------------------------------------------------------------------

namespace {

// "Name : value" lines of lnkinfo's output, the first of each name, and the long names of the shell items.
struct TLnkInfo {
    QHash<QString, QString> Fields;
    QStringList LongNames;
};

TLnkInfo RunLnkInfo(const QString& HostFile) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/lnkinfo"), {HostFile});
    TLnkInfo info;
    // A tool that fails to start or needs more than 30 seconds gives an empty result. The writer
    // test checks for that, so it fails with its own message and not with a row of mismatches.
    if (!process.waitForFinished(30000)) return info;
    // A name runs to the first colon, without the blanks before it, and the value is the rest. A
    // line of tab, "Local path", tabs and ": C:\a" gives "Local path" and "C:\a", with the value's
    // own colon kept.
    static const QRegularExpression line(QStringLiteral("^\\t+([^:\\t][^:]*?)\\s*: (.*)$"));
    for (const QString& text : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) continue;
        // This name repeats for each shell item, so its values are collected in order; a map entry
        // would hold only one of them.
        if (match.captured(1) == QLatin1String("Long name"))
            info.LongNames << match.captured(2);
        else if (!info.Fields.contains(match.captured(1)))
            info.Fields.insert(match.captured(1), match.captured(2));
    }
    return info;
}

}  // namespace

TEST(ShellLinkLnkInfo, AgreesWithOurWriter) {
    if (!QFile::exists(QStringLiteral("/usr/bin/lnkinfo")))
        GTEST_SKIP() << "lnkinfo (Debian package liblnk-utils) is not installed; cross-check skipped";
    struct TCase {
        QString target, desc, workDir, args, icon;
        int iconIndex;
        QStringList longNames;
    };
    const TCase cases[] = {
        {QStringLiteral("C:\\Program Files\\App\\app.exe"),
         QStringLiteral("The app"),
         QStringLiteral("C:\\Program Files\\App"),
         QStringLiteral("/x \"y z\""),
         QStringLiteral("C:\\Program Files\\App\\app.ico"),
         4,
         {"Program Files", "App", "app.exe"}},
        {W(u"C:\\Πρόγραμμα\\測試.exe"),
         W(u"Ελληνικά 中文"),
         W(u"C:\\Πρόγραμμα"),
         W(u"--λ"),
         {},
         0,
         {W(u"Πρόγραμμα"), W(u"測試.exe")}},
    };
    TMachineFixture m;
    // Only the first case's target exists. The Greek one is written without a file behind it and
    // must still show a fixed drive and its serial number.
    m.Windows7().File("C:\\Program Files\\App\\app.exe", "MZMZ").Folder("C:\\Links");
    m.Open();
    int n = 0;
    for (const TCase& c : cases) {
        const QString name = QStringLiteral("C:\\Links\\l%1.lnk").arg(++n);
        TShellLink link;
        link.SetPath(c.target);
        link.SetDescription(c.desc);
        link.SetWorkingDirectory(c.workDir);
        link.SetArguments(c.args);
        link.SetIconLocation(c.icon, c.iconIndex);
        ASSERT_EQ(link.Save(name), S_OK);
        // The tool runs on the host and knows nothing of drive letters, so it needs the host's
        // path of the saved file.
        const TLnkInfo info = RunLnkInfo(m.HostPath(name));
        ASSERT_FALSE(info.Fields.isEmpty()) << "lnkinfo gave nothing for " << S(name);
        const QHash<QString, QString>& f = info.Fields;
        EXPECT_EQ(f.value("Local path"), c.target);
        EXPECT_EQ(f.value("Description"), c.desc);
        EXPECT_EQ(f.value("Working directory"), c.workDir);
        EXPECT_EQ(f.value("Command line arguments"), c.args);
        EXPECT_EQ(f.value("Icon location"), c.icon);
        EXPECT_EQ(f.value("Icon index"), QString::number(c.iconIndex));
        EXPECT_EQ(f.value("Drive type"), QStringLiteral("Fixed (3)"));
        // The tool prints eight hexadecimal digits, so the number is padded with zeros on the left
        // to match.
        EXPECT_EQ(f.value("Drive serial number"),
                  QStringLiteral("0x%1").arg(link.Data().LinkInfo.DriveSerialNumber, 8, 16, QChar(u'0')));
        // The drive is an item of the list too but has no long name, so the names start with the
        // first folder.
        EXPECT_EQ(info.LongNames, c.longNames);
    }
}

TEST(ShellLinkLnkInfo, AgreesOnOurNetworkNames) {
    if (!QFile::exists(QStringLiteral("/usr/bin/lnkinfo")))
        GTEST_SKIP() << "lnkinfo (Debian package liblnk-utils) is not installed; cross-check skipped";
    const struct {
        const char* Label;
        QString Net, Device;
    } cases[] = {
        {"ANSI", QStringLiteral("\\\\server\\share"), QStringLiteral("Z:")},
        {"Unicode server and share", W(u"\\\\σέρβερ\\共享"), {}},
        {"Unicode device", QStringLiteral("\\\\server\\share"), W(u"Ω:")},
        {"both Unicode", W(u"\\\\σέρβερ\\共享"), W(u"Ω:")},
    };
    TMachineFixture m;
    m.Windows7().Folder("C:\\Links");
    m.Open();
    for (const auto& c : cases) {
        // The bytes are built directly from the data, since the cases set a device name next to
        // the network path.
        const QByteArray bytes = BuildShellLink(NetworkLink(c.Net, c.Device, QStringLiteral("t.exe")));
        // Each case replaces the same file, so the tool must be run before the next case is
        // written.
        ASSERT_TRUE(WriteWholeFileAtomic("C:\\Links\\net.lnk", bytes));
        const TLnkInfo info = RunLnkInfo(m.HostPath("C:\\Links\\net.lnk"));
        // The device never appears in the expected path, whether or not one was stored.
        EXPECT_EQ(info.Fields.value("Network path"), c.Net + QStringLiteral("\\t.exe")) << c.Label;
    }
}

TEST(ShellLinkLnkInfo, AgreesWithOurReaderOnMicrosoftsExample) {
    if (!QFile::exists(QStringLiteral("/usr/bin/lnkinfo")))
        GTEST_SKIP() << "lnkinfo (Debian package liblnk-utils) is not installed; cross-check skipped";
    TMachineFixture m;
    m.Windows7().File("C:\\Links\\example.lnk", Bytes(kMsExampleLink));
    m.Open();
    const TLnkInfo info = RunLnkInfo(m.HostPath("C:\\Links\\example.lnk"));
    // The same bytes go through our reader, and most expectations below are its results. An error
    // there would show as a disagreement with the tool, not pass against a copied value.
    const TShellLinkData link = Parsed(Bytes(kMsExampleLink));
    EXPECT_EQ(info.Fields.value("Local path"), link.LinkInfo.LocalBasePath);
    EXPECT_EQ(info.Fields.value("Relative path"), link.RelativePath);
    EXPECT_EQ(info.Fields.value("Working directory"), link.WorkingDir);
    EXPECT_EQ(info.Fields.value("Machine identifier"), link.TrackerMachineId);
    EXPECT_EQ(info.Fields.value("Drive serial number"), QStringLiteral("0x307a8a81"));
    // "C:\test\a.txt" gives two long names for four items, as neither the root nor the drive has
    // one.
    EXPECT_EQ(info.LongNames, (QStringList{"test", "a.txt"}));
}
