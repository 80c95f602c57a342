// Which drives and folders are the machine's own to walk: a dosdevices entry
// or a link whose real place leaves the machine's drives (the host's root, the
// host's home, another machine, the machine folder itself, nowhere) is not;
// reads through it stay allowed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "platform/files.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

void Symlink(const QString& Target, const QString& Link) {
    QFile::remove(Link);
    ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(Link).constData()), 0)
        << Link.toStdString();
}

struct TWallCase {
    const char* Path;
    bool Leaves;
    const char* ReasonPart;  // a part of the reason given, for those that leave
};

constexpr TWallCase kWallCases[] = {
    {"C:\\", false, nullptr},
    {"C:\\users\\user\\Documents", false, nullptr},
    {"D:\\", false, nullptr},                      // a drive folder of the machine
    {"E:\\", false, nullptr},                      // a link to a link to that folder
    {"F:\\", true, "outside the machine folder"},  // a link to a link out of the machine
    {"G:\\", true, "does not lead"},               // a link to a missing folder
    {"H:\\", true, "outside the machine folder"},  // the host's root
    {"M:\\", true, "the machine folder itself"},   // the machine folder
    {"L:\\", true, "does not lead"},               // a loop
    {"C:\\users\\user\\Desktop", true, "outside the machine folder"},
    {"C:\\users\\user\\Desktop\\host.txt", true, "outside the machine folder"},
    {"C:\\users\\other", true, "outside the machine folder"},  // a profile in another machine
    {"C:\\users\\other\\Desktop", true, "outside the machine folder"},
    {"C:\\users\\user\\Desktop\\missing.txt", true, "outside the machine folder"},
    {"C:\\no such folder", false, nullptr},  // missing, but it would be the machine's
    {"G:\\x\\y", true, "does not lead"},
};

TEST(MachineWalls, EachEntryGivesOneDecision) {
    TMachineFixture m;
    m.Windows7()
        .Folder(QStringLiteral("C:\\users\\user\\Documents"))
        .LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"), QStringLiteral("home"));
    m.WriteOutside(QStringLiteral("home/host.txt"), "host");
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.filePath(QStringLiteral("drive_c/users/other/Desktop"))));
    const QString dos = m.Folder() + QStringLiteral("/dosdevices/");
    const QString drive = m.Folder() + QStringLiteral("/drive_d");
    ASSERT_TRUE(QDir().mkpath(drive));
    Symlink(QStringLiteral("../drive_d"), dos + QStringLiteral("d:"));
    Symlink(QStringLiteral("d:"), dos + QStringLiteral("e:"));
    Symlink(QStringLiteral("h:"), dos + QStringLiteral("f:"));
    Symlink(QStringLiteral("../no such folder"), dos + QStringLiteral("g:"));
    Symlink(QStringLiteral("/"), dos + QStringLiteral("h:"));
    Symlink(QStringLiteral(".."), dos + QStringLiteral("m:"));
    Symlink(QStringLiteral("l:"), dos + QStringLiteral("l:"));
    Symlink(other.filePath(QStringLiteral("drive_c/users/other")),
            m.Folder() + QStringLiteral("/drive_c/users/other"));
    ASSERT_TRUE(m.Open());
    for (const TWallCase& c : kWallCases) {
        const QString path = QString::fromLatin1(c.Path);
        QString reason;
        EXPECT_EQ(PathLeavesMachine(path, &reason), c.Leaves) << c.Path;
        if (c.Leaves) {
            EXPECT_TRUE(reason.startsWith(path)) << reason.toStdString();
            EXPECT_TRUE(reason.contains(QLatin1String(c.ReasonPart))) << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.isEmpty()) << c.Path;
        }
    }
    // Reads through the links stay allowed.
    QByteArray data;
    EXPECT_TRUE(ReadWholeFile(QStringLiteral("C:\\users\\user\\Desktop\\host.txt"), data));
    EXPECT_EQ(data, QByteArray("host"));
    EXPECT_NE(GetFileAttributesW(QStringLiteral("H:\\")), INVALID_FILE_ATTRIBUTES);
}

TEST(MachineWalls, NoMachineNoDecision) {
    SetCurrentMachine(nullptr);
    QString reason;
    EXPECT_FALSE(PathLeavesMachine(QStringLiteral("C:\\"), &reason));
    EXPECT_TRUE(reason.isEmpty());
}

}  // namespace
