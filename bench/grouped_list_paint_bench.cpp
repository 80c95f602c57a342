// Paint times of the grouped-list control over 100,000 rows in 1,000 groups
// in a 1280 x 800 window: at the top, in the middle, at the end and after a
// wheel step; each beside a QTreeView over a QStandardItemModel of the same
// rows, painted the same way in the same run. Each figure is the median of
// several paints.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "components/outlook_grouped_list_control.h"
#include "components/outlook_groups.h"

namespace {

constexpr int kGroups = 1000;
constexpr int kRowsPerGroup = 100;
// Odd, so the median is a measured value: of 15 sorted times, index 7 has seven on either side.
constexpr int kRepeats = 15;

// Supplies the control with its columns and check boxes. The control is given its address, so main
// declares the owner first and it is destroyed last.
class TBenchOwner : public IOutlookGroupedListOwner {
public:
    // Mutable because Columns() is const yet hands out a pointer through which the columns can be
    // changed.
    mutable TAdvOutlookColumns Cols;
    TBenchOwner() {
        Cols.Add();
        Cols.Add()->SetWidth(700);
        Cols.Add()->SetWidth(300);
    }
    bool CheckBoxes() const override { return true; }
    TAdvOutlookColumns* Columns() const override { return &Cols; }
};

// Times each call separately and takes the middle of the sorted times, so a few slow paints, such
// as the first after a jump, do not shift the figure.
double MedianMs(const std::function<void()>& Paint) {
    std::vector<qint64> Times;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer Timer;
        Timer.start();
        Paint();
        Times.push_back(Timer.nsecsElapsed());
    }
    std::sort(Times.begin(), Times.end());
    return double(Times[Times.size() / 2]) / 1e6;
}

// A ratio above 1 means the grouped list was slower: 3 ms against 2 ms prints 1.50. A baseline of
// zero prints 0.00 instead of dividing by it.
void Report(const char* Name, double Ms, double BaselineMs) {
    std::printf("%-28s %8.2f ms   (QTreeView: %.2f ms, ratio %.2f)\n", Name, Ms, BaselineMs,
                BaselineMs > 0 ? Ms / BaselineMs : 0.0);
}

// Sends one wheel notch downwards, 120 units being a notch in Qt. sendEvent delivers it before
// returning, so the scroll position has already changed when the caller paints.
void Wheel(QAbstractScrollArea& Area) {
    QWheelEvent Event(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Area.viewport(), &Event);
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin while being constructed. A
    // value already set in the environment is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QFont Font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text equally large whatever the screen's resolution, and with it
    // the amount of drawing.
    Font.setPixelSize(11);
    App.setFont(Font);

    TBenchOwner Owner;
    TOutlookGroupedListControl List(&Owner);
    List.SetViewStyle(vsList);
    List.SetBorderStyle(bsNone);
    List.SetItemDataSize(4);
    List.SetAutoOptions({toAutoExpandOnCreate});
    List.OnGetChildItemHeight = [](TOutlookGroupedListControl*, const QFont&, int& Height) { Height = 18; };
    List.OnGetCaption = [](TOutlookGroupedList*, POGLItem Item, QString& Caption) {
        Caption = Item->Data.data ? Item->Data.data->Strings(0) : QString();
    };
    // Draws the check box in the first 15 pixels, the name from 19 and the size from 700. The
    // name's 680 pixels end at 699, just short of the size. Both strings are read without a check,
    // so each row needs its two texts.
    List.OnDrawItem = [&](TOutlookGroupedListControl*, QPainter& Canvas, const QRect& R, POGLItem Item) {
        DrawCheck(Canvas, QRect(R.left(), R.top(), 15, R.height()), Item->iCheckState, true, clBlack,
                  cbsWinXP);
        const TFastStringList* Data = Item->Data.data.get();
        Canvas.drawText(QRect(R.left() + 19, R.top(), 680, R.height()), Qt::AlignVCenter, Data->Strings(0));
        Canvas.drawText(QRect(R.left() + 700, R.top(), 300, R.height()), Qt::AlignVCenter, Data->Strings(1));
    };
    // Filled in the same loop as the list and from the same strings, so both views show equal
    // rows.
    QStandardItemModel Model;
    Model.setColumnCount(2);
    List.BeginUpdate();
    for (int g = 0; g < kGroups; ++g) {
        const QString Caption = QStringLiteral("Group %1").arg(g);
        TOutlookGroup* Group = List.AddGroup(Caption);
        auto* Parent = new QStandardItem(Caption);
        for (int r = 0; r < kRowsPerGroup; ++r) {
            const QString Name = QStringLiteral("Program %1 of group %2").arg(r).arg(g);
            // Spreads the sizes without a random source: group 2, row 3 gives 62 + 21, so "83 KB".
            const QString Size = QStringLiteral("%1 KB").arg((g * 31 + r * 7) % 9000);
            TFastStringList* Row = Group->AddChild();
            Row->Add(Name);
            Row->Add(Size);
            auto* NameItem = new QStandardItem(Name);
            // Gives the tree a check box to paint on each row too, as the list's draw handler
            // does.
            NameItem->setCheckable(true);
            Parent->appendRow({NameItem, new QStandardItem(Size)});
        }
        // Appended once its rows are in place, so the model announces one insertion per group and
        // not one per row. The model then owns the parent and, through it, the rows.
        Model.appendRow(Parent);
    }
    List.EndUpdate();
    List.resize(1280, 800);
    List.show();
    QTreeView Tree;
    Tree.setModel(&Model);
    // Lets the tree measure one row and use that height for the rest, which keeps the baseline
    // fast with this many rows.
    Tree.setUniformRowHeights(true);
    // Comes after setModel, since the header has no columns to size before that.
    Tree.setColumnWidth(0, 700);
    Tree.expandAll();
    Tree.resize(1280, 800);
    Tree.show();
    // Handles the pending show, resize and layout events now, so that they do not fall into the
    // first timed paint and the scroll ranges are settled.
    App.processEvents();

    QImage Target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    // Renders the viewport alone, without frame or scroll bars, into the one shared image. Setting
    // up and ending the painter is part of the time for both views.
    auto PaintOnce = [&](QAbstractScrollArea& Area) {
        QPainter Painter(&Target);
        Area.viewport()->render(&Painter);
    };
    std::printf("grouped list paint: %d rows in %d groups, %dx%d, median of %d paints\n",
                kGroups * kRowsPerGroup, kGroups, 1280, 800, kRepeats);
    struct TPlace {
        const char* Name;
        double Where;  // share of the scroll range
    };
    for (const TPlace& Place :
         {TPlace{"paint at top", 0.0}, TPlace{"paint in the middle", 0.5}, TPlace{"paint at the end", 1.0}}) {
        // Each view is placed by a share of its own range, because the two ranges need not use the
        // same unit.
        List.verticalScrollBar()->setValue(int(List.verticalScrollBar()->maximum() * Place.Where));
        Tree.verticalScrollBar()->setValue(int(Tree.verticalScrollBar()->maximum() * Place.Where));
        const double Ours = MedianMs([&] { PaintOnce(List); });
        const double Theirs = MedianMs([&] { PaintOnce(Tree); });
        Report(Place.Name, Ours, Theirs);
        std::printf("%-28s %8d rows drawn\n", "", List.RowsDrawn());
    }
    // Starting halfway leaves room below for the repeated wheel steps, which would scroll nothing
    // at the end of the range.
    List.verticalScrollBar()->setValue(List.verticalScrollBar()->maximum() / 2);
    Tree.verticalScrollBar()->setValue(Tree.verticalScrollBar()->maximum() / 2);
    // Scrolling and painting are timed together, and each repeat moves on one notch, so the median
    // covers different positions.
    const double Ours = MedianMs([&] {
        Wheel(List);
        PaintOnce(List);
    });
    const double Theirs = MedianMs([&] {
        Wheel(Tree);
        PaintOnce(Tree);
    });
    Report("wheel step and paint", Ours, Theirs);
    std::printf("%-28s %8d rows drawn\n", "", List.RowsDrawn());
    return 0;
}
