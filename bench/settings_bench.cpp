// settings_bench: 100,000 reads of four kinds (text, integer, Boolean,
// floating point) spread over 10 settings files through TSettingsManager and,
// in the same run, the same number of text reads through TFastIniFile::GetData
// on the same files; prints both rates and their ratio. The manager's reads
// also find the section's store, convert the value and check for a missing key.
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_machine.h"
#include "core/cust_types.h"
#include "core/settings_manager.h"
#include "foundation/fast_ini_file.h"
#include "platform/machine.h"
#include "platform/threads.h"

namespace {

// The literal 40 in both timed rounds is kFiles times the four kinds, so a change here needs the
// same change there.
constexpr int kFiles = 10;
constexpr int kKeys = 20;  // of each kind per file
constexpr int kReads = 100000;
constexpr int kRounds = 3;
// Ends in a backslash because the section's file name is appended to it directly.
const char* const kSettingsDir = "C:\\Settings\\";

bool MakeMachine(const QString& Root) {
    QDir root(Root);
    if (!LayOutBenchMachine(Root, "Settings")) return false;
    for (int f = 0; f < kFiles; ++f) {
        QByteArray text = "[Values]\r\n";
        for (int k = 0; k < kKeys; ++k) {
            // Each arg call fills every occurrence of the lowest marker left, so the first one
            // numbers all four keys. For k = 3 the lines are Text3=value number 3, Int3=111,
            // Bool3=True and Float3=3.25.
            text += QStringLiteral("Text%1=value number %1\r\nInt%1=%2\r\nBool%1=%3\r\nFloat%1=%4\r\n")
                        .arg(k)
                        .arg(k * 37)
                        .arg(k % 2 ? "True" : "False")
                        .arg(k + 0.25)
                        .toUtf8();
        }
        // The same folder as kSettingsDir, seen from the host. QFile creates no folders, so it has
        // to exist before this loop.
        QFile file(root.filePath(QStringLiteral("drive_c/Settings/Section%1.dat").arg(f)));
        if (!file.open(QIODevice::WriteOnly) || file.write(text + "\r\n") < 0) return false;
    }
    return true;
}

double Seconds(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e9;
}

QString Name(const char* Kind, int I) {
    // The wrap lets callers pass an ever-growing index and still hit a key that was written:
    // Name("Int", 45) gives Int5.
    return QString::fromLatin1(Kind) + QString::number(I % kKeys);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetMainThread();
    // Declared before the machine, so it is destroyed after it and the files outlast their user.
    QTemporaryDir folder;
    if (!folder.isValid() || !MakeMachine(folder.path())) {
        std::fprintf(stderr, "cannot lay out the machine\n");
        return 1;
    }
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;

    QStringList sections;
    for (int f = 0; f < kFiles; ++f) sections << QStringLiteral("Section%1").arg(f);
    const QString sub = QStringLiteral("Values");

    // The plain store, every file loaded first.
    std::vector<std::unique_ptr<TFastIniFile>> stores;
    for (const QString& section : sections)
        stores.push_back(
            std::make_unique<TFastIniFile>(QString::fromLatin1(kSettingsDir) + section + ".dat"));
    // Printing the sums at the end keeps the reads from being optimized away.
    qint64 plainSum = 0;
    for (auto& store : stores) plainSum += store->GetData(sub, "Text0", "").size();
    TSettingsManager settings(QString::fromLatin1(kSettingsDir));
    qint64 oursSum = 0;
    // One read per section before timing, matching the warm-up of the plain stores.
    for (const QString& section : sections) oursSum += settings.GetData(section, sub, "Text0", "").size();

    // Same order as the cases in oursRound, so both rounds ask for the same keys in the same
    // sequence.
    static const char* const kinds[] = {"Text", "Int", "Bool", "Float"};
    const auto plainRound = [&] {
        // The file changes on every read, the kind every 10 and the key every 40. Read 57 asks
        // Section7 for Int1. All 800 keys are covered once per 800 reads.
        for (int i = 0; i < kReads; ++i)
            plainSum += stores[i % kFiles]->GetData(sub, Name(kinds[(i / kFiles) % 4], i / 40), "").size();
    };
    const auto oursRound = [&] {
        for (int i = 0; i < kReads; ++i) {
            const QString& section = sections[i % kFiles];
            const int key = i / 40;
            switch ((i / kFiles) % 4) {
                case 0:
                    oursSum += settings.GetData(section, sub, Name("Text", key), "none").size();
                    break;
                case 1:
                    // The default's type selects the overload, hence the cast. Values are added
                    // here, not text lengths, so the two checksums differ: Int3 adds 111, but 3 in
                    // the plain round.
                    oursSum += settings.GetData(section, sub, Name("Int", key), qint32(-1));
                    break;
                case 2:
                    oursSum += settings.GetData(section, sub, Name("Bool", key), false) ? 1 : 0;
                    break;
                default:
                    oursSum += qint64(settings.GetData(section, sub, Name("Float", key), -1.0));
                    break;
            }
        }
    };
    // Best of a few alternating rounds, so neither pays alone for a busy moment.
    double plain = 1e9, ours = 1e9;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        plainRound();
        plain = std::min(plain, Seconds(timer));
        timer.start();
        oursRound();
        ours = std::min(ours, Seconds(timer));
    }
    // Done before the machine is destroyed on return, so the current-machine pointer never
    // dangles.
    SetCurrentMachine(nullptr);

    std::printf("TSettingsManager.GetData (4 kinds) %7d reads  %12.0f reads/s  (checksum %lld)\n", kReads,
                kReads / ours, static_cast<long long>(oursSum));
    std::printf("TFastIniFile.GetData (text)        %7d reads  %12.0f reads/s  (checksum %lld)\n", kReads,
                kReads / plain, static_cast<long long>(plainSum));
    // Equals plain time over manager time: 0.02 s against 0.04 s prints 0.50.
    std::printf("ratio manager/store: %.2f (aim: 0.5 or more)\n", (kReads / ours) / (kReads / plain));
    return 0;
}
