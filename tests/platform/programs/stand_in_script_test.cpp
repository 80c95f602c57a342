#include <gtest/gtest.h>

#include "platform/stand_in_script_internal.h"

namespace {

QByteArray Script(const QString& Body) {
    return (QString::fromLatin1(kStandInMarker) + u'\n' + Body).toUtf8();
}

// One broken script and the fault it must give. The file name is left out of Fault because the
// test adds it.
struct TFaultCase {
    const char* Why;
    const char* Body;   // after the marker line (line 1)
    const char* Fault;  // what follows "x.exe:"
};

const TFaultCase kFaults[] = {
    {"an unknown statement", "start page a\npage a caption \"A\"\nfrobnicate\n",
     "4: \"frobnicate\" is no statement"},
    {"a control outside a page", "button \"OK\"\n", "2: \"button\" outside a page"},
    {"a string without its end", "page a caption \"A\nstart exit 0\n",
     "2: a string without its closing quote"},
    {"a page without caption", "page a\n", "2: the page has no caption"},
    {"a page twice", "page a caption \"A\"\npage a caption \"B\"\n", "3: a second page \"a\""},
    {"a page that is not there", "start page nowhere\n", "2: there is no page \"nowhere\""},
    {"a click to a page that is not there", "page a caption \"A\"\n# note\nbutton \"Go\" click page b\n",
     "4: there is no page \"b\""},
    {"an unknown action", "start explode\n", "2: \"explode\" is no action"},
    {"an action without its text", "start delete-file\n", "2: a text expected, in double quotes"},
    {"a start line without action", "start when \"/S\"\n", "2: an action expected"},
    {"if-checked without what it guards", "page a caption \"A\"\nbutton \"x\" click if-checked 5\n",
     "3: if-checked needs the action it guards"},
    {"a bad number", "delay soon\n", "2: delay: \"soon\" is no number from 0 to 86400000"},
    {"a negative delay", "delay -5\n", "2: delay: \"-5\" is no number from 0 to 86400000"},
    {"a number too big", "page a caption \"A\"\nbutton \"x\" id 70000\n",
     "3: id: \"70000\" is no number from 0 to 65535"},
    {"bits of neither kind", "bits 48\n", "2: bits is 32 or 64"},
    {"an option of another kind", "page a caption \"A\"\nstatic \"x\" fill 10\n",
     "3: \"fill\" is no option here"},
    {"an end without a dialog", "page a caption \"A\"\nend\n", "3: \"end\" without a dialog"},
    {"a dialog without its end", "page a caption \"A\"\ndialog\nstatic \"x\"\n",
     "3: a dialog has no \"end\""},
    {"a page inside a dialog", "page a caption \"A\"\ndialog\npage b caption \"B\"\n",
     "4: a page begins inside a dialog that has no \"end\""},
    {"an unknown event", "page a caption \"A\"\non hover exit 0\n", "3: \"hover\" is no event"},
    {"unknown message-box buttons", "page a caption \"A\"\nmessage \"Sure?\" buttons maybe\n",
     "3: \"maybe\" is no set of message-box buttons"},
};

}  // namespace

TEST(StandInScript, TellsEachFaultWithFileAndLine) {
    for (const TFaultCase& c : kFaults) {
        TStandInScript script;
        QString fault;
        EXPECT_FALSE(
            ParseStandInScript(Script(QString::fromUtf8(c.Body)), QStringLiteral("x.exe"), script, fault))
            << c.Why;
        // The whole message is compared, so any change of wording in the parser must be made in
        // the table too.
        EXPECT_EQ(fault.toStdString(), "x.exe:" + std::string(c.Fault)) << c.Why;
    }
}

TEST(StandInScript, RefusesWhatIsNoScriptOrTooBig) {
    struct TCase {
        const char* Why;
        QByteArray Text;
        const char* Fault;
    };
    QByteArray manyLines = Script(QString());
    for (int i = 0; i < TStandInLimits::MaxLines + 5; ++i) manyLines += "# line\n";
    QByteArray deep = Script(QStringLiteral("page a caption \"A\"\n"));
    for (int i = 0; i < TStandInLimits::MaxDepth + 1; ++i) deep += "dialog\n";
    QByteArray crowded = Script(QStringLiteral("page a caption \"A\"\n"));
    for (int i = 0; i <= TStandInLimits::MaxControls; ++i) crowded += "static \"x\"\n";
    // The binary case gives its length of 3 because the text would otherwise end at its leading
    // NUL. In the size case the filling alone reaches the limit and the marker line pushes it
    // over.
    const TCase cases[] = {
        {"another marker", QByteArray("VEXLO STAND-IN 2\nstart exit 0\n"), "x.exe:1: the first line is not"},
        {"a marker with more on its line", QByteArray("VEXLO STAND-IN 1x\n"),
         "x.exe:1: the first line is not"},
        {"a binary file", Script(QStringLiteral("start exit 0\n")) + QByteArray("\0\1\2", 3),
         "x.exe:3: a NUL character"},
        {"a file beyond the size limit", Script(QString(TStandInLimits::MaxBytes, u'#')),
         "x.exe:1: the program is larger than 1048576 bytes"},
        {"too many lines", manyLines, "x.exe:20001: more than 20000 lines"},
        {"dialogs nested too deep", deep, "x.exe:19: dialogs nested deeper than 16"},
        {"too many controls", crowded, "x.exe:2003: more than 2000 controls in one page"},
    };
    for (const TCase& c : cases) {
        TStandInScript script;
        QString fault;
        EXPECT_FALSE(ParseStandInScript(c.Text, QStringLiteral("x.exe"), script, fault)) << c.Why;
        // Only the beginning is compared, since some messages go on after the part given here.
        EXPECT_TRUE(fault.startsWith(QLatin1String(c.Fault))) << c.Why << ": " << fault.toStdString();
    }
    // A file counts as a script by its marker alone. A UTF-8 byte order mark before it, a Windows
    // line end after it, or no line end at all is accepted.
    EXPECT_FALSE(IsStandInScript("MZ\x90"));
    EXPECT_TRUE(IsStandInScript("\xEF\xBB\xBFVEXLO STAND-IN 1\r\nstart exit 0"));
    EXPECT_TRUE(IsStandInScript("VEXLO STAND-IN 1"));
}

TEST(StandInScript, ReadsPagesControlsAndActions) {
    // Two levels of escapes are at work. The compiler turns four backslashes into two, and the
    // parser turns these into one, so the path arrives as "C:\a.txt". The quotes inside the
    // caption go the same way.
    const QByteArray text = Script(QStringLiteral(
        "# a comment\n"
        "bits 64\n"
        "delay 0x1F4\n"
        "start when \"/S\" unless \"/X\" exit 3\n"
        "start page one\n"
        "page one window w class \"Wizard\" caption \"One \\\"quoted\\\"\" style 0x94C80000\n"
        "button \"&Next >\" id 1 default focus click delete-file \"C:\\\\a.txt\" page two\n"
        "radio \"Keep\" id 5 checked group\n"
        "check \"Also\" id 6 disabled notab\n"
        "dialog class \"#32770\" id 9\n"
        "  static \"Inner\\nline\" style 0x80 hidden at 1 2 30 40\n"
        "  progress range 0 30000 fill 2500 id 7\n"
        "end\n"
        "on close nothing\n"
        "after 100 delete-value \"HKLM\\\\Software\\\\A\" \"V\" start-copy \"%TEMP%\\\\c.exe\" \"/y\"\n"
        "page two caption \"Two\"\n"
        "message \"Sure?\" buttons yesnocancel\n"
        "on yes if-checked 5 restart exit 0\n"));
    TStandInScript script;
    QString fault;
    ASSERT_TRUE(ParseStandInScript(text, QStringLiteral("x.exe"), script, fault)) << fault.toStdString();
    EXPECT_TRUE(script.Is64Bit);
    // Numbers may be hexadecimal: 0x1F4 is 500.
    EXPECT_EQ(script.Delay, 500u);
    ASSERT_EQ(script.Starts.size(), 2u);
    // The words after when and unless are conditions; the action list begins only after them, so
    // exit 3 is action 0.
    EXPECT_EQ(script.Starts[0].When, QStringList({"/S"}));
    EXPECT_EQ(script.Starts[0].Unless, QStringList({"/X"}));
    EXPECT_EQ(script.Starts[0].Actions[0].Number, 3);
    ASSERT_EQ(script.Pages.size(), 2u);
    const TStandInPage& one = script.Pages[0];
    EXPECT_EQ(one.Window, QStringLiteral("w"));
    EXPECT_EQ(one.ClassName, QStringLiteral("Wizard"));
    EXPECT_EQ(one.Caption, QStringLiteral("One \"quoted\""));
    EXPECT_EQ(one.Style, 0x94C80000u);
    // The button, the radio, the check and the dialog. What stands between dialog and end belongs
    // to the dialog's Children and isn't counted here.
    ASSERT_EQ(one.Controls.size(), 4u);
    const TStandInControl& next = one.Controls[0];
    EXPECT_EQ(next.Text, QStringLiteral("&Next >"));
    EXPECT_TRUE(next.Default && next.Focus);
    // One click carries a list of actions in the order written: first the file is deleted, then
    // the page changes.
    ASSERT_EQ(next.Click.size(), 2u);
    EXPECT_EQ(next.Click[0].Kind, TStandInActionKind::DeleteFile);
    EXPECT_EQ(next.Click[0].First, QStringLiteral("C:\\a.txt"));
    // Page two is defined further down, so a page may be named before the parser has met it.
    EXPECT_EQ(next.Click[1].Kind, TStandInActionKind::Page);
    EXPECT_TRUE(one.Controls[1].Checked && one.Controls[1].Group);
    EXPECT_TRUE(one.Controls[2].Disabled && !one.Controls[2].TabStop);
    const TStandInControl& dialog = one.Controls[3];
    EXPECT_EQ(dialog.Kind, TStandInControlKind::Dialog);
    ASSERT_EQ(dialog.Children.size(), 2u);
    EXPECT_EQ(dialog.Children[0].Text, QStringLiteral("Inner\nline"));
    EXPECT_TRUE(dialog.Children[0].Hidden && dialog.Children[0].Placed);
    // The four numbers after "at" end with the height, so 1 2 30 40 gives 40.
    EXPECT_EQ(dialog.Children[0].Height, 40);
    EXPECT_EQ(dialog.Children[1].RangeHigh, 30000);
    EXPECT_EQ(dialog.Children[1].FillMs, 2500u);
    // "on close nothing" is still an entry, unlike an event that is never mentioned, which gives a
    // null pointer. Code that uses Event must keep the two apart.
    ASSERT_NE(one.Event(QStringLiteral("close")), nullptr);
    EXPECT_EQ(one.Event(QStringLiteral("return")), nullptr);
    ASSERT_EQ(one.Timed.size(), 1u);
    // Both actions share one "after" line. start-copy takes two texts, the program and its
    // arguments, and the second is kept apart in Second.
    EXPECT_EQ(one.Timed[0].Actions[1].Kind, TStandInActionKind::StartCopy);
    EXPECT_EQ(one.Timed[0].Actions[1].Second, QStringLiteral("/y"));
    // A message box: its icon, its text (without prefix handling, as the system's) and three buttons.
    const TStandInPage& two = script.Pages[1];
    // The message statement adds no page of its own; its five controls go into page two. Index 0
    // is the icon, 1 the text and 2 to 4 the buttons.
    ASSERT_EQ(two.Controls.size(), 5u);
    EXPECT_EQ(two.Controls[1].Style & 0x80, 0x80u);
    // The ids are the system's own for message boxes, 6 for Yes and 2 for Cancel. The first button
    // is the default.
    EXPECT_EQ(two.Controls[2].Id, 6);
    EXPECT_TRUE(two.Controls[2].Default);
    EXPECT_EQ(two.Controls[4].Id, 2);
    EXPECT_EQ(two.Event(QStringLiteral("yes"))->at(0).Kind, TStandInActionKind::IfChecked);

    // The same script object is used again, and its first start line must be the new one: three
    // actions, where the old had one. The first "start" is the statement and the second an action.
    ASSERT_TRUE(ParseStandInScript(Script(QStringLiteral("start start \"a.exe\" await-started exit 2\n")),
                                   QStringLiteral("y.exe"), script, fault))
        << fault.toStdString();
    ASSERT_EQ(script.Starts.at(0).Actions.size(), 3u);
    EXPECT_EQ(script.Starts[0].Actions[1].Kind, TStandInActionKind::AwaitStarted);
}
