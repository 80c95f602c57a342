// Pictures of the registry cleaner's eight tabs at the normal level and of its
// first tab at a thorough level with the warning shown, written into the
// build's screenshot folder; and the "modified" mark of the Options tab as
// the person sees it, probed in the tab strip's pixels.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QSlider>

#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "hive_scrub_form_fixture.h"

namespace {

class HiveScrubScreenshots : public testing::Test {
protected:
    void SetUp() override { M.Start(); }
    THiveScrubMachine M;
};

TEST_F(HiveScrubScreenshots, TheEightTabsAtTheNormalLevelAndTheFirstAtAThoroughOne) {
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    ASSERT_EQ(d.Form->TrackBar->value(), 1);
    const char* const names[] = {"engine_settings",  "additional_safety", "options",      "mode",
                                 "advanced_options", "search_words",      "ignore_words", "grouping"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        d.OpenTab(i);
        ASSERT_EQ(d.Form->PageControl->TabIndex(), i);
        EXPECT_TRUE(d.Form->Pages[i]->isVisible());
        EXPECT_TRUE(
            d.Screenshot(QStringLiteral("hive_scrub_tab%1_%2").arg(i + 1).arg(QLatin1String(names[i]))));
    }
    // Level 2 by the keyboard: the warning comes up on the first tab.
    d.OpenTab(0);
    d.Form->TrackBar->setFocus();
    QTest::keyClick(d.Form->TrackBar, Qt::Key_Down);
    ASSERT_EQ(d.Form->TrackBar->value(), 2);
    EXPECT_TRUE(d.Form->WarningPanel1->isVisible());
    EXPECT_EQ(d.Form->lblEngineSettingLegend->text(), L.RegEngine[3]);
    // The strip lies between the two group boxes, over neither.
    EXPECT_GE(d.Form->WarningPanel1->y(), d.Form->gbEngineSettings->y() + d.Form->gbEngineSettings->height());
    EXPECT_LE(d.Form->WarningPanel1->y() + d.Form->WarningPanel1->height(), d.Form->gbHistory->y());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("hive_scrub_tab1_level2_warning")));
}

TEST_F(HiveScrubScreenshots, TheOptionsTabShowsItsMarkWhenTheCustomChoiceIsTicked) {
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    d.OpenTab(0);
    TdobImageTab* options = d.Form->Pages[2];
    // The tab strip, above the pages.
    const auto strip = [&] {
        QApplication::processEvents();
        const QRect area(0, 0, d.Form->PageControl->width(), d.Form->Pages[0]->y());
        return d.Form->PageControl->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = strip();
    const QRect tab = options->TabRect();
    ASSERT_FALSE(tab.isEmpty());
    d.SetCheck(d.Form->chkCustomScans, true);
    d.OpenTab(0);
    const QImage after = strip();
    ASSERT_EQ(options->TabRect(), tab);
    // The mark sits in the tab's top-left corner: its middle is orange now and was not before.
    const QPoint middle = tab.topLeft() + QPoint(4 + 6, 4 + 6);
    const QColor marked = after.pixelColor(middle), plain = before.pixelColor(middle);
    EXPECT_GT(marked.red(), 200) << marked.name().toStdString();
    EXPECT_LT(marked.blue(), 80) << marked.name().toStdString();
    EXPECT_GT(marked.red() - marked.green(), 60) << marked.name().toStdString();
    EXPECT_FALSE(plain.red() > 200 && plain.blue() < 80) << plain.name().toStdString();
    int changed = 0, elsewhere = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) (tab.contains(x, y) ? changed : elsewhere)++;
    EXPECT_GT(changed, 40) << "the mark's pixels";
    EXPECT_EQ(elsewhere, 0) << "only the Options tab changed";
    d.OpenTab(2);
    EXPECT_TRUE(d.Screenshot(QStringLiteral("hive_scrub_options_mark")));
    // Unticked again, the tab looks as before.
    d.SetCheck(d.Form->chkCustomScans, false);
    d.OpenTab(0);
    EXPECT_EQ(strip(), before);
}

}  // namespace
