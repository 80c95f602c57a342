/*
 * Checks how TColorLog appends styled runs and links, groups and rolls back edits, and answers the
 * mouse and the keyboard. The text tests read the result back by character index, where a line
 * break counts as one character. The mouse tests turn such an index into a point with CharRect and
 * OnCharacter and send real Qt events to the log's viewport, so the form has to be on screen
 * first. Every test builds widgets, so a QApplication must exist before any of them runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <stdexcept>
#include <vector>

#include "components/color_log.h"

namespace {

// Gives the caret rectangle in front of the character, in viewport coordinates, so its left side
// is the character's left edge but its width is the caret's. The right edge of a character is
// therefore read from the rectangle of Index + 1.
QRect CharRect(TColorLog& Log, int Index) {
    QTextCursor C(Log.document());
    C.setPosition(Index);
    return Log.cursorRect(C);
}

// A point inside the left half of the character at Index.
QPoint OnCharacter(TColorLog& Log, int Index) {
    const QRect R = CharRect(Log, Index);
    // One pixel in is enough: the nearest caret position to this point is still Index, while a
    // point in the right half is nearer to Index + 1.
    return QPoint(R.left() + 1, R.center().y());
}

TEST(ColorLog, StartsWithOneLineBreakThatTheFirstRunReplaces) {
    TColorLog Log;
    EXPECT_EQ(Log.toPlainText(), QStringLiteral("\n"));
    EXPECT_TRUE(Log.isReadOnly());
    EXPECT_EQ(Log.contextMenuPolicy(), Qt::NoContextMenu);
    Log.AddText(QStringLiteral("Hello"));
    EXPECT_EQ(Log.toPlainText(), QStringLiteral("Hello"));
    // Only the first run replaces the starting break; this one must join the same line.
    Log.AddText(QStringLiteral(" world"));
    Log.NewLine();
    Log.AddText(QStringLiteral("next"));
    EXPECT_EQ(Log.toPlainText(), QStringLiteral("Hello world\nnext"));
    EXPECT_EQ(Log.document()->blockCount(), 2);
}

// The style is a running state that each AddText copies into its run, so later changes must not
// reach back into text already added.
TEST(ColorLog, EveryRunKeepsTheStyleItWasAddedWith) {
    TColorLog Log;
    Log.SetTextFontName(QStringLiteral("Tahoma"));
    Log.SetTextSize(11);
    Log.SetTextBold(true);
    Log.SetTextColor(clRed);
    Log.AddText(QStringLiteral("12:00 "));
    Log.SetTextBold(false);
    Log.SetTextColor(clBlack);
    Log.SetTextItalic(true);
    Log.AddText(QStringLiteral("plain"));
    Log.NewLine();
    Log.SetTextStrikeOut(true);
    Log.SetTextUnderline(true);
    Log.AddText(QStringLiteral("x"));

    // The text is "12:00 " at 0 to 5, "plain" at 6 to 10, the line break at 11 and "x" at 12,
    // hence the indexes 0, 6 and 12 below.
    const QTextCharFormat Prefix = Log.FormatOfCharacter(0);
    EXPECT_EQ(Prefix.fontWeight(), QFont::Bold);
    EXPECT_EQ(QColorToColor(Prefix.foreground().color()), clRed);
    EXPECT_EQ(Prefix.fontFamilies().toStringList().value(0), QStringLiteral("Tahoma"));
    EXPECT_EQ(Prefix.fontPointSize(), 11);
    const QTextCharFormat Plain = Log.FormatOfCharacter(6);
    EXPECT_NE(Plain.fontWeight(), QFont::Bold);
    EXPECT_TRUE(Plain.fontItalic());
    EXPECT_EQ(QColorToColor(Plain.foreground().color()), clBlack);
    const QTextCharFormat Last = Log.FormatOfCharacter(12);
    EXPECT_TRUE(Last.fontStrikeOut());
    EXPECT_TRUE(Last.fontUnderline());
    // Italic was switched on before the line break and never off, so a new line does not reset the
    // style.
    EXPECT_TRUE(Last.fontItalic());
}

TEST(ColorLog, StyleFlagsChangeOnlyTheirOwnStyle) {
    TColorLog Log;
    EXPECT_EQ(Log.TextFontName(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(Log.TextSize(), 8);
    EXPECT_EQ(Log.TextColor(), clBlack);
    Log.SetTextItalic(true);
    Log.SetTextUnderline(true);
    Log.SetTextStrikeOut(true);
    Log.SetTextBold(true);
    // Held by value, so it keeps the earlier state for the comparison whatever the next setter
    // does to the log's own font.
    const QFont Before = Log.TextFont().Font();
    Log.SetTextBold(true);
    EXPECT_EQ(Log.TextFont().Font(), Before) << "the same value changes nothing";
    Log.SetTextBold(false);
    const QFont& F = Log.TextFont().Font();
    EXPECT_FALSE(F.bold());
    EXPECT_TRUE(F.italic());
    EXPECT_TRUE(F.underline());
    EXPECT_TRUE(F.strikeOut());

    TFont Other;
    QFont O(QStringLiteral("Verdana"));
    O.setPointSize(14);
    O.setBold(true);
    Other.SetFont(O);
    Other.SetColor(clBlue);
    Log.SetTextFont(Other);
    EXPECT_EQ(Log.TextFontName(), QStringLiteral("Verdana"));
    EXPECT_EQ(Log.TextSize(), 14);
    EXPECT_EQ(Log.TextColor(), clBlue);
    EXPECT_TRUE(Log.TextBold());
    // Italic was on until SetTextFont; the new font replaces the whole style instead of adding to
    // it.
    EXPECT_FALSE(Log.TextItalic());
}

// A link takes the current style, here bold, but puts its own colour and underline over it for
// that run alone.
TEST(ColorLog, ALinkInBoldRedIsBoldBlueAndUnderlined) {
    TColorLog Log;
    Log.SetTextBold(true);
    Log.SetTextColor(clRed);
    Log.AddLink(QStringLiteral("open"));
    const QTextCharFormat F = Log.FormatOfCharacter(1);
    EXPECT_EQ(F.fontWeight(), QFont::Bold);
    EXPECT_EQ(QColorToColor(F.foreground().color()), clBlue);
    EXPECT_TRUE(F.fontUnderline());
    EXPECT_TRUE(TColorLog::IsLinkFormat(F));
    EXPECT_FALSE(Log.TextUnderline()) << "the current style stays as it was";
    EXPECT_EQ(Log.TextColor(), clRed);
}

// Fails after the base class has already inserted the run, which is the hard case: the text is in
// the document and the log has to take it out again. The callers have no try block, so the
// exception must not leave AddText or AddLink either.
class ThrowingLog : public TColorLog {
public:
    bool Fail = false;

protected:
    void InsertRun(QTextCursor& Cursor, const QString& S, const QTextCharFormat& Format) override {
        TColorLog::InsertRun(Cursor, S, Format);
        if (Fail) throw std::runtime_error("out of room");
    }
};

TEST(ColorLog, AFailedAppendLeavesTheLogAsItWas) {
    ThrowingLog Log;
    Log.Fail = true;
    Log.AddText(QStringLiteral("lost"));
    EXPECT_EQ(Log.toPlainText(), QStringLiteral("\n")) << "the first line break comes back";
    Log.Fail = false;
    // The failed first append must also restore the state in which the next run replaces the
    // starting break; otherwise the text would begin with an empty line.
    Log.AddText(QStringLiteral("kept"));
    Log.NewLine();
    Log.AddText(QStringLiteral("line"));
    Log.Fail = true;
    Log.AddLink(QStringLiteral("half"));
    EXPECT_EQ(Log.toPlainText(), QStringLiteral("kept\nline"));
}

// Writes the same lines to a plain and a grouped log and compares them, so grouping may change the
// number of change signals but not the text or its formats.
TEST(ColorLog, AGroupedLineIsOneChangeWithTheSameRuns) {
    TColorLog Plain, Grouped;
    int Changes = 0;
    QObject::connect(Grouped.document(), &QTextDocument::contentsChange, [&] { ++Changes; });
    auto Write = [](TColorLog& Log) {
        Log.SetTextBold(true);
        Log.AddText(QStringLiteral("[Error]: "));
        Log.SetTextBold(false);
        Log.AddLink(QStringLiteral("open"));
        Log.NewLine();
    };
    // The first pass starts from the untouched log and replaces its starting break; the second
    // appends to existing text. Both must come out as a single change.
    for (int Line = 0; Line < 2; ++Line) {
        Write(Plain);
        Changes = 0;
        Grouped.BeginEdit();
        // Groups nest: the inner EndEdit only lowers the depth, and the outer one releases the
        // change.
        Grouped.BeginEdit();
        Write(Grouped);
        Grouped.EndEdit();
        EXPECT_EQ(Changes, 0) << "nothing changes before the outer EndEdit";
        Grouped.EndEdit();
        EXPECT_EQ(Changes, 1) << "line " << Line;
    }
    Grouped.EndEdit();  // unmatched: ignored
    // Stops the test when the texts differ, since the loop below uses one index for both logs.
    ASSERT_EQ(Grouped.toPlainText(), Plain.toPlainText());
    for (int I = 0; I < Plain.TextLength(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Grouped.FormatOfCharacter(I).fontWeight(), Plain.FormatOfCharacter(I).fontWeight());
        EXPECT_EQ(TColorLog::IsLinkFormat(Grouped.FormatOfCharacter(I)),
                  TColorLog::IsLinkFormat(Plain.FormatOfCharacter(I)));
    }
}

// A failure inside a group undoes only its own run: "kept" and the line break, written earlier in
// the same group, survive.
TEST(ColorLog, AFailedAppendInAGroupedLineLeavesTheLogAsItWas) {
    ThrowingLog Log;
    Log.BeginEdit();
    Log.Fail = true;
    Log.AddText(QStringLiteral("lost"));
    Log.EndEdit();
    EXPECT_EQ(Log.toPlainText(), QStringLiteral("\n"));
    Log.Fail = false;
    Log.BeginEdit();
    Log.AddText(QStringLiteral("kept"));
    Log.NewLine();
    Log.Fail = true;
    Log.AddText(QStringLiteral("half"));
    Log.EndEdit();
    EXPECT_EQ(Log.toPlainText(), QStringLiteral("kept\n"));
}

// Shows a log of three lines with a link in each and collects the text of every reported click.
// Log is a child of Form, which deletes it, so Form has to be declared first.
struct TClickLog : ::testing::Test {
    QWidget Form;
    TColorLog* Log = new TColorLog(&Form);
    std::vector<QString> Clicks;
    void SetUp() override {
        Form.resize(500, 300);
        Log->setGeometry(0, 0, 500, 300);
        Log->SetTextFontName(QStringLiteral("DejaVu Sans"));
        Log->SetTextSize(11);
        Log->OnLinkClicked = [this](TColorLog* Sender, const QString& Text) {
            EXPECT_EQ(Sender, Log);
            Clicks.push_back(Text);
        };
        Log->AddText(QStringLiteral("12:00 "));
        Log->AddLink(QStringLiteral("open the folder"));  // 6 .. 20
        Log->AddText(QStringLiteral(" now"));
        Log->NewLine();
        Log->AddLink(QStringLiteral("first"));  // 26 .. 30
        Log->NewLine();
        Log->AddLink(QStringLiteral("second"));  // 32 .. 37
        Form.show();
        // A fatal failure here makes Google Test skip the test body, so no click is sent to a
        // window that is not shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    }
    void Click(int Index, Qt::MouseButton Button = Qt::LeftButton) {
        QTest::mouseClick(Log->viewport(), Button, {}, OnCharacter(*Log, Index));
    }
};

TEST_F(TClickLog, AClickMidLinkReportsTheWholeRunOnce) {
    Click(12);
    ASSERT_EQ(Clicks.size(), 1u);
    EXPECT_EQ(Clicks[0], QStringLiteral("open the folder"));
}

// The two links have only the line break at 31 between them, so a search for the run's ends must
// stop there and not report both as one.
TEST_F(TClickLog, LinksOnTwoLinesAreTwoLinks) {
    Click(28);
    Click(35);
    ASSERT_EQ(Clicks.size(), 2u);
    EXPECT_EQ(Clicks[0], QStringLiteral("first"));
    EXPECT_EQ(Clicks[1], QStringLiteral("second"));
}

TEST_F(TClickLog, APressOnTheRightHalfOfALinksLastCharacterReportsThatLink) {
    struct TCase {
        int Last;  // the link's last character
        const char* Link;
    };
    // Followed by plain text, by a line that begins with a link, and by the end of the log.
    const TCase cases[] = {{20, "open the folder"}, {30, "first"}, {37, "second"}};
    for (const TCase& c : cases) {
        Clicks.clear();
        Click(c.Last);
        ASSERT_EQ(Clicks.size(), 1u) << c.Link << ", left half";
        EXPECT_EQ(Clicks[0], QString::fromLatin1(c.Link));
    }
    // Now the right half, where the nearest caret position is already the one after the link: 21,
    // 31 or 38. The log must still find the link to the left of it.
    for (const TCase& c : cases) {
        Clicks.clear();
        // The position after the character lies on its line, at its right edge.
        const QRect R = CharRect(*Log, c.Last);
        const QRect After = CharRect(*Log, c.Last + 1);
        ASSERT_EQ(After.top(), R.top()) << c.Link;
        // Ensures that a point one pixel before the right edge is in the right half: at the least
        // width of 4 it lies at offset 3, past the middle at 2.
        ASSERT_GT(After.left() - R.left(), 3) << c.Link;
        QTest::mouseClick(Log->viewport(), Qt::LeftButton, {}, QPoint(After.left() - 1, R.center().y()));
        ASSERT_EQ(Clicks.size(), 1u) << c.Link;
        EXPECT_EQ(Clicks[0], QString::fromLatin1(c.Link));
    }
}

TEST_F(TClickLog, APressOnEitherHalfOfALinksFirstCharacterReportsItAndTheCharacterBeforeItNothing) {
    Click(26);
    const QRect First = CharRect(*Log, 32);
    QTest::mouseClick(Log->viewport(), Qt::LeftButton, {},
                      QPoint(CharRect(*Log, 33).left() - 1, First.center().y()));
    // This point has the same nearest caret position, 21, as the right half of the link's last
    // character, so the position alone cannot decide; the side of the character's edge does.
    Click(21);  // the space after "open the folder"
    ASSERT_EQ(Clicks.size(), 2u);
    EXPECT_EQ(Clicks[0], QStringLiteral("first"));
    EXPECT_EQ(Clicks[1], QStringLiteral("second"));
}

TEST_F(TClickLog, PlainTextRightClicksAndNoHandlerFireNothing) {
    Click(2);
    Click(23);
    Click(12, Qt::RightButton);
    // With the handler cleared, a click on a link has nothing to call and must simply pass.
    Log->OnLinkClicked = nullptr;
    Click(12);
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(TClickLog, TheHandShowsOnlyOverALinkCharacter) {
    auto ShapeAt = [this](const QPoint& P) {
        QTest::mouseMove(Log->viewport(), P);
        return Log->viewport()->cursor().shape();
    };
    // Index 10 is the space in "open the", which belongs to the link like its letters.
    EXPECT_EQ(ShapeAt(OnCharacter(*Log, 10)), Qt::PointingHandCursor);
    EXPECT_EQ(ShapeAt(OnCharacter(*Log, 2)), Qt::ArrowCursor) << "plain text";
    EXPECT_EQ(ShapeAt(OnCharacter(*Log, 34)), Qt::PointingHandCursor);
    // TextLength is the caret position after the last character, 38 here, so the point lies just
    // right of the link "second".
    const QRect End = CharRect(*Log, Log->TextLength());
    EXPECT_EQ(ShapeAt(QPoint(End.left() + 2, End.center().y())), Qt::ArrowCursor)
        << "past the end of the text";
    // The hand reaches only a third of the font's height into a character, so both sides of that
    // limit are probed within one character. With a height of 18 the limit is 6, the character
    // must be at least 9 wide, and the probes at 5 and 8 both fall inside it.
    const int H = QFontMetrics(Log->FormatOfCharacter(10).font()).height();
    int Wide = -1;
    for (int I = 6; I < 20 && Wide < 0; ++I)
        if (CharRect(*Log, I + 1).left() - CharRect(*Log, I).left() > H / 3 + 2) Wide = I;
    ASSERT_GE(Wide, 0) << "a link character wider than a third of its height";
    const QRect R = CharRect(*Log, Wide);
    EXPECT_EQ(ShapeAt(QPoint(R.left() + H / 3 - 1, R.center().y())), Qt::PointingHandCursor);
    EXPECT_EQ(ShapeAt(QPoint(R.left() + H / 3 + 2, R.center().y())), Qt::ArrowCursor)
        << "more than a third of the height right of the character's left edge";
}

// Records the keys that reach the parent; Qt passes a key press on to it only when the focused
// child leaves the event unaccepted.
class TKeyForm : public QWidget {
public:
    std::vector<int> Keys;

protected:
    void keyPressEvent(QKeyEvent* Event) override { Keys.push_back(Event->key()); }
};

TEST(ColorLog, KeysDoNothingButReachTheLogsAndTheFormsHandlers) {
    TKeyForm Form;
    Form.resize(400, 200);
    auto* Log = new TColorLog(&Form);
    Log->setGeometry(0, 0, 400, 200);
    // Thirty lines in 200 pixels leave less than 7 pixels each, so the text overflows and a key
    // that scrolled would show in the scroll bar.
    for (int I = 0; I < 30; ++I) {
        Log->AddText(QStringLiteral("line %1").arg(I));
        Log->NewLine();
    }
    std::vector<int> Seen;
    Log->OnKeyDown = [&](TColorLog*, QKeyEvent* E) { Seen.push_back(E->key()); };
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Log->setFocus();
    QTextCursor Start(Log->document());
    // From position 3 there is text both to the right and below, so Right, Down and Ctrl+End would
    // each move the caret if they worked.
    Start.setPosition(3);
    Log->setTextCursor(Start);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const int Scroll = Log->verticalScrollBar()->value();

    QTest::keyClick(Log, Qt::Key_Down);
    QTest::keyClick(Log, Qt::Key_Right);
    QTest::keyClick(Log, Qt::Key_PageDown);
    QTest::keyClick(Log, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Log->textCursor().position(), 3);
    EXPECT_FALSE(Log->textCursor().hasSelection());
    EXPECT_EQ(Log->verticalScrollBar()->value(), Scroll);
    // The first Ctrl+C had no selection and so nothing to copy; with everything selected, an
    // unchanged clipboard proves that the key is blocked.
    QTextCursor All(Log->document());
    All.select(QTextCursor::Document);
    Log->setTextCursor(All);
    QTest::keyClick(Log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "Ctrl+C copies nothing";
    const std::vector<int> Expected = {Qt::Key_Down, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End,
                                       Qt::Key_A,    Qt::Key_C,     Qt::Key_C};
    // QTest may send Control as a key press of its own before the modified key, so those are
    // dropped. The list is taken by value and the recorded keys stay whole.
    auto WithoutCtrl = [](std::vector<int> Keys) {
        std::erase(Keys, int(Qt::Key_Control));
        return Keys;
    };
    EXPECT_EQ(WithoutCtrl(Seen), Expected);
    EXPECT_EQ(WithoutCtrl(Form.Keys), Expected);
}

}  // namespace
