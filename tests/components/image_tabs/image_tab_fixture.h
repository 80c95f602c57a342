/*
 * Gives each test a new window with a tab control and draws its pictures in memory, so the tests
 * need no image files. A drawn picture is encoded to bytes and loaded from them, so it enters the
 * control as a file's content would. SetUp calls Build, which leaves the control undecorated and
 * its window hidden; Decorate, Show and Grab are steps a test takes itself. A test may call Build
 * again for another size or tab position, and then repeats the steps it needs, because they worked
 * on the old window.
 */
#pragma once
// A window with an image tab control of eight pages, each with a line edit,
// and the pictures the tests draw for it: tab backgrounds, glyphs, scroll
// arrows and the "modified" mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "components/image_tab_control.h"
#include "support/test_env.h"

inline QByteArray EncodePicture(const QImage& Image, const char* Format) {
    QByteArray Data;
    QBuffer Buffer(&Data);
    // Buffer writes straight into Data, so it must be open before the writer uses it, and Data
    // must be declared first to outlive it.
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter(&Buffer, Format).write(Image);
    return Data;
}

inline void LoadPicture(TdobImagePicture& Picture, const QImage& Image, const char* Format = "png") {
    // A failed assertion returns from this function only, so the caller goes on with its next
    // statement.
    ASSERT_TRUE(Picture.LoadFromData(EncodePicture(Image, Format)));
}

// A rounded tile with soft edges, for a tab background.
inline QImage TileImage(QColor Fill, QColor Border) {
    QImage Image(24, 24, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is blended onto
    // it.
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(Border, 1.5));
    P.setBrush(Fill);
    // The 1.5-pixel pen is centred on the outline, so the border spans 0.25 to 23.75 and stays
    // inside the 24 pixels.
    P.drawRoundedRect(QRectF(1, 1, 22, 22), 6, 6);
    return Image;
}

// A disk of Colour on nothing, for a glyph.
inline QImage GlyphImage(QColor Colour, int Size = 32) {
    QImage Image(Size, Size, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Colour.darker(140));
    P.setBrush(Colour);
    P.drawEllipse(QRectF(2, 2, Size - 4, Size - 4));
    P.setBrush(Qt::white);
    // The pen is still set, so this white disk gets the same dark outline; at Size 32 it spans 12
    // to 20 both ways.
    P.drawEllipse(QRectF(Size / 2.0 - 4, Size / 2.0 - 4, 8, 8));
    return Image;
}

// A square of opaque red inside a transparent 1-pixel border, 10 × 10.
inline QImage ModifiedMarkImage() {
    QImage Image(10, 10, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x) Image.setPixel(x, y, qRgba(220, 0, 0, 255));
    return Image;
}

// A triangle pointing right (or left), 8 × 12.
inline QImage ArrowImage(bool Right) {
    QImage Image(8, 12, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(30, 60, 140));
    QPainterPath Path;
    // The two shapes mirror each other: the x values 1 and 7 change places, while the tip stays at
    // half height.
    if (Right) {
        Path.moveTo(1, 1);
        Path.lineTo(7, 6);
        Path.lineTo(1, 11);
    } else {
        Path.moveTo(7, 1);
        Path.lineTo(1, 6);
        Path.lineTo(7, 11);
    }
    Path.closeSubpath();
    P.drawPath(Path);
    return Image;
}

inline const QStringList& PageCaptions() {
    static const QStringList Captions = {
        QStringLiteral("Engine settings"),  QStringLiteral("Additional safety"),
        QStringLiteral("Options"),          QStringLiteral("Mode"),
        QStringLiteral("Advanced options"), QStringLiteral("Search words"),
        QStringLiteral("Ignore words"),     QStringLiteral("Grouping")};
    return Captions;
}

class ImageTabControlTest : public testing::Test {
protected:
    std::unique_ptr<QWidget> Window;
    // The fixture never deletes these plain pointers. They belong to the latest Build, and a test
    // that builds again must drop those it copied.
    TdobImageTabControl* Control = nullptr;
    std::vector<TdobImageTab*> Pages;
    std::vector<QLineEdit*> Edits;
    int Changes = 0, Changings = 0;

    void SetUp() override { Build(); }

    // The control as the program's window prepares it: tab width 70, white,
    // margin 8, space 8, scroll buttons of 16, smooth start and stop over 5.
    void Build(TdobImageTabPosition Position = itpTop, QSize Size = QSize(760, 300)) {
        // Assigning here destroys the window of an earlier Build, so a reference taken from the
        // old control must be fetched again.
        Window = std::make_unique<QWidget>();
        Window->resize(Size);
        Control = new TdobImageTabControl(Window.get());
        Control->setGeometry(0, 0, Size.width(), Size.height());
        Control->SetTabPosition(Position);
        Control->SetTabWidth(70);
        Control->SetTabsMargin(8);
        Control->SetTabSpace(8);
        TdobImageTabScrollDecoration& Scroll = Control->TabScrollDecoration();
        Scroll.SetButtonSize(16);
        Scroll.SetScrollStep(5);
        Scroll.SetSmoothStartStop(true);
        Scroll.SetSmoothStartStopStepCount(5);
        Pages.clear();
        Edits.clear();
        // Names count from 1 and the vectors from 0, so Pages[7] is built with Tab8 and holds
        // Edit8.
        for (int i = 0; i < 8; ++i) {
            auto* Page = new TdobImageTab(QStringLiteral("Tab%1").arg(i + 1));
            EXPECT_EQ(Page->SetTabControl(Control), QString());
            Page->SetCaption(PageCaptions()[i]);
            auto* Layout = new QVBoxLayout(Page);
            auto* Edit = new QLineEdit(Page);
            Edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
            Layout->addWidget(Edit);
            Layout->addStretch();
            Pages.push_back(Page);
            Edits.push_back(Edit);
        }
        Control->OnChange = [this](TdobImageTabControl*) { ++Changes; };
        Control->OnChanging = [this](TdobImageTabControl*, int, bool&) { ++Changings; };
        Control->ActiveTabReset();
        // Cleared last, so that calls made while ActiveTabReset runs do not count for the test.
        Changes = Changings = 0;
    }

    void Decorate() {
        LoadPicture(Control->TabDecorationActive().Background(),
                    TileImage(QColor(205, 226, 252), QColor(90, 140, 210)));
        LoadPicture(Control->TabDecorationHot().Background(),
                    TileImage(QColor(235, 242, 250), QColor(170, 190, 215)));
        LoadPicture(Control->GlyphModified(), ModifiedMarkImage(), "ico");
        LoadPicture(Control->TabScrollDecoration().ButtonArrowNext(), ArrowImage(true));
        LoadPicture(Control->TabScrollDecoration().ButtonArrowPrev(), ArrowImage(false));
        const QColor Colours[] = {QColor(230, 80, 60),   QColor(60, 160, 90),  QColor(70, 110, 220),
                                  QColor(220, 170, 40),  QColor(150, 80, 200), QColor(40, 170, 190),
                                  QColor(120, 120, 120), QColor(200, 90, 150)};
        for (int i = 0; i < 8; ++i) LoadPicture(Pages[size_t(i)]->Glyph(), GlyphImage(Colours[i]));
    }

    void Show() {
        Window->show();
        QApplication::processEvents();
    }

    // Paints once so that the tabs know their rectangles.
    QImage Grab() { return Control->grab().toImage(); }

    int Visible() const {
        int Count = 0;
        // isVisible is true only when the parents are shown too, so the count is 0 before Show.
        for (TdobImageTab* Page : Pages) Count += Page->isVisible() ? 1 : 0;
        return Count;
    }
};
