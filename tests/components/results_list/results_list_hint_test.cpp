// The hints of a results list's cells as the mouse moves over the rows: each
// cell's own text, the last cell's hint gone when the mouse moves on, and the
// tick-box column's hint moved beside the box.
#include <QHelpEvent>

#include "components/hint_service.h"
#include "results_list_fixture.h"

namespace {

class TRecordingHints : public IHintService {
public:
    QStringList Texts;
    std::vector<QPoint> Positions;
    int Cancels = 0;
    void ShowHint(QWidget*, const QPoint& GlobalPos, const QString& Text, const QRect&, int) override {
        Texts << Text;
        Positions.push_back(GlobalPos);
    }
    void CancelHint() override { ++Cancels; }
};

class ResultsHintTest : public ResultsListTest {
public:
    TRecordingHints Hints;
    POGLItem Row;

    void SetUp() override {
        ResultsListTest::SetUp();
        RegistryColumns();
        // The window framework's settings: every cell shows its text as its hint.
        for (int c = 0; c < L->Columns().Count(); ++c) L->Columns().Items(c)->ShowHint = true;
        L->Columns().Items(3)->SetColumnType(ctCheckBox);
        TOutlookGroup* G =
            Group(QStringLiteral("Invalid file references"), {"HKCU\\Software\\Abacus|Path|1|file missing"});
        Row = Child(G, 0);
        SetHintService(&Hints);
    }
    void TearDown() override {
        SetHintService(nullptr);
        ResultsListTest::TearDown();
    }
    QWidget* Viewport() const { return L->List()->viewport(); }
    // A point in the cell of Column, X pixels from its left.
    QPoint InCell(int Column, int X = 30) const {
        const QRect Cell = L->GetCellRect(L->List()->GetRealRect(Row, false).adjusted(1, 1, -1, -2), Column);
        return QPoint(Cell.left() + X, Cell.center().y());
    }
    // The mouse rests at P: Qt asks for the hint there.
    void Rest(QPoint P) {
        QHelpEvent Help(QEvent::ToolTip, P, Viewport()->mapToGlobal(P));
        QApplication::sendEvent(Viewport(), &Help);
    }
};

TEST_F(ResultsHintTest, MovingToTheNextCellTakesTheLastCellsHintAway) {
    Show(760, 300);
    QTest::mouseMove(Viewport(), InCell(1));
    Rest(InCell(1));
    ASSERT_EQ(Hints.Texts, QStringList{"HKCU\\Software\\Abacus"});
    const int Cancels = Hints.Cancels;
    // Within the cell the hint stays.
    QTest::mouseMove(Viewport(), InCell(1, 40));
    EXPECT_EQ(Hints.Cancels, Cancels);
    // On the next cell of the same row it goes once, and the new cell's comes.
    QTest::mouseMove(Viewport(), InCell(2));
    EXPECT_EQ(Hints.Cancels, Cancels + 1);
    QTest::mouseMove(Viewport(), InCell(2, 40));
    EXPECT_EQ(Hints.Cancels, Cancels + 1);
    Rest(InCell(2, 40));
    EXPECT_EQ(Hints.Texts, (QStringList{"HKCU\\Software\\Abacus", "Path"}));
}

TEST_F(ResultsHintTest, ATickBoxCellsHintStandsBesideTheBox) {
    // Far from the screen's corner, so that the screen and the list tell their points apart.
    L->move(600, 400);
    Show(760, 300);
    struct TCase {
        const char* Label;
        int Column;
        int Shift;
    };
    const TCase Cases[] = {
        {"tick-box cell", 3, 15},
        {"text cell", 2, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        const QPoint P = InCell(C.Column, 5);
        QTest::mouseMove(Viewport(), P);
        Rest(P);
        ASSERT_FALSE(Hints.Positions.empty());
        EXPECT_EQ(Hints.Positions.back(), Viewport()->mapToGlobal(P) + QPoint(C.Shift, 0));
    }
}

}  // namespace
