// How long CreateProcessW's choice of the program file takes for an uninstall
// command of 32,000 characters (16,000 words after a program that is not
// there, so that every blank is a candidate), beside one pass over the same
// line that only splits off its first word.
#include <QSet>
#include <cstdio>

#include "bench_figures.h"
#include "platform/command_line.h"
#include "platform/win_file_types.h"

int main() {
    QString line = QStringLiteral("C:\\Program Files\\Vendor App\\gone.exe");
    while (line.size() < 32000) line += QStringLiteral(" x");
    TModuleSearch search;
    search.ProgramFolder = QStringLiteral("C:\\Program Files (x86)\\Vexlo");
    search.CurrentFolder = QStringLiteral("C:\\users\\user");
    search.SystemFolder = QStringLiteral("C:\\windows\\system32");
    search.WindowsFolder = QStringLiteral("C:\\windows");
    search.PathFolders = {QStringLiteral("C:\\windows\\system32\\wbem")};
    const QSet<QString> folders = {"c:\\program files", "c:\\program files\\vendor app"};
    qint64 probes = 0;
    const TPathProbe probe = [&](const QString& Path, DWORD& Error) -> DWORD {
        ++probes;
        const QString folded = Path.toLower();
        if (folders.contains(folded)) return FILE_ATTRIBUTE_DIRECTORY;
        Error = folders.contains(folded.left(folded.lastIndexOf(u'\\'))) ? ERROR_FILE_NOT_FOUND
                                                                         : ERROR_PATH_NOT_FOUND;
        return INVALID_FILE_ATTRIBUTES;
    };
    DWORD error = 0;
    const double chooseMs = MedianMs(
        7,
        [&] {
            probes = 0;
            return ChooseModule(QString(), line, search, probe).Error;
        },
        error);
    qsizetype restSize = 0;
    const double splitMs = MedianMs(
        7,
        [&] {
            QString token, rest;
            bool quoted = false;
            SplitFirstToken(line, token, rest, quoted);
            return rest.size();
        },
        restSize);
    std::printf("command line of %lld characters: error %u, %lld look-ups\n", (long long)line.size(),
                unsigned(error), (long long)probes);
    Report("ChooseModule, 32,000 characters", chooseMs, "one pass splitting the first word", splitMs);
    return 0;
}
