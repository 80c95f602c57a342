/*
 * Runs the grouped-list control as a real, shown and focused widget, so tests can send input and
 * read pixels. SetUp configures the control, installs its caption, height and drawing callbacks,
 * fills two groups and only then shows it. The control asks the fake owner for columns, tick box
 * style and similar settings, and sends ticks to it; the owner records each request and normally
 * hands it back to the list. Tests then find rows through Group and Row, turn them into points
 * with ClientPointIn and look at the result with Grab.
 */
#pragma once
// A grouped-list control on the offscreen platform with a fake owner that
// shows tick boxes, has three columns (the hidden group column and two data
// columns) and paints item rows as the results list would: tick box and text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "components/outlook_grouped_list_control.h"
#include "components/outlook_groups.h"

// The public fields are the answers the control gets from its owner; a test changes them to switch
// a behaviour on or off.
class TFakeListOwner : public IOutlookGroupedListOwner {
public:
    bool Boxes = true;
    TCheckBoxStyle Style = cbsWinXP;
    QString Empty;
    bool FullRow = false;
    // Mutable because Columns() is const but has to return a pointer through which the columns can
    // be changed.
    mutable TAdvOutlookColumns Cols;
    QRect LastUpdWindow;
    // Holds refused requests too, as the entry is made before RefuseTicks is looked at.
    std::vector<std::pair<POGLItem, bool>> CheckRequests;
    bool RefuseTicks = false;

    TFakeListOwner() {
        Cols.Add();  // the group column, hidden
        Cols.Add()->SetWidth(200);
        Cols.Add()->SetWidth(150);
        Cols.Items(1)->SetCaption(QStringLiteral("Name"));
        Cols.Items(2)->SetCaption(QStringLiteral("Size"));
    }
    bool CheckBoxes() const override { return Boxes; }
    TCheckBoxStyle CheckBoxStyle() const override { return Style; }
    TAdvOutlookColumns* Columns() const override { return &Cols; }
    QString EmptyString() const override { return Empty; }
    bool FullRowSelect() const override { return FullRow; }
    void SetUpdWindow(const QRect& R) override { LastUpdWindow = R; }
    void OwnerCheckItem(TOutlookGroupedList& List, POGLItem Item, bool bChecked) override {
        CheckRequests.emplace_back(Item, bChecked);
        if (!RefuseTicks) List.CheckItem(Item, bChecked);
    }
};

// Gives an empty string for a null item, an item without data and one whose string list is empty.
inline QString CaptionOfRow(const POGLItem& Item) {
    if (!Item || !Item->Data.data || Item->Data.data->Count() == 0) return {};
    return Item->Data.data->Strings(0);
}

inline QFont TestFont(bool Bold = false) {
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(11);
    Font.setBold(Bold);
    return Font;
}

class GroupedListControlTest : public ::testing::Test {
public:
    static constexpr int kRowHeight = 18;
    // Declared before List, which is given its address, so that it is destroyed after the control.
    TFakeListOwner Owner;
    std::unique_ptr<TOutlookGroupedListControl> List;
    TOutlookGroup* Programs = nullptr;
    TOutlookGroup* Drivers = nullptr;
    int SelectionChanges = 0;

    void SetUp() override {
        List = std::make_unique<TOutlookGroupedListControl>(&Owner);
        List->SetBorderStyle(bsNone);
        List->SetViewStyle(vsList);
        List->SetItemFont(TestFont());
        List->GroupFont().SetFont(TestFont(true));
        List->GroupFont().SetColor(0xB96837);
        List->GroupCountFont().SetFont(TestFont());
        List->SetSelectionColor(0xD77800);
        List->SetGroupSelectionTextColor(clWhite);
        List->SetHideSelection(false);
        List->SetItemDataSize(4);
        List->SetAutoOptions({toAutoExpandOnCreate, toAutoScrollOnExpand, toAutoDeleteMovedItems});
        List->SetHighlightSelected(true);
        List->OnGetCaption = [](TOutlookGroupedList*, POGLItem Item, QString& Caption) {
            Caption = CaptionOfRow(Item);
        };
        // A fixed height independent of the font keeps row positions predictable.
        List->OnGetChildItemHeight = [](TOutlookGroupedListControl*, const QFont&, int& Height) {
            Height = kRowHeight;
        };
        List->OnDrawItem = [this](TOutlookGroupedListControl* Sender, QPainter& Canvas, const QRect& R,
                                  POGLItem Item) {
            QRect Cell = R;
            if (Owner.Boxes) {
                // The box is 15 pixels wide and the text starts 17 from the left, which leaves a
                // gap of 2.
                DrawCheck(Canvas, QRect(R.left(), R.top(), 15, R.height()), Item->iCheckState, true, clBlack,
                          Owner.Style);
                Cell.setLeft(Cell.left() + 17);
            }
            Canvas.setPen(Item->States.Contains(nsSelected) ? Qt::white : Qt::black);
            const TFastStringList* Data = Item->Data.data.get();
            // A row without data still gets its tick box, but no text.
            if (!Data) return;
            int Left = Cell.left();
            // String i belongs to column i + 1, because column 0 is the hidden group column.
            // Surplus strings or columns are skipped.
            for (int i = 0; i < Data->Count() && i + 1 < Owner.Cols.Count(); ++i) {
                // The first column gives up the 17 pixels taken by the tick box: 17 + 183 = 200,
                // so with boxes shown the second column still starts at 200.
                const int Width = Owner.Cols.Items(i + 1)->Width() - (i == 0 ? 17 : 0);
                Canvas.drawText(QRect(Left + 2, Cell.top(), Width - 4, Cell.height()),
                                Qt::AlignVCenter | Qt::AlignLeft, Data->Strings(i));
                Left += Width;
            }
            Q_UNUSED(Sender);
        };
        // The 24 item rows take 432 pixels at 18 each, so with both groups expanded the content is
        // taller than the control and can scroll.
        List->resize(400, 200);
        Programs = Group(QStringLiteral("Programs"), QStringLiteral("Program"), QStringLiteral("12 MB"));
        Drivers = Group(QStringLiteral("Drivers"), QStringLiteral("Driver"), QStringLiteral("300 KB"));
        List->OnSelectionChange = [this](TOutlookGroupedList*) { ++SelectionChanges; };
        List->show();
        // A widget gets the keyboard focus only in the active window, so the window is activated
        // first; the events are then processed before a test starts.
        QApplication::setActiveWindow(List.get());
        List->setFocus();
        QApplication::processEvents();
        // Drops changes counted while the control was shown and focused, so that tests count only
        // their own.
        SelectionChanges = 0;
    }

    // Destroys the control while the owner and the fixture, which its callbacks refer to, still
    // exist.
    void TearDown() override { List.reset(); }

    // Adds twelve rows numbered from 1, so Row(Programs, 0) is "Program 1". String 0 is the name
    // and string 1 the size, matching the order in which OnDrawItem reads them.
    TOutlookGroup* Group(const QString& Caption, const QString& RowPrefix, const QString& Size) {
        TOutlookGroup* G = List->AddGroup(Caption);
        for (int i = 0; i < 12; ++i) {
            TFastStringList* Row = G->AddChild();
            Row->Add(RowPrefix + QLatin1Char(' ') + QString::number(i + 1));
            Row->Add(Size);
        }
        return G;
    }
    POGLItem GroupRow(TOutlookGroup* G) const { return G->OGLItem; }
    POGLItem Row(TOutlookGroup* G, int Index) const { return G->GetChildOLGItem(Index); }
    // "(none)" keeps a null item apart from one with an empty caption in failure messages.
    std::string Name(POGLItem Item) const { return Item ? CaptionOfRow(Item).toStdString() : "(none)"; }

    // Content coordinates of a row's middle, as client coordinates at the current scroll position.
    QPoint ClientPointIn(POGLItem Item, int X) const {
        // A row with top 180 and height 18 in a list scrolled by 100 gives y = 180 + 9 - 100 = 89.
        // For a row scrolled out of view the point lies outside the viewport. X is passed through
        // unchanged.
        const QRect R = List->GetDisplayRect(Item);
        return QPoint(X, R.top() + R.height() / 2 - List->VertPos());
    }
    int Offset() const { return List->GroupItemExpandButtonVertOffset(); }
    QWidget* Viewport() const { return List->viewport(); }
    // Grabs the viewport and not the whole control, so pixel positions use the client coordinates
    // of ClientPointIn.
    QImage Grab() const { return Viewport()->grab().toImage(); }
};

// A $BBGGRR colour as the pixels of grab() show it.
inline QColor Bgr(TColor C) {
    return ColorToQColor(C);
}

// Colour equality with a tolerance for blending.
inline ::testing::AssertionResult NearColor(const QColor& Got, const QColor& Want, int Tolerance = 2) {
    // Each channel is held to the limit separately: with a tolerance of 2, a red of 12 matches 10,
    // but 13 fails however well green and blue agree.
    if (std::abs(Got.red() - Want.red()) <= Tolerance && std::abs(Got.green() - Want.green()) <= Tolerance &&
        std::abs(Got.blue() - Want.blue()) <= Tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << Got.name().toStdString() << ", want " << Want.name().toStdString();
}
