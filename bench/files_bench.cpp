// files_bench: lists a generated tree of 100,000 files in 2,000 folders inside
// a machine through ListFiles and, in the same run, with the C++ library's
// recursive directory walk over the same host folder, and prints both rates
// and their ratio. ListFiles also matches names without regard to case and
// reads attributes, which the plain walk does not. It then builds the
// file-system cache from the files ListFiles found and saves "FileCache.dat"
// inside the machine, and prints both times beside the plain walk.
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

#include "bench_machine.h"
#include "foundation/file_system_cache.h"
#include "foundation/file_utils.h"
#include "platform/machine.h"

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 50;
constexpr int kRounds = 3;

bool MakeMachine(const QString& Root) {
    QDir root(Root);
    if (!LayOutBenchMachine(Root, "bench")) return false;
    for (int d = 0; d < kFolders; ++d) {
        const QString folder =
            root.filePath(QStringLiteral("drive_c/bench/Group%1/Folder%2").arg(d / 50).arg(d));
        if (!QDir().mkpath(folder)) return false;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            QFile file(QStringLiteral("%1/File%2.%3").arg(folder).arg(f).arg(f % 3 ? "dll" : "exe"));
            if (!file.open(QIODevice::WriteOnly)) return false;
        }
    }
    return true;
}

double Seconds(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e9;
}

struct TCacheFigures {
    int Files = 0, Nodes = 0, Pairs = 0;
    double Build = 0, Save = 0;
    bool Saved = false;
};

// Feeds the cache each file's Windows path, as ListFiles gives it, and saves it.
TCacheFigures BuildAndSaveCache() {
    TCacheFigures figures;
    auto files = ListFiles("C:\\bench\\", true, "*.*", true, 10, 0);
    if (!files) return figures;
    figures.Files = files->Count();
    TFileSystemCache cache;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files->Count(); ++i) cache.AddFile(files->Strings(i));
    figures.Build = Seconds(timer);
    figures.Nodes = cache.NodeCount();
    figures.Pairs = cache.Count();
    timer.start();
    figures.Saved = cache.SaveToFile("C:\\FileCache.dat");
    figures.Save = Seconds(timer);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    std::printf("generating %d files in %d folders in %s\n", kFolders * kFilesPerFolder, kFolders,
                qPrintable(folder.path()));
    if (!folder.isValid() || !MakeMachine(folder.path())) {
        std::fprintf(stderr, "cannot lay out the machine\n");
        return 1;
    }
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;

    // Best of a few rounds for both, so neither pays alone for a cold cache.
    double ours = 1e9, plain = 1e9;
    int ourCount = 0, plainCount = 0;
    const std::filesystem::path host = QFile::encodeName(folder.filePath("drive_c/bench")).toStdString();
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto files = ListFiles("C:\\bench\\", true, "*.*", true, 10, 0);
        ours = std::min(ours, Seconds(timer));
        ourCount = files ? files->Count() : 0;

        timer.start();
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(host))
            if (entry.is_regular_file()) ++count;
        plain = std::min(plain, Seconds(timer));
        plainCount = count;
    }
    const TCacheFigures cache = BuildAndSaveCache();
    SetCurrentMachine(nullptr);
    std::printf("ListFiles                   %8d files  %10.0f files/s\n", ourCount, ourCount / ours);
    std::printf("recursive_directory_iterator %7d files  %10.0f files/s\n", plainCount, plainCount / plain);
    std::printf("ratio ours/plain: %.2f (aim: 0.5 or more)\n", (ourCount / ours) / (plainCount / plain));
    std::printf("TFileSystemCache.AddFile    %8d files  %10.3f s  (%d names, %d name-folder pairs)\n",
                cache.Files, cache.Build, cache.Nodes, cache.Pairs);
    std::printf("TFileSystemCache.SaveToFile %8d pairs  %10.3f s  %s\n", cache.Pairs, cache.Save,
                cache.Saved ? "FileCache.dat written" : "FAILED to write FileCache.dat");
    std::printf("plain walk of the same tree %8d files  %10.3f s\n", plainCount, plain);
    std::printf("ratio (build + save)/plain walk: %.2f\n", (cache.Build + cache.Save) / plain);
    return ourCount == plainCount && cache.Saved && cache.Pairs == plainCount ? 0 : 1;
}
