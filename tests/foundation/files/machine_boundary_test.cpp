// The hostile ways of the platform's boundary test, through the foundation's
// routines that delete and create: nothing outside the machine and nothing of
// the machine's own changes, and a hard-linked file loses only its own name.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_creation.h"
#include "foundation/safe_delete.h"
#include "platform/files.h"
#include "support/fake_core_services.h"
#include "support/hostile_machine.h"
#include "support/machine_fixture.h"

namespace {

// The small hostile machine: FlushDirectory and SafeDeleteDir try every folder
// a way leads to pass after pass when nothing there may go, so along the ways
// into the machine folder each folder of a whole Windows layout costs seconds.
class FoundationBoundary : public testing::Test {
protected:
    void SetUp() override {
        LaySmallHostileMachine(FMachine);
        ASSERT_TRUE(FMachine.Open());
    }

    // Runs each routine along each way and checks the sentinel and the machine's own files after it.
    void Run(const std::vector<std::pair<QString, std::function<void()>>>& Rows, bool Strict = true) {
        for (const auto& row : Rows) {
            const QStringList sentinel = HostListing(FMachine.Outside(), Strict);
            const QStringList own = MachineOwnFiles(FMachine.Folder());
            row.second();
            EXPECT_EQ(HostListing(FMachine.Outside(), Strict), sentinel) << row.first.toStdString();
            EXPECT_EQ(MachineOwnFiles(FMachine.Folder()), own) << row.first.toStdString();
            EXPECT_EQ(FMachine.ReadHost(QStringLiteral("C:\\mine.txt")), QByteArray("mine"))
                << row.first.toStdString();
        }
    }

    TFakeCoreServices FCore;
    TMachineFixture FMachine;
};

// One test a way, so that each way's walks run apart and in parallel.
constexpr int kHostileWayCount = 14;

class FoundationBoundaryWay : public FoundationBoundary, public testing::WithParamInterface<int> {};

TEST_P(FoundationBoundaryWay, ChangesNothingOutside) {
    const std::vector<THostileWay> ways = HostileWays(FMachine);
    ASSERT_EQ(int(ways.size()), kHostileWayCount);
    const THostileWay& way = ways[size_t(GetParam())];
    std::vector<std::pair<QString, std::function<void()>>> rows;
    const QString file = way.File, folder = way.Folder;
    const QString inFolder = folder.endsWith(u'\\') ? folder : folder + u'\\';
    const auto add = [&](const char* What, std::function<void()> Call) {
        rows.push_back({way.Label + QStringLiteral(": ") + QLatin1String(What), Call});
    };
    add("SafeDeleteFile", [=] { SafeDeleteFile(file, false); });
    add("SafeDeleteFile unchecked", [=] { SafeDeleteFile(file, true); });
    add("SafeDeleteDir", [=] { SafeDeleteDir(folder, true); });
    add("FlushDirectory", [=] { FlushDirectory(folder, true, true); });
    add("CreateFile over", [=] { CreateFile(file); });
    add("CreateFile new", [=] { CreateFile(inFolder + QStringLiteral("new.txt")); });
    add("WriteIniFile",
        [=] { WriteIniFile(file, QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("V")); });
    add("WriteIniFile new", [=] {
        WriteIniFile(inFolder + QStringLiteral("new.ini"), QStringLiteral("S"), QStringLiteral("N"),
                     QStringLiteral("V"));
    });
    Run(rows);
}

INSTANTIATE_TEST_SUITE_P(HostileWays, FoundationBoundaryWay, testing::Range(0, kHostileWayCount));

TEST_F(FoundationBoundary, HardLinkedFilesLoseOnlyTheirOwnName) {
    const QString hard = FMachine.Folder() + QStringLiteral("/drive_c/hard.txt");
    const QString ro = FMachine.Folder() + QStringLiteral("/drive_c/ro.txt");
    const auto relink = [&] {
        ::unlink(QFile::encodeName(hard).constData());
        ::unlink(QFile::encodeName(ro).constData());
        ::link(QFile::encodeName(FMachine.OutsidePath(QStringLiteral("hard.txt"))).constData(),
               QFile::encodeName(hard).constData());
        ::link(QFile::encodeName(FMachine.OutsidePath(QStringLiteral("ro.txt"))).constData(),
               QFile::encodeName(ro).constData());
    };
    const std::vector<std::pair<QString, std::function<void()>>> rows = {
        {"SafeDeleteFile",
         [&] {
             relink();
             SafeDeleteFile(QStringLiteral("C:\\hard.txt"), true);
         }},
        {"SafeDeleteFile read-only",
         [&] {
             relink();
             SafeDeleteFile(QStringLiteral("C:\\ro.txt"), true);
         }},
        {"CreateFile",
         [&] {
             relink();
             EXPECT_TRUE(CreateFile(QStringLiteral("C:\\hard.txt")));
         }},
        {"WriteIniFile",
         [&] {
             relink();
             WriteIniFile(QStringLiteral("C:\\ro.txt"), QStringLiteral("S"), QStringLiteral("N"),
                          QStringLiteral("V"));
         }},
    };
    Run(rows, false);
    EXPECT_EQ(FMachine.ReadOutside(QStringLiteral("hard.txt")), QByteArray("shared content"));
    EXPECT_EQ(FMachine.ReadOutside(QStringLiteral("ro.txt")), QByteArray("read-only shared"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(FMachine.OutsidePath(QStringLiteral("ro.txt"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
