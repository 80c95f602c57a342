// Filter and sort times of the results list over 100,000 rows in 1,000 groups
// with four data columns: the first typed character (a full pass) and the
// second (a narrowing pass), each beside QSortFilterProxyModel's
// setFilterFixedString over a QStandardItemModel of the same rows; and a
// header-click sort by text without case beside std::stable_sort of the same
// texts. Each figure is the median of several runs in the same process.
#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "components/adv_outlook_list.h"

namespace {

// 1,000 groups of 100 rows make the 100,000 rows; the model and the text vector are sized by the
// same product.
constexpr int kGroups = 1000;
constexpr int kRowsPerGroup = 100;
// An odd count, so the median is a real middle value. The sort loop gets four ascending and three
// descending rounds from it.
constexpr int kRepeats = 7;

// n numbers the rows across all groups. Since 7919 shares no factor with 100000, the program
// numbers are all different yet out of order: rows 0, 1 and 13 get 0, 7919 and 2947. The largest
// product, 99999 * 7919, still fits an int.
QStringList RowCells(int g, int r) {
    const int n = g * kRowsPerGroup + r;
    return {QStringLiteral("Program %1 by Vendor %2").arg((n * 7919) % 100000).arg(g),
            QStringLiteral("C:\\Program Files\\Vendor%1\\app%2.exe").arg(g).arg(r),
            QStringLiteral("HKLM\\Software\\Vendor%1\\Item%2").arg(g).arg(r),
            QStringLiteral("%1 KB").arg(n % 9973)};
}

// Takes the vector by value, so the caller's order survives the sort. Seven times give index 3,
// the fourth smallest, turned from nanoseconds into milliseconds. The vector must not be empty.
double Median(std::vector<qint64> Times) {
    std::sort(Times.begin(), Times.end());
    return double(Times[Times.size() / 2]) / 1e6;
}

// The ratio is time over baseline time, so 30 ms against 20 ms prints 1.50. A baseline of zero
// prints 0.00 instead of dividing by it.
void Report(const char* Name, double Ms, const char* BaseName, double BaseMs) {
    std::printf("%-34s %8.2f ms   (%s: %.2f ms, ratio %.2f)\n", Name, Ms, BaseName, BaseMs,
                BaseMs > 0 ? Ms / BaseMs : 0.0);
}

// Folds only a to z, by subtracting 32 ('e', 101, becomes 69); other characters compare by their
// code unit.
int CompareNoCase(const QString& A, const QString& B) {
    const int N = int(std::min(A.size(), B.size()));
    for (int i = 0; i < N; ++i) {
        ushort a = A.at(i).unicode(), b = B.at(i).unicode();
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        if (a != b) return a < b ? -1 : 1;
    }
    // Reached when the shorter text is a prefix of the longer: "app" against "app1" gives -1, so
    // the shorter sorts first.
    return int(A.size()) - int(B.size());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);

    TAdvOutlookList List;
    for (const char* Caption : {"Group", "Name", "File", "Key", "Size"}) {
        TAdvOutlookColumn* C = List.Columns().Add();
        C->SetCaption(QString::fromLatin1(Caption));
        C->SetWidth(200);
    }
    QStandardItemModel Model(kGroups * kRowsPerGroup, 4);
    std::vector<QString> SortTexts;
    SortTexts.reserve(kGroups * kRowsPerGroup);
    List.ListOperationStart();
    for (int g = 0; g < kGroups; ++g) {
        TOutlookGroup* Group = List.AddGroup(QStringLiteral("Group %1").arg(g));
        for (int r = 0; r < kRowsPerGroup; ++r) {
            const QStringList Cells = RowCells(g, r);
            POGLItem Item;
            // The returned string list takes the cells in order from Name on; the group's caption
            // is held by the group, which is why there are five columns but four cells.
            TFastStringList* S = List.AddItem(Group, Item);
            for (int c = 0; c < 4; ++c) {
                S->Add(Cells[c]);
                // Row 5 of group 2 becomes model row 205, the same order as in the list. The model
                // takes ownership of the new item.
                Model.setItem(g * kRowsPerGroup + r, c, new QStandardItem(Cells[c]));
            }
            // Keeps the Name texts in fill order as the input of the std::stable_sort baseline.
            SortTexts.push_back(Cells[0]);
        }
    }
    List.ListOperationEnd();
    List.resize(1000, 700);
    List.show();
    QApplication::processEvents();
    QSortFilterProxyModel Proxy;
    Proxy.setSourceModel(&Model);
    // Minus one makes the proxy search all columns, not just the first.
    Proxy.setFilterKeyColumn(-1);
    Proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);

    std::vector<qint64> First, Second, ProxyFirst, ProxySecond;
    int Shown = 0, ProxyShown = 0;
    List.SetInFilterModeEx(true, QString());
    for (int i = 0; i < kRepeats; ++i) {
        // Both filters are emptied before the clock starts, so "7" is matched against the full set
        // of rows in every round.
        List.SetFilterText(QString());
        Proxy.setFilterFixedString(QString());
        QElapsedTimer T;
        T.start();
        List.SetFilterText(QStringLiteral("7"));
        First.push_back(T.nsecsElapsed());
        T.restart();
        // Each row containing "77" also contains "7", so this pass can only remove rows from the
        // previous result.
        List.SetFilterText(QStringLiteral("77"));
        Second.push_back(T.nsecsElapsed());
        // Read between two timed spans. Printed beside the proxy's count, it shows whether both
        // filters left the same number of rows.
        Shown = List.GetItemCount();
        T.restart();
        Proxy.setFilterFixedString(QStringLiteral("7"));
        ProxyFirst.push_back(T.nsecsElapsed());
        T.restart();
        Proxy.setFilterFixedString(QStringLiteral("77"));
        ProxySecond.push_back(T.nsecsElapsed());
        ProxyShown = Proxy.rowCount();
    }
    // Filter mode is ended before the sorts are timed.
    List.SetInFilterMode(false);
    std::printf("rows %d in %d groups, four columns; rows left by \"77\": list %d, proxy %d\n",
                kGroups * kRowsPerGroup, kGroups, Shown, ProxyShown);
    Report("first character (full pass)", Median(First), "proxy", Median(ProxyFirst));
    Report("second character (narrowing)", Median(Second), "proxy", Median(ProxySecond));

    // Column 1 is Name, the column whose texts were saved in SortTexts.
    List.Columns().Items(1)->SetSortType(stTextNoCase);
    std::vector<qint64> Sorts, StdSorts;
    for (int i = 0; i < kRepeats; ++i) {
        // Column and direction are set before the timer starts, so no round begins with the sort
        // column left by the one before.
        List.SortSettings().SetColumn(-1);
        List.SortSettings().SetDirection(i % 2 ? sdDescending : sdAscending);
        QElapsedTimer T;
        T.start();
        List.OnHeaderSectClick(0);
        List.SortSettings().SetColumn(1);
        Sorts.push_back(T.nsecsElapsed());
        // A fresh copy, made outside the timed span; otherwise later rounds would sort texts
        // already in order.
        std::vector<QString> Texts = SortTexts;
        T.restart();
        // Descending order swaps the arguments rather than negating the result, so equal texts are
        // still not less than each other, as std::stable_sort requires.
        std::stable_sort(Texts.begin(), Texts.end(), [i](const QString& A, const QString& B) {
            return i % 2 ? CompareNoCase(B, A) < 0 : CompareNoCase(A, B) < 0;
        });
        StdSorts.push_back(T.nsecsElapsed());
    }
    Report("header-click sort (stTextNoCase)", Median(Sorts), "std::stable_sort", Median(StdSorts));
    return 0;
}
