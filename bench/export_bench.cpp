// MB/s of each export format writing 100,000 rows of 4 columns to a file of
// a small machine, beside the same cells joined into one byte array and
// written with a single QFile::write, measured in the same run (best of 3).
// Arguments name the formats to run (their names without blanks).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_machine.h"
#include "components/table_saver.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 4;

// Holds all cells in memory, so the saver's cell-by-cell calls cost little beside the formatting.
// GetValue returns an implicitly shared QString and copies no text. Row and column are not
// range-checked.
class TBenchTable : public TDataTableWrapper {
public:
    std::vector<QStringList> Rows;
    QString GetColumnHeader(int c) const override {
        static const QStringList headers = {"Key", "Entry", "Value", "Reason for deletion"};
        return headers[c];
    }
    QString GetValue(int r, int c) const override { return Rows[std::size_t(r)][c]; }
    int GetColumnCount() const override { return kColumns; }
    int GetRowCount() const override { return int(Rows.size()); }
};

// The contents depend on the row number alone, so each run writes the same table. Row 100 gives
// "Vendor 3" (100 % 97), "Product 100" and the first reason (100 % 4 = 0). All texts are ASCII, so
// toLatin1 in the baseline loses nothing.
TBenchTable MakeTable() {
    TBenchTable t;
    t.Rows.reserve(kRows);
    const QStringList reasons = {"Invalid file reference", "Obsolete software entry", "Empty key",
                                 "Missing shared DLL"};
    for (int r = 0; r < kRows; ++r)
        t.Rows.push_back(
            {QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor %1\\Product %2").arg(r % 97).arg(r),
             QStringLiteral("InstallLocation"),
             QStringLiteral("C:\\Program Files (x86)\\Vendor %1\\app%2.exe").arg(r % 97).arg(r),
             reasons[r % 4]});
    return t;
}

// Best of three runs: seconds and bytes.
double Best(const std::function<qint64()>& Run, qint64& Bytes) {
    // Larger than any real run, so the first measurement replaces it.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Bytes keeps the count of the last run while best keeps the shortest time, so a rate made
        // from the two relies on all runs writing the same amount.
        Bytes = Run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !LayOutBenchMachine(dir.path(), QStringLiteral("out"))) return 1;
    auto machine = OpenBenchMachine(dir.path());
    if (!machine) return 1;
    const TBenchTable table = MakeTable();
    // The saver is given the table's address; the table is declared first and is therefore
    // destroyed after it.
    TTableSaver saver(&table);

    qint64 baseBytes = 0;
    // The host path of C:\out\baseline.txt. The baseline writes through QFile directly, without
    // the machine's own path handling.
    const QString hostFile = dir.path() + QStringLiteral("/drive_c/out/baseline.txt");
    const double baseSeconds = Best(
        [&] {
            // The join is part of the timed work, because the formats also have to gather their
            // cells.
            QByteArray all;
            for (const QStringList& row : table.Rows) {
                for (int c = 0; c < kColumns; ++c) {
                    if (c > 0) all += ',';
                    all += row[c].toLatin1();
                }
                all += "\r\n";
            }
            QFile f(hostFile);
            // A failed open or a short write counts as 0 bytes. The file is closed when the lambda
            // returns, still within the measured time.
            if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size()) return qint64(0);
            return qint64(all.size());
        },
        baseBytes);
    const double baseRate = double(baseBytes) / baseSeconds / 1e6;
    std::printf("export_bench: %d rows x %d columns\n", kRows, kColumns);
    std::printf("%-26s %9.1f MB/s  %6.1f ms  %9lld bytes\n", "baseline (join + QFile)", baseRate,
                baseSeconds * 1e3, static_cast<long long>(baseBytes));

    // Constant texts instead of the clock keep the output the same from run to run.
    const QString p = QStringLiteral("Vexlo"), d = QStringLiteral("27.05.2013"),
                  t = QStringLiteral("14:05:09"), s = QStringLiteral("41421.5868");
    // The Save lambdas capture saver and the four strings by reference, so the array must not
    // outlive them. Markup selects the lower speed aim below.
    struct TFormat {
        const char* Name;
        bool Markup;
        std::function<bool(const QString&)> Save;
    } formats[] = {
        {"text", false, [&](const QString& f) { return saver.SaveAsText(f, p); }},
        {"comma-separated", false,
         [&](const QString& f) { return saver.SaveAsCsv(f, ",", QString(), true); }},
        {"tab-separated", false, [&](const QString& f) { return saver.SaveAsCsv(f, "\t", "\"%s\"", false); }},
        {"excel 97", false, [&](const QString& f) { return saver.SaveAsExcel97(f); }},
        {"html", true, [&](const QString& f) { return saver.SaveAsHtml(f, p, d, t, s, p); }},
        {"xhtml", true, [&](const QString& f) { return saver.SaveAsXhtml(f, p, d, t, s, p); }},
        {"xml 1", true, [&](const QString& f) { return saver.SaveAsXml1(f, p, d, t, s, p); }},
        {"xml 2", true, [&](const QString& f) { return saver.SaveAsXml2(f, p, d, t, s, p); }},
        {"xml 3", true, [&](const QString& f) { return saver.SaveAsXml3(f, p, d, t, s, p); }},
        {"e-mail", false, [&](const QString& f) { return saver.SaveAsEmail(f, p, d); }},
        {"base64", false, [&](const QString& f) { return saver.SaveAsBase64(f); }},
        {"base16", false, [&](const QString& f) { return saver.SaveAsBase16(f); }},
        {"sql", false, [&](const QString& f) { return saver.SaveAsSqlInsert(f); }},
        {"raw", false, [&](const QString& f) { return saver.SaveAsRaw(f); }},
    };
    int missed = 0;
    // "export_bench base16 xml1" runs only the formats named.
    const QStringList only = app.arguments().mid(1);
    for (const TFormat& f : formats) {
        // Names are compared with case and without blanks, so "xml 1" is asked for as "xml1". An
        // argument that matches no format is ignored.
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(f.Name).remove(u' '))) continue;
        const QString file = QStringLiteral("C:\\out\\list.") + QString::fromLatin1(f.Name).remove(u' ');
        qint64 bytes = 0;
        const double seconds = Best(
            [&] {
                if (!f.Save(file)) return qint64(0);
                // The save calls report only success, so the size is read from the finished file
                // on the host side. A failed save gives 0.
                return QFile(dir.path() + QStringLiteral("/drive_c/out/list.") +
                             QString::fromLatin1(f.Name).remove(u' '))
                    .size();
            },
            bytes);
        const double rate = double(bytes) / seconds / 1e6;
        // Markup formats have to reach a quarter of the baseline's rate and the others half. With
        // a baseline of 200 MB/s, "html" needs 50 MB/s and "sql" 100 MB/s.
        const double aim = f.Markup ? 0.25 : 0.5;
        // Testing bytes makes a failed save a miss whatever its time was.
        const bool ok = bytes > 0 && rate >= aim * baseRate;
        if (!ok) ++missed;
        std::printf("%-26s %9.1f MB/s  %6.1f ms  %9lld bytes  %.2fx baseline (aim %.2fx)%s\n", f.Name, rate,
                    seconds * 1e3, static_cast<long long>(bytes), rate / baseRate, aim, ok ? "" : "  MISSED");
    }
    // Unset while machine still exists, so that no current machine is left pointing at a destroyed
    // object.
    SetCurrentMachine(nullptr);
    // Exit code 1 means that the set-up failed, 2 that at least one format missed its aim.
    return missed == 0 ? 0 : 2;
}
