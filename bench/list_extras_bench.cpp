// The results list's extra features over 100,000 rows, each beside a baseline
// measured in the same run. Each figure is the median of several runs.
//   regroup: SetGroupColumn from the group column to another column and
//            back, beside emptying the list and refilling it with the same
//            rows, grouped the same way, through the results-list iterator.
//   tags:    switching row tags on (TagSystemSetDataFile: the tag column
//            made, a data file with 1,000 tagged rows read, every row's hash
//            and tag cell written), beside SHA-1 of the same row texts.
// An argument naming a part runs only that part.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_figures.h"
#include "bench_machine.h"
#include "components/result_list_iterator.h"
#include "foundation/fast_ini_file.h"
#include "foundation/hx_string_tools.h"

namespace {

constexpr int kRows = 100000;
constexpr int kGroups = 100;
constexpr int kVendors = 977;
constexpr int kRepeats = 5;

// A row's group and its cells: name, vendor, size.
struct TRow {
    QString Group;
    QStringList Cells;
};

std::vector<TRow> MakeRows() {
    std::vector<TRow> Rows;
    Rows.reserve(kRows);
    for (int n = 0; n < kRows; ++n) {
        const quint32 r = Scramble(quint32(n));
        Rows.push_back(
            {QStringLiteral("Group %1").arg(n % kGroups),
             {QStringLiteral("Program %1").arg(r % 100000), QStringLiteral("Vendor %1").arg(n % kVendors),
              QStringLiteral("%1 KB").arg(r % 9973)}});
    }
    return Rows;
}

std::unique_ptr<TAdvOutlookList> NewList() {
    auto List = std::make_unique<TAdvOutlookList>();
    for (const char* Caption : {"Group", "Name", "Vendor", "Size"}) {
        TAdvOutlookColumn* C = List->Columns().Add();
        C->SetCaption(QString::fromLatin1(Caption));
        C->SetWidth(120);
    }
    return List;
}

// Grouped by the group column, or by the vendor with the old group caption put back in its place.
void Fill(TResultListIterator& It, const std::vector<TRow>& Rows, bool ByVendor) {
    It.List()->ListOperationStart();
    for (const TRow& R : Rows) {
        if (ByVendor)
            It.AddItem(R.Cells[1], R.Group, {R.Cells[0], R.Cells[2]}, nullptr);
        else
            It.AddItem(R.Group, R.Cells[0], R.Cells.mid(1), nullptr);
    }
    It.List()->ListOperationEnd();
}

template <typename F>
qint64 Time(F&& Run) {
    QElapsedTimer T;
    T.start();
    Run();
    return T.nsecsElapsed();
}

void RegroupPart() {
    const std::vector<TRow> Rows = MakeRows();
    std::vector<qint64> Regroup, Refill;
    int GroupsByVendor = 0, RowsAfter = 0, RowsBase = 0;
    for (int k = 0; k < kRepeats; ++k) {
        auto List = NewList();
        TResultListIterator It(List.get());
        Fill(It, Rows, false);
        Regroup.push_back(Time([&] { List->SetGroupColumn(2); }));
        GroupsByVendor = List->GetGroupCount();
        RowsAfter = List->GetItemCount();
        Regroup.push_back(Time([&] { List->SetGroupColumn(0); }));

        auto Base = NewList();
        TResultListIterator BaseIt(Base.get());
        Fill(BaseIt, Rows, false);
        Refill.push_back(Time([&] {
            BaseIt.Clear();
            Fill(BaseIt, Rows, true);
        }));
        RowsBase = Base->GetItemCount();
        Refill.push_back(Time([&] {
            BaseIt.Clear();
            Fill(BaseIt, Rows, false);
        }));
    }
    std::printf("rows %d in %d groups, regrouped into %d groups; rows after: regroup %d, refill %d\n", kRows,
                kGroups, GroupsByVendor, RowsAfter, RowsBase);
    Report("SetGroupColumn (regroup)", Median(Regroup), "refill through the iterator", Median(Refill));
}

void TagsPart() {
    QTemporaryDir Dir;
    if (!Dir.isValid() || !LayOutBenchMachine(Dir.path(), QStringLiteral("data"))) return;
    const auto Machine = OpenBenchMachine(Dir.path());
    if (!Machine) return;
    const QString DataFile = QStringLiteral("C:\\data\\tags.dat");
    const std::vector<TRow> Rows = MakeRows();
    // The row texts as the tag system joins them: every data column before the tag column.
    std::vector<QString> Texts;
    Texts.reserve(Rows.size());
    for (const TRow& R : Rows) Texts.push_back(R.Cells.join(QLatin1Char('|')));
    int Tagged = 0;
    {
        TFastIniFile Ini;
        Ini.AddData(QStringLiteral("tags"), QStringLiteral("1"), QStringLiteral("Bench"));
        for (std::size_t n = 0; n < Texts.size(); n += 100, ++Tagged)
            Ini.AddData(QStringLiteral("lines"), TTagSystem::HashOfRowText(Texts[n]), QStringLiteral("-1,1"));
        if (Ini.SaveToFile(DataFile, false) != irDone) {
            std::fprintf(stderr, "cannot write the data file\n");
            return;
        }
    }
    std::vector<qint64> SwitchOn, Hashing;
    int Cells = 0;
    qsizetype Sink = 0;
    for (int k = 0; k < kRepeats; ++k) {
        auto List = NewList();
        auto It = std::make_unique<TResultListIterator>(List.get());
        Fill(*It, Rows, false);
        SwitchOn.push_back(Time([&] { It->TagSystemSetDataFile(DataFile); }));
        Cells = 0;
        const int Index = List->MapColumn(List->Columns().Count() - 1);
        for (POGLItem P = List->GetNextItem(nullptr); P; P = List->GetNextItem(P))
            if (P->Data.data && P->Data.data->Count() > Index && !P->Data.data->Strings(Index).isEmpty())
                ++Cells;
        It.reset();
        Hashing.push_back(Time([&] {
            for (const QString& Text : Texts) Sink += SHA1(Text).size();
        }));
    }
    std::printf("rows %d, %d tagged in the data file, %d tag cells filled (%lld hash digits)\n", kRows,
                Tagged, Cells, static_cast<long long>(Sink / kRepeats));
    Report("TagSystemSetDataFile (tags on)", Median(SwitchOn), "SHA1 of the row texts", Median(Hashing));
    SetCurrentMachine(nullptr);
}

struct TPart {
    const char* Name;
    std::function<void()> Run;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const std::vector<TPart> Parts = {
        {"regroup", RegroupPart},
        {"tags", TagsPart},
    };
    const char* Only = argc > 1 ? argv[1] : nullptr;
    for (const TPart& Part : Parts) {
        if (Only && std::strcmp(Only, Part.Name) != 0) continue;
        std::printf("== %s\n", Part.Name);
        Part.Run();
    }
    return 0;
}
