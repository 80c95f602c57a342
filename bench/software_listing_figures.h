#pragma once
// The software registry-data extractor's figures for a bench: listings of
// software names, each on a fresh extractor (no listing cache carried over),
// beside one plain walk of HKEY_CLASSES_ROOT in the same run (each key opened,
// each value read once; the median of three), the branch a listing reads most of. Works on the
// current machine; GeneratedClassesHive gives a machine file types, program
// identifiers and COM classes to read.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "hivescrub/software_info_extractor.h"
#include "platform/machine.h"

struct TSoftwareListingFigures {
    double MedianListingMs = 0, SlowestListingMs = 0, WalkMs = 0;
    int Listings = 0, Lines = 0;
    int WalkKeys = 0, WalkValues = 0;
};

// Twenty names: known software, publishers' products of the generated
// machines and names found nowhere.
inline QStringList SoftwareListingNames() {
    return {"winamp",
            "firefox",
            "IrfanView",
            "Audacity",
            "7ZIP",
            "Skype",
            "uTorrent",
            "PowerISO",
            "Thunderbird",
            "Notepad++",
            "Vendor001",
            "Vendor002",
            "Product 7",
            "Part3",
            "Tool Suite",
            "Zorbix Studio",
            "Quorvane Pro",
            "Adobe Reader",
            "Media Player Classic",
            "e17file"};
}

// Text to append to a "system.reg" whose keys are relative to REGISTRY\Machine:
// Extensions file types (".eN" and their "eNfile" program identifiers with an
// open command) and Classes COM classes with their servers.
inline QByteArray GeneratedClassesHive(int Extensions, int Classes, quint32 Seed) {
    QRandomGenerator random(Seed);
    QByteArray out;
    out.reserve(qsizetype(Extensions + Classes) * 300);
    const auto key = [&](const QString& Path) {
        out += "\n[Software\\\\Classes\\\\" + Path.toLatin1() + "] 1797366428\n#time=1dd8cd2a820f68e\n";
    };
    for (int e = 0; e < Extensions; ++e) {
        const int vendor = int(random.bounded(40));
        key(QStringLiteral(".e%1").arg(e));
        out += QStringLiteral("@=\"e%1file\"\n\"Content Type\"=\"application/x-e%1\"\n").arg(e).toLatin1();
        key(QStringLiteral(".e%1\\\\OpenWithList\\\\tool%2.exe").arg(e).arg(vendor));
        key(QStringLiteral("e%1file").arg(e));
        out += QStringLiteral("@=\"Vendor%1 document %2\"\n")
                   .arg(vendor, 3, 10, QLatin1Char('0'))
                   .arg(e)
                   .toLatin1();
        key(QStringLiteral("e%1file\\\\DefaultIcon").arg(e));
        out += QStringLiteral("@=\"C:\\\\Program Files\\\\Vendor%1\\\\tool%1.exe,1\"\n")
                   .arg(vendor, 3, 10, QLatin1Char('0'))
                   .toLatin1();
        key(QStringLiteral("e%1file\\\\shell\\\\open\\\\command").arg(e));
        out += QStringLiteral("@=\"\\\"C:\\\\Program Files\\\\Vendor%1\\\\tool%1.exe\\\" \\\"%%1\\\"\"\n")
                   .arg(vendor, 3, 10, QLatin1Char('0'))
                   .toLatin1();
    }
    for (int c = 0; c < Classes; ++c) {
        const QString guid =
            QStringLiteral("{%1-%2-%3-%4-%5}")
                .arg(random.generate(), 8, 16, QLatin1Char('0'))
                .arg(random.bounded(65536), 4, 16, QLatin1Char('0'))
                .arg(random.bounded(65536), 4, 16, QLatin1Char('0'))
                .arg(random.bounded(65536), 4, 16, QLatin1Char('0'))
                .arg(quint64(random.generate64() & 0xffffffffffffULL), 12, 16, QLatin1Char('0'))
                .toUpper();
        const int vendor = int(random.bounded(40));
        key(QStringLiteral("CLSID\\\\") + guid);
        out += QStringLiteral("@=\"Vendor%1 Component %2\"\n")
                   .arg(vendor, 3, 10, QLatin1Char('0'))
                   .arg(c)
                   .toLatin1();
        key(QStringLiteral("CLSID\\\\%1\\\\InprocServer32").arg(guid));
        out += QStringLiteral(
                   "@=\"C:\\\\Program Files\\\\Vendor%1\\\\comp%2.dll\"\n\"ThreadingModel\"=\"Apartment\"\n")
                   .arg(vendor, 3, 10, QLatin1Char('0'))
                   .arg(c)
                   .toLatin1();
    }
    return out;
}

namespace software_listing_detail {

inline void Walk(TFastRegistry& Reg, const QString& Key, int& Keys, int& Values) {
    if (!Reg.OpenKey(Key, false)) return;
    ++Keys;
    TFastStringList names;
    Reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        (void)Reg.ReadValueEx(names[i]);
        ++Values;
    }
    TFastStringList subKeys;
    Reg.GetKeyNames(subKeys);
    Reg.CloseKey();
    for (int i = 0; i < subKeys.Count(); ++i) Walk(Reg, Key + subKeys[i] + u'\\', Keys, Values);
}

}  // namespace software_listing_detail

// One listing per name (each on a fresh extractor, without a time limit) and
// one walk of HKEY_CLASSES_ROOT.
inline TSoftwareListingFigures MeasureSoftwareListings(const QStringList& Names) {
    TSoftwareListingFigures figures;
    // The walk's time is the median of three walks (the first also warms the machine up).
    std::vector<qint64> walks;
    for (int run = 0; run < 3; ++run) {
        figures.WalkKeys = figures.WalkValues = 0;
        QElapsedTimer timer;
        timer.start();
        TFastRegistry reg(true, 1);
        software_listing_detail::Walk(reg, QStringLiteral("HKEY_CLASSES_ROOT\\"), figures.WalkKeys,
                                      figures.WalkValues);
        walks.push_back(timer.nsecsElapsed());
    }
    figures.WalkMs = Median(walks);
    std::vector<qint64> times;
    for (const QString& name : Names) {
        TSoftwareInfoExtractor extractor;
        QElapsedTimer timer;
        timer.start();
        const auto lines = extractor.ListSoftwaresRegData(QString(), name, QString(), QString());
        times.push_back(timer.nsecsElapsed());
        figures.Lines += lines->Count();
        figures.SlowestListingMs = std::max(figures.SlowestListingMs, double(times.back()) / 1e6);
    }
    figures.Listings = int(times.size());
    if (!times.empty()) figures.MedianListingMs = Median(times);
    return figures;
}

inline void ReportSoftwareListings(const TSoftwareListingFigures& F) {
    std::printf("\n== %d software registry-data listings beside one walk of HKEY_CLASSES_ROOT ==\n",
                F.Listings);
    std::printf("walk of HKEY_CLASSES_ROOT: %d keys, %d values\n", F.WalkKeys, F.WalkValues);
    std::printf("listings: %d lines in all, slowest %.2f ms\n", F.Lines, F.SlowestListingMs);
    Report("median software listing", F.MedianListingMs, "one walk of HKEY_CLASSES_ROOT", F.WalkMs);
    std::printf("aim: the median listing within 3x the walk\n");
}

// The whole bench on a machine of its own, generated like the other benches'
// (36,000 keys below HKLM\Software, 3,600 below the user's) with 3,000 file
// types and 3,000 COM classes; the machine current before is current again
// afterwards. False when the machine cannot be made.
inline bool BenchSoftwareListingsOnOwnMachine() {
    TMachine* before = CurrentMachine();
    QTemporaryDir folder;
    if (!folder.isValid() || !LayOutBenchMachine(folder.path(), QString())) return false;
    const auto write = [&](const char* File, const QByteArray& Text) {
        QFile file(folder.filePath(QLatin1String(File)));
        return file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
    };
    if (!write("system.reg",
               GeneratedHive("REGISTRY\\\\Machine", 36000, 3, 1) + GeneratedClassesHive(3000, 3000, 7)) ||
        !write("user.reg", GeneratedHive("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", 3600, 3, 2)))
        return false;
    std::unique_ptr<TMachine> machine = OpenBenchMachine(folder.path());
    if (!machine) {
        SetCurrentMachine(before);
        return false;
    }
    ReportSoftwareListings(MeasureSoftwareListings(SoftwareListingNames()));
    SetCurrentMachine(before);
    return true;
}
