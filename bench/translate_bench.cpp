// translate_bench: TTranslator.LoadFile of a 300 KB language file, against
// reading the same file with QFile, splitting it into lines and sorting them
// in a QStringList in the same run; and TranslateForm of a window of 500
// controls whose texts are all in the file. Prints MB/s, controls/s and the
// ratio of the two loads.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench_machine.h"
#include "core/trans_handler.h"
#include "platform/threads.h"

namespace {

// Times the loading of a generated language file and the translation of a window whose controls
// that file covers. LanguageFile and main must agree on control names, kinds and order, because
// the file's keys are hashes of the names. main writes the file into a temporary machine, times
// the translator's load beside two plain read-split-sort baselines, and then translates the
// window. Each figure is the best of several rounds, and the window's texts are checked before
// anything is printed.
constexpr int kControls = 500;
constexpr int kRounds = 7;
constexpr qint64 kFileSize = 300 * 1024;
const char* const kLangFile = "C:\\Lang\\Bench.lng";

double Seconds(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e9;
}

// The code of control i and its caption in the file.
struct TControl {
    const char* Kind;
    QChar Code;
};
// The order is shared with the switch in main: index i % 4 must mean the same kind of control in
// both, or a control's key would carry the wrong code.
const TControl kKinds[] = {{"button", u'7'}, {"label", u'2'}, {"check box", u'3'}, {"combo box", u'E'}};

QString ControlName(int I) {
    return QStringLiteral("Control%1").arg(I);
}

QByteArray LanguageFile() {
    QByteArray text =
        "\xEF\xBB\xBF[Header]\r\nProgDef=zq88/HXLite\r\nProgVersion=2.1\r\nLangVersion=3.4\r\n"
        "SyntaxVersion=1\r\n\r\n[BenchForm]\r\n0=Bench window\r\n";
    for (int i = 0; i < kControls; ++i) {
        const TControl& kind = kKinds[i % 4];
        // A combo box has one caption per item, set between triple bars: control 3 gets |||First
        // 3|||Second 3|||. The other kinds get one text, such as "Translated button 0".
        const QString caption = kind.Code == u'E' ? QStringLiteral("|||First %1|||Second %1|||").arg(i)
                                                  : QStringLiteral("Translated %1 %2").arg(kind.Kind).arg(i);
        text += (kind.Code + GetItemCodeVer2Hash(ControlName(i)) + u'=' + caption + QStringLiteral("\r\n"))
                    .toUtf8();
    }
    // Fills the file up to 300 KB, or 307,200 bytes, with sections of up to 200 texts. The size is
    // tested before each addition, so the result goes past the target by less than one added
    // piece.
    for (int section = 0; text.size() < kFileSize; ++section) {
        text += "\r\n[Texts " + QByteArray::number(section) + "]\r\n";
        for (int key = 1; key <= 200 && text.size() < kFileSize; ++key)
            text += QByteArray::number(key) + "=The text number " + QByteArray::number(key) +
                    " of this section, with a placeholder {1} and some words // a remark\r\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which chooses its platform plugin when constructed. A value
    // already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMainThread();
    QTemporaryDir folder;
    if (!folder.isValid() || !LayOutBenchMachine(folder.path(), "Lang")) {
        std::fprintf(stderr, "cannot lay out the machine\n");
        return 1;
    }
    const QByteArray bytes = LanguageFile();
    // This is the host's path to the file that the translator opens as kLangFile; the two must
    // stay in step.
    const QString hostFile = folder.filePath("drive_c/Lang/Bench.lng");
    QFile out(hostFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return 1;
    // Closing writes out buffered data, so the load below finds the whole file.
    out.close();
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;

    TTranslator translator(4);
    // The start values lie far above any real time, so the first round always replaces them.
    double load = 1e9, plain = 1e9, plainExact = 1e9;
    qint64 check = 0;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        // The version passed here is the LangVersion written in the file's header.
        if (!translator.LoadFile(QString::fromLatin1(kLangFile), QStringLiteral("3.4"))) {
            std::fprintf(stderr, "the file does not load\n");
            return 1;
        }
        load = std::min(load, Seconds(timer));
        timer.start();
        QFile file(hostFile);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        QStringList lines =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.sort(Qt::CaseInsensitive);
        plain = std::min(plain, Seconds(timer));
        // Sums the lines over all rounds; the report divides by the number of rounds to get the
        // lines of one file.
        check += lines.size();
        timer.start();
        QFile again(hostFile);
        if (!again.open(QIODevice::ReadOnly)) return 1;
        QStringList exact =
            QString::fromUtf8(again.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        exact.sort(Qt::CaseSensitive);
        plainExact = std::min(plainExact, Seconds(timer));
    }

    QWidget form;
    // The name of the section that holds the captions in the generated file.
    form.setObjectName("BenchForm");
    for (int i = 0; i < kControls; ++i) {
        QWidget* control = nullptr;
        switch (i % 4) {
            case 0:
                control = new QPushButton("design", &form);
                break;
            case 1:
                control = new QLabel("design", &form);
                break;
            case 2:
                control = new QCheckBox("design", &form);
                break;
            default: {
                auto* combo = new QComboBox(&form);
                // Two items, to match the two captions the file holds for each combo box.
                combo->addItems({"a", "b"});
                control = combo;
            }
        }
        control->setObjectName(ControlName(i));
    }
    double translate = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // A load makes every window new to the translator.
        translator.LoadFile(QString::fromLatin1(kLangFile), QStringLiteral("3.4"));
        timer.start();
        translator.TranslateForm(&form);
        translate = std::min(translate, Seconds(timer));
    }
    // Control 499 is a combo box, since 499 % 4 = 3. With button 0 it checks both ends of the
    // window and both caption forms, so the time of a translation that did nothing is not
    // reported.
    const auto* last = form.findChild<QComboBox*>(ControlName(kControls - 1));
    if (form.findChild<QPushButton*>(ControlName(0))->text() != QLatin1String("Translated button 0") ||
        !last || last->itemText(1) != QStringLiteral("Second %1").arg(kControls - 1)) {
        std::fprintf(stderr, "the window was not translated\n");
        return 1;
    }
    // Done while the machine still exists, as it is destroyed only when main returns.
    SetCurrentMachine(nullptr);

    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    std::printf("TTranslator.LoadFile          %7lld bytes  %8.1f MB/s  (%.2f ms)\n",
                static_cast<long long>(bytes.size()), mb / load, load * 1e3);
    std::printf(
        "QFile + QStringList.sort      %7lld bytes  %8.1f MB/s  (%.2f ms, %lld lines, ignoring case)\n",
        static_cast<long long>(bytes.size()), mb / plain, plain * 1e3,
        static_cast<long long>(check / kRounds));
    std::printf("QFile + QStringList.sort      %7lld bytes  %8.1f MB/s  (%.2f ms, case-sensitive)\n",
                static_cast<long long>(bytes.size()), mb / plainExact, plainExact * 1e3);
    // The baseline's time is on top, so higher is better: 2 ms against a 5 ms load gives 0.40,
    // which meets the aim.
    std::printf("ratio LoadFile/baseline: %.2f ignoring case, %.2f case-sensitive (aim: 0.3 or more)\n",
                plain / load, plainExact / load);
    std::printf(
        "TTranslator.TranslateForm     %7d controls %8.0f controls/s  (%.2f ms per window, aim: under 10 "
        "ms)\n",
        kControls, kControls / translate, translate * 1e3);
    std::fflush(stdout);
    return 0;
}
