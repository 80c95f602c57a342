// Operations per second of the text primitives of the hot loops, each beside
// the nearest Qt or standard-library call measured in the same run, on
// 100,000 registry paths, file paths and program names.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"

namespace {

constexpr int kLines = 100000;

QString Pick(QRandomGenerator& random, const QStringList& words) {
    return words[int(random.bounded(quint32(words.size())))];
}

QString Guid(QRandomGenerator& random) {
    auto hex = [&](int digits) {
        return QString::number(random.generate64() & ((quint64(1) << (4 * digits)) - 1), 16)
            .rightJustified(digits, u'0')
            .toUpper();
    };
    return u'{' + hex(8) + u'-' + hex(4) + u'-' + hex(4) + u'-' + hex(4) + u'-' + hex(12) + u'}';
}

// Lines as the registry engine and the software inventory see them.
QStringList MakeLines() {
    const QStringList vendors = {"Microsoft", "Adobe",   "Mozilla",  "Google",    "Oracle",
                                 "VideoLAN",  "Contoso", "Fabrikam", "Northwind", "Litware",
                                 "Tailspin",  "Wingtip", "Proseware"};
    const QStringList products = {
        "Office",        "Reader",         "Firefox",       "Chrome",      "Java Runtime",
        "Media Player",  "Photo Studio",   "Backup Tools",  "Sync Client", "Visual C++ Redistributable",
        "Update Helper", "Driver Package", "Game Launcher", "PDF Printer"};
    const QStringList editions = {"", " (x64)", " (x86)", " Professional", " Home Edition", " 2019", " 2024"};
    const QStringList roots = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\", "HKEY_CURRENT_USER\\Software\\",
                               "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\", "HKEY_CLASSES_ROOT\\CLSID\\"};
    const QStringList files = {"setup.exe",  "uninst.exe", "app.exe",
                               "helper.dll", "update.exe", "readme.txt"};
    QRandomGenerator random(20240611);
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        const QString vendor = Pick(random, vendors);
        const QString product = Pick(random, products);
        QString line;
        switch (i % 5) {
            case 0:
                line = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                       Guid(random);
                break;
            case 1:
                line = Pick(random, roots) + vendor + "\\" + product + "\\" + QString::number(i % 97) +
                       ".0\\Settings";
                break;
            case 2:
                line = "C:\\Program Files\\" + vendor + "\\" + product + "\\" + Pick(random, files);
                break;
            case 3:
                line = vendor + " " + product + Pick(random, editions) + " " + QString::number(i % 23) + "." +
                       QString::number(i % 11);
                break;
            default:
                line = Pick(random, roots) + "Classes\\" + product.toLower().remove(u' ') + "." +
                       QString::number(i) + "\\shell\\open\\command";
        }
        lines << line;
    }
    return lines;
}

volatile quint64 GSink = 0;

// Operations per second of one pass over the lines, repeated for at least 300 ms.
double OpsPerSecond(const std::function<quint64()>& pass, qint64 opsPerPass) {
    pass();  // warm-up
    QElapsedTimer timer;
    timer.start();
    qint64 passes = 0;
    quint64 sink = 0;
    do {
        sink += pass();
        ++passes;
    } while (timer.nsecsElapsed() < 300'000'000);
    GSink = GSink + sink;
    return double(passes * opsPerPass) * 1e9 / double(timer.nsecsElapsed());
}

void Report(const char* ours, double oursOps, const char* theirs, double theirsOps) {
    const double ratio = oursOps / theirsOps;
    std::printf("%-26s %12.0f ops/s | %-42s %12.0f ops/s | ours/theirs %5.2f %s\n", ours, oursOps, theirs,
                theirsOps, ratio, ratio >= 1.0 / 1.5 ? "ok" : "SLOWER than 1.5x");
}

void BenchCompare(const QStringList& lines) {
    // Half the pairs are equal but for case (the whole text is read), half are neighbours.
    QStringList others;
    others.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        others << (i % 2 ? lines[(i + 1) % lines.size()] : lines[i].toUpper());
    const double ours = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (int i = 0; i < lines.size(); ++i) n += StringCompare(lines[i], others[i]);
            return n;
        },
        lines.size());
    const double theirs = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (int i = 0; i < lines.size(); ++i)
                n += QString::compare(lines[i], others[i], Qt::CaseInsensitive) == 0;
            return n;
        },
        lines.size());
    Report("StringCompare", ours, "QString::compare(CaseInsensitive) == 0", theirs);
}

void BenchSearch(const QStringList& lines) {
    const QStringList needles = {"\\uninstall\\", "microsoft", "SETUP.EXE", "command", "photo studio"};
    const qint64 ops = qint64(lines.size()) * needles.size();
    const double ours = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (const auto& needle : needles)
                for (const auto& line : lines) n += FastPosEx(needle, line, 1, false);
            return n;
        },
        ops);
    const double theirs = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (const auto& needle : needles)
                for (const auto& line : lines) n += quint64(line.indexOf(needle, 0, Qt::CaseInsensitive) + 1);
            return n;
        },
        ops);
    Report("FastPosEx (ignoring case)", ours, "QString::indexOf(CaseInsensitive)", theirs);
}

void BenchHash(const QStringList& lines) {
    const double ours = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (const auto& line : lines) n += Murmur2Hash(line);
            return n;
        },
        lines.size());
    const double qt = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (const auto& line : lines) n += qHash(line);
            return n;
        },
        lines.size());
    const double standard = OpsPerSecond(
        [&] {
            quint64 n = 0;
            std::hash<std::u16string_view> hash;
            for (const auto& line : lines)
                n += hash(std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()),
                                              std::size_t(line.size())));
            return n;
        },
        lines.size());
    Report("Murmur2Hash", ours, "qHash(QString)", qt);
    Report("Murmur2Hash", ours, "std::hash<u16string_view>", standard);
}

void BenchFind(const QStringList& lines) {
    TFastStringList list(false, true, false);
    list.SetExpectedSize(int(lines.size()));
    list.AddStrings(lines);
    auto lessIgnoringCase = [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    std::vector<QString> sorted(lines.begin(), lines.end());
    std::sort(sorted.begin(), sorted.end(), lessIgnoringCase);
    // Every line in a shuffled order and in upper case, and as many absent texts.
    QStringList queries;
    QRandomGenerator random(7);
    for (const auto& line : lines) queries << (random.bounded(2) ? line.toUpper() : line);
    for (int i = 0; i < lines.size(); ++i) queries << lines[i] + "~absent";
    std::shuffle(queries.begin(), queries.end(), std::mt19937(11));

    const double ours = OpsPerSecond(
        [&] {
            quint64 n = 0;
            int index = 0;
            for (const auto& q : queries) n += list.Find(q, index) ? quint64(index) : 0;
            return n;
        },
        queries.size());
    const double theirs = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (const auto& q : queries) {
                const auto it = std::lower_bound(sorted.begin(), sorted.end(), q, lessIgnoringCase);
                if (it != sorted.end() && QString::compare(*it, q, Qt::CaseInsensitive) == 0)
                    n += quint64(it - sorted.begin());
            }
            return n;
        },
        queries.size());
    Report("TFastStringList.Find", ours, "std::lower_bound, vector<QString> (CI)", theirs);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList lines = MakeLines();
    std::printf("%d lines, e.g. \"%s\"\n", int(lines.size()), qPrintable(lines[0]));
    BenchCompare(lines);
    BenchSearch(lines);
    BenchHash(lines);
    BenchFind(lines);
    return 0;
}
