// Operations per second of the text primitives of the hot loops, each beside
// the nearest Qt or standard-library call measured in the same run, on
// 100,000 registry paths, file paths and program names; then the word tries'
// queries per second over 10,000 words in both modes, beside a naive loop and
// a QRegularExpression alternation, and registry texts per second through the
// filename extractor (which lays out a small machine in a temporary folder for
// its fixed drives and variables). "text_bench tries" or "text_bench
// extractor" runs only that part.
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

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "foundation/filename_extractor.h"
#include "foundation/ignore_list.h"
#include "platform/machine.h"

namespace {

// Measures text routines against library equivalents, all on generated data with fixed seeds so
// that runs can be compared. The first half makes one list of lines and hands it to four
// benchmarks, whose passes go through OpsPerSecond and come out through Report. The tries
// namespace has its own helpers: random words feed a corpus of registry-like texts, Rate times one
// call per text, and Print shows the ratio. main builds the shared inputs once and picks the parts
// to run. The extractor part also needs a current machine, set before its calls and cleared before
// that machine is destroyed.
constexpr int kLines = 100000;

// The list must not be empty, because the bounded draw is used directly as an index.
QString Pick(QRandomGenerator& random, const QStringList& words) {
    return words[int(random.bounded(quint32(words.size())))];
}

QString Guid(QRandomGenerator& random) {
    auto hex = [&](int digits) {
        // The mask keeps the low 4 bits per digit, so 4 digits keep 16 bits; padding then restores
        // leading zeros, turning 2f into 002F. A count of 16 would shift by the full 64 bits,
        // which is undefined, so digits must stay below that.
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
    // The fixed seed gives every run the same draws, so figures from two builds rest on the same
    // texts.
    QRandomGenerator random(20240611);
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        const QString vendor = Pick(random, vendors);
        const QString product = Pick(random, products);
        QString line;
        // The five shapes take turns, which gives 20,000 lines of each among the 100,000.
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
                // There are only 13 x 14 x 6 = 1,092 such paths for 20,000 lines, so the list
                // surely holds duplicates. Code that uses these lines must not take them as
                // unique.
                line = "C:\\Program Files\\" + vendor + "\\" + product + "\\" + Pick(random, files);
                break;
            case 3:
                line = vendor + " " + product + Pick(random, editions) + " " + QString::number(i % 23) + "." +
                       QString::number(i % 11);
                break;
            default:
                // The roots already end in a backslash. The loop index keeps each line of this
                // shape distinct: for i = 4 and "Java Runtime" the tail is
                // Classes\javaruntime.4\shell\open\command.
                line = Pick(random, roots) + "Classes\\" + product.toLower().remove(u' ') + "." +
                       QString::number(i) + "\\shell\\open\\command";
        }
        lines << line;
    }
    return lines;
}

// Writing the results to a volatile keeps the compiler from dropping the measured work as unused.
volatile quint64 GSink = 0;

// Operations per second of one pass over the lines, repeated for at least 300 ms.
double OpsPerSecond(const std::function<quint64()>& pass, qint64 opsPerPass) {
    pass();  // warm-up
    QElapsedTimer timer;
    timer.start();
    qint64 passes = 0;
    quint64 sink = 0;
    // The clock is read only between whole passes, so at least one timed pass runs and a slow one
    // may go well beyond 300 ms.
    do {
        sink += pass();
        ++passes;
    } while (timer.nsecsElapsed() < 300'000'000);
    GSink = GSink + sink;
    // For example, 40 passes of 100,000 operations in 0.32 s give 12,500,000 operations per
    // second.
    return double(passes * opsPerPass) * 1e9 / double(timer.nsecsElapsed());
}

void Report(const char* ours, double oursOps, const char* theirs, double theirsOps) {
    const double ratio = oursOps / theirsOps;
    // The limit is 1 / 1.5, about 0.667: a ratio of 0.70 prints ok and 0.60 prints SLOWER. The
    // verdict is only text and does not change the exit code.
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
            // The comparison with zero adds 1 for an equal pair and 0 for a different one.
            for (int i = 0; i < lines.size(); ++i)
                n += QString::compare(lines[i], others[i], Qt::CaseInsensitive) == 0;
            return n;
        },
        lines.size());
    Report("StringCompare", ours, "QString::compare(CaseInsensitive) == 0", theirs);
}

void BenchSearch(const QStringList& lines) {
    const QStringList needles = {"\\uninstall\\", "microsoft", "SETUP.EXE", "command", "photo studio"};
    // A pass looks for each needle in each line, so 100,000 lines and 5 needles make 500,000
    // operations. The cast comes first so that the product is computed in 64 bits.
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
    // Measured once and reported twice, so both comparisons rest on the same figure for our hash.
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
            // The view is laid over the line's own UTF-16 text, so building a second string is not
            // part of the measured time.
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
    // Filling the list and sorting the vector both happen before any timing; only the lookups are
    // compared.
    TFastStringList list(false, true, false);
    list.SetExpectedSize(int(lines.size()));
    list.AddStrings(lines);
    // The same ordering must serve both the sort and the binary search below, because lower_bound
    // gives meaningless results on a range sorted by another rule.
    auto lessIgnoringCase = [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    std::vector<QString> sorted(lines.begin(), lines.end());
    std::sort(sorted.begin(), sorted.end(), lessIgnoringCase);
    // Every line in a shuffled order and in upper case, and as many absent texts.
    QStringList queries;
    QRandomGenerator random(7);
    for (const auto& line : lines) queries << (random.bounded(2) ? line.toUpper() : line);
    // No line ends in this suffix, so these 100,000 queries are misses. With the 100,000 hits
    // above, a pass makes 200,000 lookups.
    for (int i = 0; i < lines.size(); ++i) queries << lines[i] + "~absent";
    // Shuffling mixes hits with misses and breaks up the order of the lines, so neither side gains
    // from neighbouring queries being alike.
    std::shuffle(queries.begin(), queries.end(), std::mt19937(11));

    const double ours = OpsPerSecond(
        [&] {
            quint64 n = 0;
            int index = 0;
            // The index counts only when Find reports a hit, so a value left from an earlier query
            // is never added.
            for (const auto& q : queries) n += list.Find(q, index) ? quint64(index) : 0;
            return n;
        },
        queries.size());
    const double theirs = OpsPerSecond(
        [&] {
            quint64 n = 0;
            for (const auto& q : queries) {
                const auto it = std::lower_bound(sorted.begin(), sorted.end(), q, lessIgnoringCase);
                // lower_bound returns the first entry not less than the query, which may be the
                // end or a different text. The end test must come first, since the iterator is
                // dereferenced next.
                if (it != sorted.end() && QString::compare(*it, q, Qt::CaseInsensitive) == 0)
                    n += quint64(it - sorted.begin());
            }
            return n;
        },
        queries.size());
    Report("TFastStringList.Find", ours, "std::lower_bound, vector<QString> (CI)", theirs);
}

}  // namespace

namespace tries {

constexpr int kWords = 10000;

// Calls inside this namespace find this function and not its namesake above, because lookup stops
// at the innermost scope that has the name.
QString Pick(QRandomGenerator& random, const QStringList& list) {
    return list[int(random.bounded(quint32(list.size())))];
}

// Builds two to four consonant-vowel pairs and, half the time, a closing consonant, so a word has
// 4 to 9 lower-case letters. Nothing prevents the same word from coming up twice.
QString Word(QRandomGenerator& random) {
    static const QString consonants = QStringLiteral("bcdfghjklmnprstvwxz");
    static const QString vowels = QStringLiteral("aeiouy");
    const int syllables = 2 + int(random.bounded(3));
    QString w;
    for (int i = 0; i < syllables; ++i) {
        w += consonants[int(random.bounded(quint32(consonants.size())))];
        w += vowels[int(random.bounded(quint32(vowels.size())))];
    }
    if (random.bounded(2)) w += consonants[int(random.bounded(quint32(consonants.size())))];
    return w;
}

QString Clsid(QRandomGenerator& random) {
    auto hex = [&](int digits) {
        return QString::number(random.generate64() & ((quint64(1) << (4 * digits)) - 1), 16)
            .rightJustified(digits, u'0')
            .toUpper();
    };
    // The five parts go in with one call, so they are all placed at once and an inserted part is
    // not searched for placeholders.
    return QStringLiteral("{%1-%2-%3-%4-%5}").arg(hex(8), hex(4), hex(4), hex(4), hex(12));
}

// Texts as registry values hold them.
QStringList MakeCorpus(int Count, const QStringList& Words) {
    QRandomGenerator random(4711);
    const QStringList vendors = {"Microsoft", "Contoso", "Fabrikam", "Northwind", "Litware", "Tailspin"};
    const QStringList exts = {"exe", "dll", "ini", "txt", "ocx", "sys", "dat", "log"};
    QStringList corpus;
    for (int i = 0; i < Count; ++i) {
        const QString vendor = Pick(random, vendors);
        const QString name = Pick(random, Words);
        const QString ext = Pick(random, exts);
        // Ten shapes in rotation give 2,000 texts of each in a corpus of 20,000. They also make
        // any short run from the start a fair mix, which Sample relies on.
        switch (i % 10) {
            case 0:
                corpus << QStringLiteral("\"C:\\Program Files\\%1\\%2\\%2.%3\" /background -n 5")
                              .arg(vendor, name, ext);
                break;
            case 1:
                // arg() replaces only a percent sign followed by a number, so %SystemRoot% stays
                // in the text as written.
                corpus
                    << QStringLiteral("%SystemRoot%\\system32\\rundll32.exe %1.dll,Control_RunDLL").arg(name);
                break;
            case 2:
                // The first call fills %1 and %2 together; %3 is then the lowest placeholder left
                // and takes the index.
                corpus << QStringLiteral("https://www.%1.example.com/download/%2?id=%3")
                              .arg(vendor.toLower(), name)
                              .arg(i);
                break;
            case 3:
                corpus << Clsid(random);
                break;
            case 4:
                corpus << QStringLiteral("C:\\Users\\user\\AppData\\Local\\%1\\%2\\cache\\%3.%4")
                              .arg(vendor, name)
                              .arg(i)
                              .arg(ext);
                break;
            case 5:
                corpus << QStringLiteral("C:/Temp/%1/%2.%3").arg(vendor, name, ext);
                break;
            case 6:
                corpus << QStringLiteral("%1 %2 Update Service").arg(vendor, name);
                break;
            case 7:
                // %1 stands here twice and both places get the name, which yields two paths in one
                // text, parted by a semicolon.
                corpus << QStringLiteral("C:\\Windows\\%1.dll;C:\\Windows\\SysWOW64\\%1.ocx").arg(name);
                break;
            case 8:
                corpus << QStringLiteral("%ProgramFiles%\\%1\\%2.exe,0").arg(vendor, name);
                break;
            default:
                // There is no colon after the drive letter, so the path expression in
                // BenchExtractor finds nothing in this shape.
                corpus << QStringLiteral("C\\Program Files (x86)\\%1\\uninst.exe /S").arg(name);
        }
    }
    return corpus;
}

// Calls per second of Body over Inputs, repeated until half a second has passed.
double Rate(const QStringList& Inputs, const std::function<bool(const QString&)>& Body, int* Hits = nullptr) {
    QElapsedTimer timer;
    timer.start();
    qint64 calls = 0;
    int hits = 0;
    do {
        hits = 0;
        for (const QString& s : Inputs)
            if (Body(s)) ++hits;
        calls += Inputs.size();
    } while (timer.elapsed() < 500);
    if (Hits) *Hits = hits;
    return double(calls) / (double(timer.nsecsElapsed()) / 1e9);
}

// A ratio above 1 means our side is faster: 2,000,000 against 50,000 calls per second prints
// 40.00x.
void Print(const char* Name, double Ours, const char* BaseName, double Base) {
    std::printf("%-34s %12.0f /s   %-26s %12.0f /s   ratio %8.2fx\n", Name, Ours, BaseName, Base,
                Ours / Base);
}

// Takes the first n texts, or all of them if there are fewer. With the corpus's ten rotating
// shapes, 300 texts hold 30 of each.
QStringList Sample(const QStringList& l, int n) {
    return l.mid(0, std::min<qsizetype>(n, l.size()));
}

// One alternation of all words is beyond PCRE2's pattern size, so the
// baseline is a few alternations of 500 words each, tried in turn.
std::vector<QRegularExpression> Alternations(const QStringList& Words, const QString& Shape) {
    std::vector<QRegularExpression> result;
    // 10,000 words make 20 expressions; mid() cuts the last group short when the count is no
    // multiple of 500.
    for (qsizetype at = 0; at < Words.size(); at += 500) {
        QStringList patterns;
        for (const QString& w : Words.mid(at, 500)) patterns << QRegularExpression::escape(w);
        QRegularExpression re(Shape.arg(patterns.join(u'|')), QRegularExpression::CaseInsensitiveOption);
        // Compiles the pattern now, so that this cost does not fall into the first timed match.
        re.optimize();
        // The message matters because an invalid expression never reports a match, so a refused
        // group would otherwise look like 500 words that do not occur.
        if (!re.isValid()) std::printf("alternation refused: %s\n", qPrintable(re.errorString()));
        result.push_back(re);
    }
    return result;
}

// A hit ends the search at the first matching group, while a miss runs through every expression.
// The share of misses therefore weighs heavily on this baseline.
bool AnyMatch(const std::vector<QRegularExpression>& Res, const QString& s) {
    for (const QRegularExpression& re : Res)
        if (re.match(s).hasMatch()) return true;
    return false;
}

void BenchTries(const QStringList& Words, const QStringList& Corpus) {
    const auto contained = Alternations(Words, QStringLiteral("%1"));
    // The group makes both anchors apply to every word. Without it, ^ would bind only the first
    // alternative and $ only the last.
    const auto exact = Alternations(Words, QStringLiteral("^(?:%1)$"));

    TIgnoreList containedList(false), exactList(true);
    containedList.SetData(Words, false);
    exactList.SetData(Words, false);
    TStringListSearcher searcher;
    searcher.SetData(Words);

    QRandomGenerator random(99);
    QStringList exactInputs;
    for (int i = 0; i < 20000; ++i)
        exactInputs << (i % 2 ? Pick(random, Words).toUpper() : Pick(random, Words) + QStringLiteral("x"));

    int a = 0, b = 0;
    const double ours = Rate(
        Corpus, [&](const QString& s) { return containedList.Query(QStringView(s)); }, &a);
    // A text without a match costs one search per word, 10,000 in all, hence the sample of only
    // 300 texts.
    const double naive = Rate(Sample(Corpus, 300), [&](const QString& s) {
        for (const QString& w : Words)
            if (s.contains(w, Qt::CaseInsensitive)) return true;
        return false;
    });
    const double regex = Rate(Sample(Corpus, 3000), [&](const QString& s) { return AnyMatch(contained, s); });
    std::printf("TIgnoreList over %d words (contained mode: %d of %lld texts match)\n", int(Words.size()), a,
                static_cast<long long>(Corpus.size()));
    Print("TIgnoreList.Query contained", ours, "naive contains() loop", naive);
    Print("", ours, "QRegularExpression alts", regex);

    const double oursExact = Rate(
        exactInputs, [&](const QString& s) { return exactList.Query(QStringView(s)); }, &b);
    // Known and altered words alternate in the inputs, so the first 2,000 keep the same balance as
    // the whole list.
    const double naiveExact = Rate(Sample(exactInputs, 2000), [&](const QString& s) {
        for (const QString& w : Words)
            if (StringCompare(w, s)) return true;
        return false;
    });
    const double regexExact =
        Rate(Sample(exactInputs, 5000), [&](const QString& s) { return AnyMatch(exact, s); });
    std::printf("exact mode: %d of %lld inputs match\n", b, static_cast<long long>(exactInputs.size()));
    Print("TIgnoreList.Query exact", oursExact, "naive StringCompare loop", naiveExact);
    Print("", oursExact, "QRegularExpression ^alt$", regexExact);
    const double searcherRate =
        Rate(Corpus, [&](const QString& s) { return searcher.Query(QStringView(s), false); });
    Print("TStringListSearcher contained", searcherRate, "naive contains() loop", naive);
}

// Lays out the folders, the drive link and the three registry files that TMachine::Open is then
// given. Returns false as soon as one registry file cannot be written in full, and the later ones
// are then not attempted.
bool MakeMachine(const QString& Folder) {
    QDir dir(Folder);
    dir.mkpath(QStringLiteral("drive_c/windows/system32"));
    dir.mkpath(QStringLiteral("dosdevices"));
    // The target is relative to the folder that holds the link, so from dosdevices it leads to
    // drive_c beside it.
    QFile::link(QStringLiteral("../drive_c"), Folder + QStringLiteral("/dosdevices/c:"));
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(Folder + u'/' + QLatin1String(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    const QByteArray header =
        "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    // Backslashes are doubled in the registry file and doubled again by the C++ literal, so four
    // here stand for one in the key or value.
    return write("system.reg", header +
                                   "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1700000000\n"
                                   "\"SystemRoot\"=\"C:\\\\windows\"\n\n") &&
           write("user.reg",
                 "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n") &&
           write("userdef.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\.Default\n\n");
}

void BenchExtractor(const QStringList& Corpus) {
    // Declared before the machine so that it is destroyed after it; the folder must outlast the
    // machine opened on it.
    QTemporaryDir folder;
    QString error;
    std::unique_ptr<TMachine> machine;
    if (folder.isValid() && MakeMachine(folder.path())) machine = TMachine::Open(folder.path(), {}, error);
    if (!machine) {
        std::printf("TFilenameExtractor: no machine (%s); skipped\n", qPrintable(error));
        return;
    }
    SetCurrentMachine(machine.get());
    TFilenameExtractor extractor;
    TFastStringList exts;
    for (const char* e : {".exe", ".dll", ".ini", ".txt", ".ocx", ".sys"}) exts.Add(QString::fromLatin1(e));
    extractor.SetCommonData(&exts, nullptr, nullptr, nullptr, nullptr);

    qint64 candidates = 0;
    const double ours = Rate(Corpus, [&](const QString& s) {
        // A new list for each text keeps earlier finds from piling up; its construction is part of
        // the measured time.
        TFastStringList found(false, true, false);
        const int n = extractor.ExtractFilenames(s, found);
        candidates += n;
        return n > 0;
    });
    const QRegularExpression path(QStringLiteral("[A-Za-z]:[\\\\/][^\"*?<>|:;,]*"));
    const double regex = Rate(Corpus, [&](const QString& s) {
        auto it = path.globalMatch(s);
        bool any = false;
        while (it.hasNext()) any |= !it.next().captured().isEmpty();
        return any;
    });
    // Rate repeats the corpus an unknown number of times, so the average per text comes from one
    // separate, untimed pass.
    qint64 perPass = 0;
    for (const QString& s : Corpus) {
        TFastStringList found(false, true, false);
        perPass += extractor.ExtractFilenames(s, found);
    }
    std::printf(
        "TFilenameExtractor on %lld registry-like texts (fixed drives \"%s\"), %.1f candidates a text\n",
        static_cast<long long>(Corpus.size()), qPrintable(extractor.FixedDrives()),
        double(perPass) / double(Corpus.size()));
    Print("ExtractFilenames texts", ours, "QRegularExpression paths", regex);
    // The machine is destroyed when this function returns, so the global pointer to it has to be
    // cleared first.
    SetCurrentMachine(nullptr);
}

}  // namespace tries

// Without an argument everything runs. "tries" and "extractor" each leave out the other part, and
// any argument at all skips the four primitive benchmarks.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty()) {
        const QStringList lines = MakeLines();
        std::printf("%d lines, e.g. \"%s\"\n", int(lines.size()), qPrintable(lines[0]));
        BenchCompare(lines);
        BenchSearch(lines);
        BenchHash(lines);
        BenchFind(lines);
    }
    // Both remaining parts draw on these words and this corpus, so they are built whatever the
    // argument says.
    QRandomGenerator random(12345);
    QStringList words;
    while (words.size() < tries::kWords) words << tries::Word(random);
    const QStringList corpus = tries::MakeCorpus(20000, words);
    if (only != QLatin1String("extractor")) tries::BenchTries(words, corpus);
    if (only != QLatin1String("tries")) tries::BenchExtractor(corpus);
    return 0;
}
