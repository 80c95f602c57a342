// The wizard's layout as a person sees it on screen: the message panel opened
// under the buttons keeps the window, title bar included, on its monitor; the
// review's key column shows a key's root and two names; the bottom bar's link
// fits its room.
#include <gtest/gtest.h>

#include <QImage>
#include <QRadioButton>

#include "components/adv_outlook_list.h"
#include "components/color_log.h"
#include "components/halvix_panel.h"
#include "components/result_list_iterator.h"
#include "core/message_log.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "support/windows/wizard_driver.h"

namespace {

class WizardLayout : public testing::Test {
protected:
    void SetUp() override { M.Start(); }
    TWizardMachine M;
};

void TickAll(TAdvOutlookList* List) {
    for (POGLItem item = List->GetNextItem(nullptr); item; item = List->GetNextItem(item))
        if (!List->IsGroupItem(item)) List->CheckItem(item, true);
}

bool Near(QRgb Pixel, QRgb Colour, int Tolerance = 24) {
    return std::abs(qRed(Pixel) - qRed(Colour)) <= Tolerance &&
           std::abs(qGreen(Pixel) - qGreen(Colour)) <= Tolerance &&
           std::abs(qBlue(Pixel) - qBlue(Colour)) <= Tolerance;
}

// Whether a pixel of Area (in Widget's coordinates) of the window's picture is dark, as text is.
bool InkIn(const QImage& Picture, QWidget* Window, QWidget* Widget, const QRect& Area) {
    const QRect rect(Widget->mapTo(Window, Area.topLeft()), Area.size());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(Picture.pixel(x, y)) < 110) return true;
    return false;
}

struct TPanelCase {
    const char* Label;
    QRect Screen, WorkArea;
    bool Moves;       // the window moves up for the panel
    bool Grows100;    // the window grows by the whole panel (else it takes its room inside)
    bool Screenshot;  // the case whose picture is kept
};

// Each monitor is a test of its own: a program started once per process, as
// the program itself is.
class WizardLayoutPanel : public WizardLayout, public testing::WithParamInterface<TPanelCase> {};

// The panel opens with an error under the buttons when Next is pressed on the
// list with nothing ticked, the wizard being 1150 x 900 and centred on the monitor.
TEST_P(WizardLayoutPanel, TheMessagePanelKeepsTheTitleBarOnScreen) {
    const TPanelCase& c = GetParam();
    {
        SCOPED_TRACE(c.Label);
        SetScreensForTests(QList<TScreenInfo>{{c.Screen, 96, c.WorkArea}});
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        TVexloForm* f = d.Form;
        f->OnSoftwareListFilled = [](TVexloForm* Sender) {
            Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Tidy Notes"),
                                  QStringList(), nullptr);
        };
        d.Next();
        ASSERT_EQ(f->FStep, kStepSoftwareListReady);
        f->resize(1150, 900);
        xf2_CenterForm(kVexloFormNumber);
        QApplication::processEvents();
        const QRect before = f->frameGeometry();
        ASSERT_TRUE(c.WorkArea.contains(before));
        const int listHeight = f->AdvResultsList1->height();

        d.Next();  // nothing ticked: the error goes to the panel
        ASSERT_EQ(f->FStep, kStepSoftwareListReady);
        TMessageLog* log = f->MessageLog();
        ASSERT_TRUE(log && log->IsVisible());
        QApplication::processEvents();
        const QRect frame = f->frameGeometry();
        EXPECT_GE(frame.top(), c.WorkArea.top()) << "the title bar stays on screen";
        EXPECT_TRUE(c.WorkArea.contains(frame)) << "the whole frame stays in the work area";
        EXPECT_EQ(f->width(), 1150);
        EXPECT_EQ(frame.top() < before.top(), c.Moves);
        EXPECT_EQ(f->height(), c.Grows100 ? 1000 : c.WorkArea.height() - (frame.height() - f->height()));
        EXPECT_EQ(f->AdvResultsList1->height(), listHeight - (1000 - f->height()))
            << "the list gives up what the window could not grow";

        // The panel lies at the window's bottom, under the buttons, and shows the error.
        const QRect strip = log->Strip()->geometry();
        EXPECT_EQ(strip.bottom(), f->height() - 1);
        EXPECT_EQ(f->ButtonPanel->geometry().bottom() + 1 + (f->StatusBarVisible() ? 19 : 0), strip.top());
        EXPECT_TRUE(log->ColorLog()->toPlainText().contains(L.InsufInput[57]));
        // Probes: the panel's white inside its strip, the Next button's caption above it.
        const QImage picture = f->grab().toImage();
        EXPECT_TRUE(Near(picture.pixel(strip.center()), qRgb(255, 255, 255)));
        EXPECT_TRUE(InkIn(picture, f, f->NextBtn, f->NextBtn->rect().adjusted(8, 4, -8, -4)))
            << "the Next button is drawn on the window";
        EXPECT_LT(f->NextBtn->mapTo(f, QPoint(0, f->NextBtn->height())).y(), strip.top());
        if (c.Screenshot) {
            EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_message_panel_1150x900")));
        }

        // Closed again: the window's own height back, from the bottom.
        log->Action(mlaClose);
        QApplication::processEvents();
        EXPECT_EQ(f->height(), 900);
        EXPECT_EQ(f->frameGeometry().top(), frame.top());
        EXPECT_EQ(f->AdvResultsList1->height(), listHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Monitors, WizardLayoutPanel,
                         testing::Values(TPanelCase{"1920 x 1080, task bar below", QRect(0, 0, 1920, 1080),
                                                    QRect(0, 0, 1920, 1040), true, true, true},
                                         TPanelCase{"1280 x 1024, task bar below", QRect(0, 0, 1280, 1024),
                                                    QRect(0, 0, 1280, 984), true, false, false},
                                         TPanelCase{"1920 x 1200", QRect(0, 0, 1920, 1200),
                                                    QRect(0, 0, 1920, 1160), false, true, false}));

TEST_F(WizardLayout, TheReviewsKeyColumnShowsTheRootAndTwoNames) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    const QStringList keys = {QStringLiteral("HKLM\\Software\\Old Game Demo\\Settings\\"),
                              QStringLiteral("HKCU\\Software\\Tidy Notes\\")};
    f->OnSoftwareListFilled = [](TVexloForm* Sender) {
        Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Tidy Notes"), QStringList(),
                              nullptr);
    };
    f->OnHiveScrubListFilled = [&keys](TVexloForm* Sender) {
        for (const QString& key : keys)
            Sender->RLI2->AddItem(QStringLiteral("Registry entries"), key,
                                  QStringList{QStringLiteral("@"), QString(),
                                              QStringLiteral("The key belongs to no installed program.")},
                                  nullptr);
    };
    d.Next();
    ASSERT_EQ(f->FStep, kStepSoftwareListReady);
    TickAll(f->AdvResultsList1);
    d.Next();
    d.Next();
    ASSERT_EQ(f->FStep, kStepOptions);
    d.Click(f->rdHiveScrubManual);
    d.Next();
    ASSERT_EQ(f->FStep, kStepHiveScrubReady);
    QApplication::processEvents();

    TAdvOutlookList* list = f->AdvResultsList2;
    TAdvOutlookColumns& columns = list->Columns();
    const int width = list->HeaderListClientWidth();
    const QFontMetrics metrics(columns.Items(1)->Font().Font());
    // The widest "root\name\name\" with the row's check box and indentation beside it.
    const int needed = metrics.horizontalAdvance(QStringLiteral("HKLM\\Software\\Old Game Demo\\")) + 6 +
                       list->SubIndentation() + 17;
    const int key = columns.Items(1)->Width(), reason = columns.Items(4)->Width();
    EXPECT_GE(key, needed);
    EXPECT_GE(key, width * 30 / 100);
    EXPECT_LE(key, width * 55 / 100);
    EXPECT_GE(reason, width / 4) << "the reason keeps a good part";
    int sum = 0;
    for (int i = 1; i < columns.Count(); ++i) sum += columns.Items(i)->Width();
    EXPECT_EQ(sum, width) << "the visible columns share the list's width";

    // Probes along the longer key's row: the text is drawn in the key column at least as far
    // as its root and two names reach, and the column ends after them.
    POGLItem row = nullptr;
    for (POGLItem item = list->GetNextItem(nullptr); item && !row; item = list->GetNextItem(item))
        if (!list->IsGroupItem(item) && f->RLI2->GetItemsDataEx(item, 0) == keys[0]) row = item;
    ASSERT_NE(row, nullptr);
    QWidget* viewport = list->List()->viewport();
    const QRect cell = list->GetCellRect(list->List()->GetRealRect(row, false).adjusted(1, 1, -1, -1), 1);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_LE(std::abs(cell.width() - key), 1) << "the cell is the column, its grid line aside";
    const QImage picture = f->grab().toImage();
    int rightmostInk = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
        if (InkIn(picture, f, viewport, QRect(x, cell.top() + 2, 1, cell.height() - 4))) rightmostInk = x;
    const int twoNames = metrics.horizontalAdvance(QStringLiteral("HKLM\\Software\\Old Game Demo"));
    EXPECT_GE(rightmostInk - cell.left(), twoNames) << "the second name is drawn whole";
    EXPECT_LT(rightmostInk, cell.right()) << "and ends inside the column";
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_review_default_size")));

    // A wider window: the columns share the new width.
    f->resize(f->width() + 300, f->height());
    QApplication::processEvents();
    sum = 0;
    for (int i = 1; i < columns.Count(); ++i) sum += columns.Items(i)->Width();
    EXPECT_EQ(sum, list->HeaderListClientWidth());
    // A width the person set stays through a resize.
    columns.Items(2)->SetWidth(150);
    f->resize(f->width() - 100, f->height());
    QApplication::processEvents();
    EXPECT_EQ(columns.Items(2)->Width(), 150);
}

TEST_F(WizardLayout, TheBottomLinkIsShortenedInTheMiddleAndItsTooltipIsTheWholeAddress) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    QLabel* label = f->lblBottomPanel;
    const QString address = GlobalVars.HomepageUrl;
    ASSERT_GT(address.size(), 20);
    const QString ellipsis(QChar(0x2026));
    struct TCase {
        int Width;
        bool Shortened;
    };
    for (const TCase& c : {TCase{f->width(), true}, TCase{1600, false}}) {
        f->resize(c.Width, f->height());
        QApplication::processEvents();
        EXPECT_EQ(label->toolTip(), address);
        const QString text = label->text();
        EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"") + address.toHtmlEscaped() + u'"'))
            << "the link opens the whole address";
        EXPECT_EQ(text.contains(ellipsis), c.Shortened) << c.Width << " " << text.toStdString();
        EXPECT_LE(label->sizeHint().width(), label->width()) << "the text fits its room: " << c.Width;
        if (c.Shortened) {
            // The address's start and end both show.
            EXPECT_TRUE(text.contains(QStringLiteral("\">https://")));
            EXPECT_TRUE(text.contains(address.right(6).toHtmlEscaped() + QStringLiteral("</a>")));
        }
    }
}

}  // namespace
