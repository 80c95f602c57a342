/*
 * The constructor builds and fills the whole window but does not show it, so a test has to show it
 * and let events run before the group box has its final layout. The public pointers give access to
 * the parts, and AddLine appends further lines to the log in the style of the first ones.
 */
#pragma once
// A window built as the program builds its message panels: a group box of
// stacked check boxes, a separator, the colour log with time-stamped lines and
// a link, and a row of buttons.
#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include "components/color_log.h"
#include "components/control_props.h"
#include "components/gui_panels.h"
#include "components/hx_group_box.h"
#include "components/hx_separator.h"

class TMessagePanelWindow : public QWidget {
public:
    // The window owns these parts through Qt's parent chain, with Save and Close inside Buttons,
    // so callers must not delete them or keep them longer than the window.
    THXGroupBox* Box;
    THXSeparator* Separator;
    TColorLog* Log;
    TGUIPanelHList* Buttons;
    QPushButton* Save;
    QPushButton* Close;

    TMessagePanelWindow() {
        resize(520, 360);
        setAutoFillBackground(true);
        QPalette P = palette();
        P.setColor(QPalette::Window, Qt::white);
        setPalette(P);

        Box = new THXGroupBox(this);
        Box->setGeometry(8, 8, 504, 150);
        Box->SetCaption(QStringLiteral("Clean-up options"));
        Box->SetAlignControls(true);
        // The height of 150 is only a start, and would reach over the separator at 118. Stacked
        // from 32, the three check boxes end at 85, so the fitted box is 95 high and ends at 103.
        Box->SetVerticalAutoSize(true);
        const char* Options[] = {"Create a restore point first", "Remove left-over files",
                                 "Clean the registry afterwards"};
        int Top = 40;
        for (const char* Text : Options) {
            auto* C = new QCheckBox(QString::fromLatin1(Text), Box);
            C->setGeometry(0, Top, 200, 17);
            // The tops run 40, 58, 76, so the second option is the one left unchecked. Changing
            // the start or the step of 18 would change that too.
            C->setChecked(Top != 58);
            Box->AddAutoWidthControl(C);
            Top += 18;
        }

        Separator = new THXSeparator(this);
        Separator->setGeometry(8, 118, 504, 10);

        Log = new TColorLog(this);
        Log->setGeometry(8, 132, 504, 180);
        Log->setFrameShape(QFrame::NoFrame);
        Log->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Log->SetTextFontName(QStringLiteral("DejaVu Sans"));
        Log->SetTextSize(9);
        Log->clear();
        AddLine(0x008000, QStringLiteral("[10:41:07] "),
                QStringLiteral("Analysis finished: 212 programs found."), false);
        // Colours are TColor with red in the low byte, so 0x0080FF is an orange and 0x0000C0 a
        // dark red.
        AddLine(0x0080FF, QStringLiteral("[10:41:09] "),
                QStringLiteral("3 start-up entries point to missing files."), false);
        AddLine(0x0000C0, QStringLiteral("[10:41:12] "), QStringLiteral("Could not read one folder."), false);
        AddLine(0x808080, QStringLiteral("[10:41:12] "), QStringLiteral("Show the folder that was skipped"),
                true);

        Buttons = new TGUIPanelHList(this);
        Buttons->setGeometry(8, 314, 504, 40);
        Buttons->SetReverseFill(true);
        Close = new QPushButton(QStringLiteral("Close"), Buttons);
        Close->setGeometry(400, 0, 90, 26);
        Save = new QPushButton(QStringLiteral("Save"), Buttons);
        Save->setGeometry(300, 0, 90, 26);
    }

    // Needs Log to exist. Bold and colour stay in force for text added later, so both are set
    // again between prefix and text; otherwise the text would take on the prefix's look.
    void AddLine(TColor Colour, const QString& Prefix, const QString& Text, bool Link) {
        Log->SetTextBold(true);
        Log->SetTextColor(Colour);
        Log->AddText(Prefix);
        Log->SetTextBold(false);
        Log->SetTextColor(clWindowText);
        if (Link)
            Log->AddLink(Text);
        else
            Log->AddText(Text);
        Log->NewLine();
    }
};
