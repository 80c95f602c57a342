// ini_bench
// Loads and saves a generated settings file of about 5 MB through the INI
// store and through the password-protected store (deflated), each beside
// QSettings in IniFormat on the same data, measured in the same run on a
// scratch machine in a temporary folder. A save follows a change of one value.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "foundation/fast_ini_file.h"
#include "foundation/fast_ini_file_ex.h"
#include "platform/machine.h"

namespace {

// Generates 72,000 values from a formula, writes them through each store and times the saves
// before the loads, since each load reads what an earlier step left on disk. The stores are
// addressed by C: paths on the scratch machine, while QSettings and the size checks use the host
// paths of the same folder. One counter runs through all the save closures, so each save has a new
// value to write. A value is read back and compared before any figure is printed.
constexpr int kSubSections = 3600;
constexpr int kKeysPerSubSection = 20;
constexpr int kRuns = 3;
const QString kPassword = QStringLiteral("bench password");

// The value depends on nothing but s and k, so main can compute it again to check the file.
// ValueOf(7, 3) has vendor 0, product 7, component 3 and the number 55433 + 314187 = 369620.
QString ValueOf(int s, int k) {
    return QStringLiteral("C:\\Program Files\\Vendor %1\\Product %2\\component-%3.dll;%4")
        .arg(s / 100)
        .arg(s % 100)
        .arg(k)
        .arg(qint64(s) * 7919 + k * 104729);
}

void Fill(TFastIniFile& Store) {
    for (int s = 0; s < kSubSections; ++s)
        for (int k = 0; k < kKeysPerSubSection; ++k)
            Store.AddData(QStringLiteral("Window%1").arg(s), QStringLiteral("Key%1").arg(k), ValueOf(s, k));
}

void FillSettings(QSettings& Settings) {
    for (int s = 0; s < kSubSections; ++s) {
        // Each beginGroup needs its endGroup, otherwise the next group would nest inside this one,
        // as in Window0/Window1.
        Settings.beginGroup(QStringLiteral("Window%1").arg(s));
        for (int k = 0; k < kKeysPerSubSection; ++k)
            Settings.setValue(QStringLiteral("Key%1").arg(k), ValueOf(s, k));
        Settings.endGroup();
    }
}

// The best of a few runs, in seconds.
double Best(const std::function<void()>& Run) {
    // The start value is larger than any real run, so the first run replaces it. Taking the
    // minimum drops runs slowed by other work on the host.
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        Run();
        best = qMin(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

// Each side's throughput uses its own file size, because the two formats write the same data at
// different lengths. The last figure compares the seconds instead, baseline over ours: 0.1 s
// against 0.3 s prints 3.00x, so above 1 means the store is faster. A megabyte here is 1,048,576
// bytes.
void Report(const char* What, qint64 Bytes, double Seconds, double BaselineSeconds, qint64 BaselineBytes) {
    const double mb = double(Bytes) / (1 << 20), baseMb = double(BaselineBytes) / (1 << 20);
    std::printf("%-34s %7.2f MB  %8.1f MB/s   QSettings IniFormat %7.2f MB  %8.1f MB/s   (%.2fx)\n", What, mb,
                mb / Seconds, baseMb, baseMb / BaselineSeconds, BaselineSeconds / Seconds);
}

// Lays out a minimal Wine prefix: a drive folder, hives holding just their header line, and the
// drive link. It returns false at the first step that fails.
bool MakeMachine(const QString& Folder) {
    QDir dir(Folder);
    if (!dir.mkpath(QStringLiteral("drive_c/Settings")) || !dir.mkpath(QStringLiteral("dosdevices")))
        return false;
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
        QFile file(dir.filePath(QString::fromLatin1(hive)));
        if (!file.open(QIODevice::WriteOnly) || file.write("WINE REGISTRY Version 2\n") < 0) return false;
    }
    // The relative target is resolved from the folder of the link, so ../drive_c leads from
    // dosdevices back to the drive folder beside it.
    return QFile::link(QStringLiteral("../drive_c"), dir.filePath(QStringLiteral("dosdevices/c:")));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Declared before the machine, so it is destroyed after it, and the folder is removed once the
    // machine is gone.
    QTemporaryDir scratch;
    QString error;
    if (!scratch.isValid() || !MakeMachine(scratch.path())) {
        std::fprintf(stderr, "cannot lay out a scratch machine\n");
        return 1;
    }
    std::unique_ptr<TMachine> machine = TMachine::Open(scratch.path(), TMachineOptions(), error);
    if (!machine) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SetCurrentMachine(machine.get());
    const QString plainFile = QStringLiteral("C:\\Settings\\Bench.dat");
    const QString protectedFile = QStringLiteral("C:\\Settings\\Bench.xdat");
    const QString settingsFile = scratch.filePath(QStringLiteral("drive_c/Settings/qsettings.ini"));
    const QString plainHost = scratch.filePath(QStringLiteral("drive_c/Settings/Bench.dat"));
    const QString protectedHost = scratch.filePath(QStringLiteral("drive_c/Settings/Bench.xdat"));

    TFastIniFileEx source;
    Fill(source);
    int counter = 0;
    const double saveStore = Best([&] {
        source.AddData("Window0", "Key0", QString::number(++counter));  // something to write
        // The qualified name picks the base class's save, which takes no password, although source
        // is of the derived type. The same data can so be saved both ways.
        source.TFastIniFile::SaveToFile(plainFile, false);
    });
    const double loadStore = Best([&] {
        // A new store for each run keeps data from an earlier load out of the figure. Its
        // construction and destruction are inside the timing.
        TFastIniFile store;
        store.LoadFromFile(plainFile);
    });
    const double saveProtected = Best([&] {
        source.AddData("Window0", "Key0", QString::number(++counter));
        source.SaveToFile(protectedFile, kPassword, true);
    });
    const double loadProtected = Best([&] {
        TFastIniFileEx store;
        store.LoadFromFile(protectedFile, kPassword);
    });
    QSettings written(settingsFile, QSettings::IniFormat);
    // The first fill and its sync stay outside the timing, so the timed saves below start from a
    // complete file with one changed value, as the store's saves do.
    FillSettings(written);
    written.sync();
    const double saveSettings = Best([&] {
        written.setValue(QStringLiteral("Window0/Key0"), ++counter);  // something to write
        written.sync();
    });
    // QSettings keeps the files it has parsed: each run reads a fresh copy.
    for (int i = 0; i < kRuns; ++i) QFile::copy(settingsFile, settingsFile + QString::number(i));
    // Runs 0, 1 and 2 open the copies ending in 0, 1 and 2. The copies made above must be at least
    // as many as the calls Best makes.
    int copy = 0;
    const double loadSettings = Best([&] {
        QSettings settings(settingsFile + QString::number(copy++), QSettings::IniFormat);
        // Listing all keys makes QSettings parse each section, so that work falls inside the
        // timing.
        settings.allKeys();
    });

    TFastIniFile check;
    // The timed saves change no key but Window0/Key0, so Window7/Key3 must still hold its
    // generated value. Loading has to succeed as well.
    if (check.LoadFromFile(plainFile) != irDone || check.GetData("Window7", "Key3", "") != ValueOf(7, 3)) {
        std::fprintf(stderr, "the store did not read back what it wrote\n");
        return 1;
    }
    const qint64 plainBytes = QFileInfo(plainHost).size(), protectedBytes = QFileInfo(protectedHost).size(),
                 settingsBytes = QFileInfo(settingsFile).size();
    std::printf("%d sub-sections of %d keys; best of %d runs\n", kSubSections, kKeysPerSubSection, kRuns);
    Report("INI store, save", plainBytes, saveStore, saveSettings, settingsBytes);
    Report("INI store, load", plainBytes, loadStore, loadSettings, settingsBytes);
    // The protected file is deflated, so its throughput is given for the INI text it holds.
    Report("protected store, save (of text)", plainBytes, saveProtected, saveSettings, settingsBytes);
    Report("protected store, load (of text)", plainBytes, loadProtected, loadSettings, settingsBytes);
    std::printf("protected file on disk: %.2f MB\n", double(protectedBytes) / (1 << 20));
    // The pointer is cleared before the unique_ptr destroys the machine at the end of main.
    SetCurrentMachine(nullptr);
    return 0;
}
