// The user's other programs during a removal run that may close them: each
// window is asked to close; one that stays (its user has unsaved text and is
// asked whether to save it) is left alone and logged, and its program runs on,
// unless it is the removed program's own or the run started it.
#include <limits>
#include <memory>
#include <vector>

#include "uninstall_support.h"

namespace {

// A person's editor with unsaved text: asked to close, it asks to save first and stays.
QString UnsavedEditor(const QString& Caption) {
    return QStringLiteral(
               "start page main\n"
               "page main class \"NotesEditor\" caption \"%1\"\n"
               "edit \"my unsaved notes\"\n"
               "button \"OK\" id 1\n"
               "on close page ask\n"
               "page ask class \"#32770\" caption \"Notes\"\n"
               "static \"Save the changes to Untitled?\"\n"
               "button \"&Save\" id 6 click exit 0\n"
               "button \"Do&n't Save\" id 7 click exit 0\n"
               "button \"Cancel\" id 2 click page main\n")
        .arg(Caption);
}

bool StillRunning(const TStarted& Started) {
    DWORD code = 0;
    return GetExitCodeProcess(Started.Info.hProcess, &code) && code == STILL_ACTIVE;
}

}  // namespace

// Asked to close, the windows that go are gone; the editor that stays is
// ended only when it is a file of the program being removed.
TEST(OpenPrograms, AWindowThatStaysAfterTheCloseRequestIsLeftAloneUnlessItIsTheProgramsOwn) {
    struct TCase {
        const char* Label;
        const char* File;
        const char* Script;  // "editor" or "plain"
        bool Ends;
    };
    const TCase cases[] = {
        {"the user's editor", "C:\\tools\\notes.exe", "editor", false},
        {"the user's editor below Program Files", "C:\\Program Files\\Notes\\notes.exe", "editor", false},
        {"the removed program's own editor", "C:\\Program Files\\AcmeNote\\editor.exe", "editor", true},
        {"a window that closes", "C:\\tools\\plain.exe", "plain", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TUninstallRun r;
        const QString caption = QStringLiteral("Untitled - Notes");
        r.M.StandIn(QString::fromLatin1(c.File), QLatin1String(c.Script) == QLatin1String("editor")
                                                     ? UnsavedEditor(caption)
                                                     : PlainWindow(caption, QStringLiteral("NotesEditor")));
        TAppUninstaller& u = r.Open(true);
        r.App.Name = QStringLiteral("AcmeNote");
        r.App.InstallPath = QStringLiteral("C:\\Program Files\\AcmeNote\\");
        TStarted editor;
        StartProgram(editor, QString::fromLatin1(c.File));
        ASSERT_TRUE(editor.Ok);
        Sleep(100);
        u.CloseNonSystemWindows();
        Sleep(100);
        EXPECT_EQ(StillRunning(editor), !c.Ends);
        const QString stays = "Window \"" + caption +
                              "\" stays open after the close request (it may be asking its user something): "
                              "left alone, its program \"" +
                              QString::fromLatin1(c.File) + "\" keeps running.";
        EXPECT_EQ(r.Logged(stays), !c.Ends) << r.Lines().join('\n').toStdString();
        EXPECT_TRUE(r.Logged("Closing window \"" + caption + "\", \"NotesEditor\""));
    }
}

// A whole automatic run that may close programs: the editor with unsaved
// text below Program Files, which the process pass would otherwise end,
// is still open afterwards, and the log says why; a program without a
// window there is ended as before; the user's browser, open before the
// run, stays.
TEST(OpenPrograms, TheAutomaticRunLeavesTheEditorWithUnsavedTextOpen) {
    TUninstallRun r;
    const QString editorFile = QStringLiteral("C:\\Program Files\\Notes\\notes.exe");
    r.M.StandIn(editorFile, UnsavedEditor(QStringLiteral("Untitled - Notes")))
        .Process(702, 4, "C:\\Program Files (x86)\\Foo\\foo.exe")
        // The user's browser, open with its tabs before the run.
        .Process(610, 4, "C:\\users\\user\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe");
    TAppUninstaller& u = r.Open(true);
    // The uninstaller is gone: nothing is started.
    r.App.Name = QStringLiteral("AcmeNote");
    r.App.InstallPath = QStringLiteral("C:\\Program Files\\AcmeNote\\");
    r.App.ExeName = QStringLiteral("C:\\Program Files\\AcmeNote\\AcmeNote.exe");
    r.App.Uninstaller = QStringLiteral("C:\\Program Files\\AcmeNote\\uninstall.exe");
    r.App.UninstallerExe = r.App.Uninstaller;
    TStarted editor;
    StartProgram(editor, editorFile);
    ASSERT_TRUE(editor.Ok);
    Sleep(100);
    EXPECT_EQ(u.Run(true, true, std::numeric_limits<int>::max()), 1);
    EXPECT_TRUE(StillRunning(editor));
    EXPECT_NE(WindowCaptioned(QStringLiteral("Notes")), 0u) << "the question to save stays open";
    EXPECT_FALSE(Running(702));
    EXPECT_TRUE(Running(610)) << "the run did not bring the browser up";
    EXPECT_FALSE(r.Logged(QStringLiteral("Browser killed!")));
    const QStringList lines = r.Lines();
    EXPECT_TRUE(r.Logged("Left running, its window is still open: " + editorFile) ||
                r.Logged(QStringLiteral("Left running, its window is still open: notes.exe")))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(r.Starting(QStringLiteral("Window \"Untitled - Notes\" stays open after the close request"))
                     .isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_TRUE(r.Logged(QStringLiteral("Final uninstallation result: 1")));
}

// What the question before an automatic uninstall names: the windows the run
// will ask to close, then the programs without a window below Program Files
// that it will end; Windows' own, the kept ones and the product are not named.
TEST(OpenPrograms, TheProgramsToCloseAreTheWindowsThenTheWindowlessOnesBelowProgramFiles) {
    TUninstallRun r;
    r.M.StandIn(QStringLiteral("C:\\tools\\notes.exe"), UnsavedEditor(QStringLiteral("Untitled - Notes")))
        .StandIn(QStringLiteral("C:\\tools\\vexlo.exe"), PlainWindow(QStringLiteral("Vexlo")))
        .Process(702, 4, "C:\\Program Files (x86)\\Foo\\foo.exe")
        .Process(703, 4, "C:\\tools\\elsewhere.exe")
        .Process(704, 4, "C:\\Program Files\\Oracle\\VirtualBox\\VBoxService.exe")
        .Process(705, 4, "C:\\Windows\\System32\\spoolsv.exe");
    r.Open(true);
    TStarted editor, product;
    StartProgram(editor, QStringLiteral("C:\\tools\\notes.exe"));
    StartProgram(product, QStringLiteral("C:\\tools\\vexlo.exe"));
    ASSERT_TRUE(editor.Ok && product.Ok);
    Sleep(100);
    EXPECT_EQ(TAppUninstaller::OpenProgramsToClose(), QStringList({"Untitled - Notes", "foo.exe"}));
}
