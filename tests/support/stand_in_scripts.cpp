/*
 * Puts together the text of scripted programs, one statement to a line, and returns it as a
 * string; nothing here writes a file or runs a program. The start statements come first and choose
 * what happens at launch, then come the pages, each followed by its controls and by the events and
 * timers that belong to it. Small helpers shape single statements, a shared builder supplies the
 * four wizard pages that several uninstallers have in common, and the public functions join the
 * parts. A statement belongs to the page above it, so the order of the appended lines is part of a
 * script's meaning.
 */
#include "support/stand_in_scripts.h"

namespace {

// A text in the script's double quotes.
QString Q(const QString& Text) {
    // Backslashes are doubled first; done later, this step would also double the ones put in for
    // quotes and line breaks. The path C:\A comes out as "C:\\A".
    QString escaped = Text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    // A raw line break would cut the statement in two, because Lines gives each statement one
    // line. Breaks in a message therefore travel as the two characters \r or \n.
    escaped.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return u'"' + escaped + u'"';
}

// The removal as actions on one line.
QString RemovalActions(const TRemoval& What) {
    // Files come before folders, then keys, then single values, each value as two quoted texts.
    // One file C:\a.txt and one key HKLM\X give: delete-file "C:\\a.txt" delete-key "HKLM\\X".
    QStringList actions;
    for (const QString& file : What.Files) actions << QStringLiteral("delete-file ") + Q(file);
    for (const QString& folder : What.Folders) actions << QStringLiteral("delete-folder ") + Q(folder);
    for (const QString& key : What.Keys) actions << QStringLiteral("delete-key ") + Q(key);
    for (const auto& value : What.Values)
        actions << QStringLiteral("delete-value ") + Q(value.first) + u' ' + Q(value.second);
    // An empty removal still gives a word, so callers can set the result between other parts of a
    // statement: after 2000 nothing page finish.
    return actions.isEmpty() ? QStringLiteral("nothing") : actions.join(u' ');
}

// The last statement gets its line break too. Inside the body the parameter hides the function of
// the same name.
QString Lines(const QStringList& Lines) {
    return Lines.join(u'\n') + u'\n';
}

// The outer NSIS dialog's controls beside its three buttons, where NSIS places them.
QStringList NsisFrame() {
    // Callers add these before the dialog line, which keeps them on the outer window and out of
    // the nested page. The two version texts are hidden, so whoever reads the window's controls
    // meets texts that a person does not see.
    return {
        QStringLiteral("static \"\" id 1035 style 0x10 notab at 0 309 491 2"),
        QStringLiteral("static \"Nullsoft Install System v3.08\" id 1028 hidden disabled at 8 302 160 14"),
        QStringLiteral("static \"Nullsoft Install System v3.08\" id 1256 hidden disabled at 9 303 160 14"),
    };
}

// Top, width and height are fixed; X alone moves a button along the bottom row. More follows the
// height directly and must bring its own leading blank: "Cancel", 2, 406 and " click exit 1" give
// button "Cancel" id 2 at 406 319 75 23 click exit 1.
QString Button(const QString& Caption, int Id, int X, const QString& More) {
    return QStringLiteral("button %1 id %2 at %3 319 75 23%4").arg(Q(Caption)).arg(Id).arg(X).arg(More);
}

// Place is the finished text of left, top, width and height, such as "176 10 305 40", and goes in
// as it is.
QString Static(const QString& Text, int Id, const char* Place) {
    return QStringLiteral("static %1 id %2 at %3").arg(Q(Text)).arg(Id).arg(QLatin1String(Place));
}

// The NSIS Modern UI pages from the welcome page on; FinishInner are the
// finish page's own controls below its title, FinishClick what "&Finish" does.
QStringList NsisPages(const TRemoval& Removal, const QStringList& FinishInner, const QString& FinishClick,
                      const QString& ConfirmNote = QString()) {
    // The caller writes the start statement that opens the first page. InstallFolder must come
    // without a closing backslash, since the pages add one: C:\Acme is shown as C:\Acme\.
    const QString p = Removal.Product;
    // The two captions differ only in the closing blank, so a search for the exact title of the
    // welcome page no longer matches once "&Next >" has been clicked.
    const QString caption = Q(p + QStringLiteral(" Uninstall"));
    const QString later = Q(p + QStringLiteral(" Uninstall "));
    const QString side = QStringLiteral("static \"\" id 1199 style 0x0E notab at 0 0 164 306");
    QStringList lines;
    // Id 1 is the forward button on all four pages, but its caption goes from "&Next >" to
    // "&Uninstall", back to "&Next >" and on to "&Finish", so the id alone does not tell what a
    // click does. Cancel ends with 1 before anything has been removed.
    lines << QStringLiteral("page welcome class \"#32770\" caption ") + caption
          << Button(QString(), 3, 246, QStringLiteral(" hidden"))
          << Button(QStringLiteral("&Next >"), 1, 321, QStringLiteral(" default click page confirm"))
          << Button(QStringLiteral("Cancel"), 2, 406, QStringLiteral(" click exit 1")) << NsisFrame()
          << QStringLiteral("dialog id 0 at 0 0 491 306") << side
          << Static(QStringLiteral("Welcome to the %1 Uninstall Wizard").arg(p), 1201, "176 10 305 40")
          << Static(
                 QStringLiteral("This wizard will guide you through the uninstallation of %1.\r\n\r\nBefore "
                                "starting the uninstallation, make sure %1 is not running.\r\n\r\nClick Next "
                                "to continue.")
                     .arg(p),
                 1202, "176 60 305 180")
          << QStringLiteral("end");
    // The click on "&Uninstall" is the only way to the progress page. ConfirmNote follows the full
    // stop directly and so needs a leading blank of its own; left empty, the text reads "folder.
    // Click Uninstall".
    lines << QStringLiteral("page confirm class \"#32770\" caption ") + later
          << Button(QStringLiteral("< &Back"), 3, 246, QStringLiteral(" click page welcome"))
          << Button(QStringLiteral("&Uninstall"), 1, 321, QStringLiteral(" default click page progress"))
          << Button(QStringLiteral("Cancel"), 2, 406, QStringLiteral(" click exit 1")) << NsisFrame()
          << Static(QStringLiteral("Uninstall %1").arg(p), 1037, "10 8 400 16")
          << Static(QStringLiteral("Remove %1 from your computer.").arg(p), 1038, "20 26 400 16")
          << QStringLiteral("dialog id 0 at 0 50 491 256")
          << Static(QStringLiteral(
                        "%1 will be uninstalled from the following folder.%2 Click Uninstall to start the "
                        "uninstallation.")
                        .arg(p, ConfirmNote),
                    1006, "12 8 465 30")
          << Static(QStringLiteral("Uninstalling from:"), 1000, "12 62 110 16")
          << QStringLiteral("edit ") + Q(Removal.InstallFolder + u'\\') +
                 QStringLiteral(" id 1019 style 0x800 at 126 58 350 20")
          << QStringLiteral("end");
    // No button leaves this page; its timer does. ProgressMs drives both the bar and the timer:
    // with 2000 the bar takes 2000 ms to fill, and at 2000 come the removal actions and then the
    // finish page. The actions are the last text put into the statement, so a percent sign in a
    // path is not taken for a placeholder.
    lines << QStringLiteral("page progress class \"#32770\" caption ") + later
          << Button(QStringLiteral("< &Back"), 3, 246, QStringLiteral(" disabled"))
          << Button(QStringLiteral("&Next >"), 1, 321, QStringLiteral(" disabled"))
          << Button(QStringLiteral("Cancel"), 2, 406, QStringLiteral(" disabled")) << NsisFrame()
          << Static(QStringLiteral("Uninstalling"), 1037, "10 8 400 16")
          << Static(QStringLiteral("Please wait while %1 is being uninstalled.").arg(p), 1038, "20 26 400 16")
          << QStringLiteral("dialog id 0 at 0 50 491 256")
          << Static(QStringLiteral("Remove folder: %1\\").arg(Removal.InstallFolder), 1006, "12 8 465 16")
          << QStringLiteral("progress range 0 30000 fill %1 id 1004 at 12 30 465 16").arg(Removal.ProgressMs)
          << QStringLiteral("button \"Show &details\" id 1027 at 12 56 90 23")
          << QStringLiteral("static \"\" id 1016 class \"SysListView32\" hidden at 12 85 465 150")
          << QStringLiteral("end")
          << QStringLiteral("after %1 %2 page finish").arg(Removal.ProgressMs).arg(RemovalActions(Removal));
    // FinishInner goes between the title and "end", which puts it into the nested dialog; its
    // controls have to start below the title, which reaches from 10 to 50. FinishClick must
    // contain the exit, because no other statement of this page ends the program.
    lines << QStringLiteral("page finish class \"#32770\" caption ") + later
          << Button(QStringLiteral("< &Back"), 3, 246, QStringLiteral(" disabled"))
          << Button(QStringLiteral("&Finish"), 1, 321, QStringLiteral(" default click ") + FinishClick)
          << Button(QStringLiteral("Cancel"), 2, 406, QStringLiteral(" disabled")) << NsisFrame()
          << QStringLiteral("dialog id 0 at 0 0 491 306") << side
          << Static(QStringLiteral("Completing the %1 Uninstall Wizard").arg(p), 1201, "176 10 305 40")
          << FinishInner << QStringLiteral("end");
    return lines;
}

}  // namespace

// Both NSIS scripts take the path of their copy from here, so a test that asks for it keeps up
// with a change of the name.
QString NsisCopyPath() {
    return QStringLiteral("%TEMP%\\~nsuA.tmp\\Un.exe");
}

QString NsisLikeUninstaller(const TRemoval& Removal) {
    QStringList lines;
    // The first start line applies only while the command line lacks "_?=". The process a test
    // launches makes the copy and ends with 0 before anyone has answered, so its exit code says
    // nothing about the removal. The copy is given "_?=" and the folder, passes over that line and
    // opens the welcome page; the line without a condition therefore comes second.
    lines << QStringLiteral("# NSIS 3.08, Modern UI 2, as under Wine 8")
          << QStringLiteral("start unless \"_?=\" start-copy ") + Q(NsisCopyPath()) + u' ' +
                 Q(QStringLiteral("_?=") + Removal.InstallFolder + u'\\') + QStringLiteral(" exit 0")
          << QStringLiteral("start page welcome");
    // The closing text may take the full height of 180 because no controls follow it on the finish
    // page.
    lines << NsisPages(
        Removal,
        {Static(QStringLiteral("%1 has been uninstalled from your computer.\r\n\r\nClick Finish to close "
                               "this wizard.")
                    .arg(Removal.Product),
                1202, "176 60 305 180")},
        QStringLiteral("exit 0"));
    return Lines(lines);
}

QString NsisClassicUninstaller(const TRemoval& Removal) {
    const QString p = Removal.Product;
    const QString caption = Q(p + QStringLiteral(" Uninstall"));
    const QString later = Q(p + QStringLiteral(" Uninstall "));
    QStringList lines;
    // Starts through a copy just as the Modern UI script does, but the copy opens on the confirm
    // page, as there is no welcome page here.
    lines << QStringLiteral("# NSIS 3.08, the classic pages, as under Wine 8")
          << QStringLiteral("start unless \"_?=\" start-copy ") + Q(NsisCopyPath()) + u' ' +
                 Q(QStringLiteral("_?=") + Removal.InstallFolder + u'\\') + QStringLiteral(" exit 0")
          << QStringLiteral("start page confirm");
    // Being the first page, this one has the caption without the closing blank and a hidden Back
    // button with no click action. Cancel ends with 1 and removes nothing.
    lines << QStringLiteral("page confirm class \"#32770\" caption ") + caption
          << Button(QStringLiteral("< &Back"), 3, 246, QStringLiteral(" hidden"))
          << Button(QStringLiteral("&Uninstall"), 1, 321, QStringLiteral(" default click page progress"))
          << Button(QStringLiteral("Cancel"), 2, 406, QStringLiteral(" click exit 1")) << NsisFrame()
          << Static(QStringLiteral("Uninstall %1").arg(p), 1037, "10 8 400 16")
          << Static(QStringLiteral("Remove %1 from your computer.").arg(p), 1038, "20 26 400 16")
          << QStringLiteral("dialog id 0 at 0 50 491 256")
          << Static(QStringLiteral("This will uninstall %1 from your system. Click Uninstall to start the "
                                   "uninstallation.")
                        .arg(p),
                    1006, "12 8 465 30")
          << Static(QStringLiteral("Uninstalling from:"), 1000, "12 62 110 16")
          << QStringLiteral("edit ") + Q(Removal.InstallFolder + u'\\') +
                 QStringLiteral(" id 1019 style 0x800 at 126 58 350 20")
          << QStringLiteral("end");
    // Appends one page to the captured list, so the place of a call among the other appends is the
    // place of the page in the script. The progress and done pages share this layout; Close holds
    // the state or click of the "&Close" button and needs a leading blank, as Button's More does.
    const auto progressPage = [&](const char* Name, const QString& Title, const QString& Note,
                                  const QString& Close, const QString& Status) {
        lines << QStringLiteral("page %1 class \"#32770\" caption ").arg(QLatin1String(Name)) + later
              << Button(QStringLiteral("< &Back"), 3, 246, QStringLiteral(" disabled"))
              << Button(QStringLiteral("&Close"), 1, 321, Close)
              << Button(QStringLiteral("Cancel"), 2, 406, QStringLiteral(" disabled")) << NsisFrame()
              << Static(Title, 1037, "10 8 400 16") << Static(Note, 1038, "20 26 400 16")
              << QStringLiteral("dialog id 0 at 0 50 491 256") << Static(Status, 1006, "12 8 465 16")
              << QStringLiteral("progress range 0 30000 fill %1 id 1004 at 12 30 465 16")
                     .arg(Removal.ProgressMs)
              << QStringLiteral("button \"Show &details\" id 1027 at 12 56 90 23") << QStringLiteral("end");
    };
    // "&Close" is already on the window while the bar fills, but disabled, so finding the button
    // is not enough to know that it can be pressed.
    progressPage("progress", QStringLiteral("Uninstalling"),
                 QStringLiteral("Please wait while %1 is being uninstalled.").arg(p),
                 QStringLiteral(" disabled"),
                 QStringLiteral("Remove folder: %1\\").arg(Removal.InstallFolder));
    // This timer belongs to the progress page and must be added before the done page; after the
    // next page statement it would belong to that one, and the progress page would never move on.
    lines << QStringLiteral("after %1 %2 page done").arg(Removal.ProgressMs).arg(RemovalActions(Removal));
    progressPage("done", QStringLiteral("Uninstallation Complete"),
                 QStringLiteral("Uninstall was completed successfully."),
                 QStringLiteral(" default click exit 0"), QStringLiteral("Completed"));
    // Belongs to the done page, the last one appended: a close request there ends with 0, as
    // "&Close" does.
    lines << QStringLiteral("on close exit 0");
    return Lines(lines);
}

// The copy ends in .tmp, so it cannot be picked out among processes by an .exe name.
QString InnoCopyPath() {
    return QStringLiteral("%TEMP%\\is-K3J8D.tmp\\_iu14D2N.tmp");
}

QString InnoLikeUninstaller(const TRemoval& Removal) {
    const QString p = Removal.Product;
    const QString caption = Q(p + QStringLiteral(" Uninstall"));
    QStringList lines;
    // The copy is known by "/SECONDPHASE=" on its command line. Unlike with the NSIS scripts, the
    // first process stays until the copy has ended, so waiting for it covers the whole removal.
    // The quotes around %SELF% are part of the arguments, and Q escapes them to keep the text
    // whole.
    lines << QStringLiteral("start unless \"/SECONDPHASE=\" start-copy ") + Q(InnoCopyPath()) + u' ' +
                 Q(QStringLiteral("/SECONDPHASE=\"%SELF%\" /FIRSTPHASEWND=$10A5A")) +
                 QStringLiteral(" await-started exit 0")
          << QStringLiteral("start page ask");
    // The question has a window of its own, named ask, which Yes closes before the progress page
    // opens. No ends with 1 while everything is still in place, and a close request does nothing,
    // so the two buttons are the only ways out.
    lines << QStringLiteral("page ask window ask caption ") + caption
          << QStringLiteral("message ") +
                 Q(QStringLiteral("Are you sure you want to completely remove %1 and all of its components?")
                       .arg(p)) +
                 QStringLiteral(" buttons yesno")
          << QStringLiteral("on yes close ask page progress") << QStringLiteral("on no exit 1")
          << QStringLiteral("on close nothing");
    // This page names no window and so opens in the one that the done page later closes as main.
    // Cancel is disabled and a close request ignored: once the removal is under way, the timer
    // alone leads on.
    lines << QStringLiteral("page progress class \"TUninstallProgressForm\" caption ") + caption
          << QStringLiteral("static \"Uninstall Status\" class \"TNewStaticText\"")
          << QStringLiteral("static ") +
                 Q(QStringLiteral("Please wait while %1 is removed from your computer.").arg(p)) +
                 QStringLiteral(" class \"TNewStaticText\"")
          << QStringLiteral("static \"Uninstalling the program files...\" class \"TNewStaticText\"")
          << QStringLiteral("progress range 0 100 fill %1 class \"TNewProgressBar\"").arg(Removal.ProgressMs)
          << QStringLiteral("button \"Cancel\" id 2 disabled class \"TNewButton\"")
          << QStringLiteral("on close nothing")
          << QStringLiteral("after %1 %2 page done").arg(Removal.ProgressMs).arg(RemovalActions(Removal));
    // The box opens while the progress form is still up, because the timer did not close it. OK
    // and a close request do the same: they shut the box, then the form, and end with 0.
    lines << QStringLiteral("page done window done caption ") + caption
          << QStringLiteral("message ") +
                 Q(QStringLiteral("%1 was successfully removed from your computer.").arg(p)) +
                 QStringLiteral(" buttons ok")
          << QStringLiteral("on ok close done close main exit 0")
          << QStringLiteral("on close close done close main exit 0");
    return Lines(lines);
}

QString MsiexecStandIn(const QList<TMsiProduct>& Products) {
    // Collected apart so that all start statements stand before the pages, however many products
    // there are. With no products only the four general start statements remain, and "/X" with any
    // code ends with 1605.
    QStringList starts, pages;
    for (qsizetype i = 0; i < Products.size(); ++i) {
        const TMsiProduct& product = Products[i];
        // The index keeps page names apart even when two products share a name: the first gets
        // ask0 and progress0, the second ask1 and progress1.
        const QString ask = QStringLiteral("ask%1").arg(i), progress = QStringLiteral("progress%1").arg(i);
        // Each spelling gets three statements, the narrow ones first: the plain one also fits a
        // command line with "/passive" or "/qb" and would ask the question those switches leave
        // out. With the "/I" line that makes seven for a product, so two products give 14, and 18
        // with the general ones.
        for (const QString& form :
             {QStringLiteral("/X") + product.Code, QStringLiteral("/uninstall ") + product.Code}) {
            starts << QStringLiteral("start when %1 when \"/passive\" page %2").arg(Q(form), progress)
                   << QStringLiteral("start when %1 when \"/qb\" page %2").arg(Q(form), progress)
                   << QStringLiteral("start when %1 page %2").arg(Q(form), ask);
        }
        starts << QStringLiteral("start when %1 exit 0").arg(Q(QStringLiteral("/I") + product.Code));
        // No ends with 1602, Windows Installer's code for a cancelled run, so a caller can tell a
        // refusal from success and from an unknown product.
        pages << QStringLiteral("page %1 window ask caption \"Windows Installer\"").arg(ask)
              << QStringLiteral("message \"Are you sure you want to uninstall this product?\" buttons yesno")
              << QStringLiteral("on yes close ask page %1").arg(progress) << QStringLiteral("on no exit 1602")
              << QStringLiteral("on close nothing");
        // Reached after Yes, or straight from the start with "/passive" or "/qb". There is no
        // closing page: the program ends with 0 right after the removal.
        pages << QStringLiteral("page %1 caption %2").arg(progress, Q(product.Removal.Product))
              << QStringLiteral("static ") +
                     Q(QStringLiteral("Please wait while Windows configures %1").arg(product.Removal.Product))
              << QStringLiteral("static \"Gathering required information...\"")
              << QStringLiteral("progress range 0 100 fill %1").arg(product.Removal.ProgressMs)
              << QStringLiteral("button \"Cancel\" id 2 disabled") << QStringLiteral("on close nothing")
              << QStringLiteral("after %1 %2 exit 0")
                     .arg(product.Removal.ProgressMs)
                     .arg(RemovalActions(product.Removal));
    }
    // These must follow the products' own statements, because "/X" is also contained in "/X{code}"
    // and would turn an installed product away with 1605. The last one has no condition and takes
    // whatever is left.
    starts << QStringLiteral("start when \"/X\" exit 1605")
           << QStringLiteral("start when \"/uninstall\" exit 1605")
           << QStringLiteral("start when \"/I\" exit 1605") << QStringLiteral("start exit 1639");
    return Lines(QStringList{QStringLiteral("# Windows Installer")} + starts + pages);
}

QString RestartQuestionUninstaller(const TRemoval& Removal, TRestartQuestion Question) {
    // None of these scripts starts through a copy; the launched process shows the pages itself.
    // Three kinds return from their own branch and the rest fall through to the message box at the
    // end, so a new kind without a branch would get the MessageBox wording.
    const QString p = Removal.Product;
    QStringList lines;
    if (Question == TRestartQuestion::Radios) {
        lines << QStringLiteral("start page welcome");
        // The text is only 60 high here to make room: it ends at 120, the radio buttons follow at
        // 130 and 152. The id after if-checked must be that of the "Reboot now" button, 1203, as
        // the restart depends on its state when "&Finish" is clicked.
        lines << NsisPages(
            Removal,
            {Static(QStringLiteral("Your computer must be restarted in order to complete the "
                                   "uninstallation of %1. Do you want to reboot now?")
                        .arg(p),
                    1202, "176 60 305 60"),
             QStringLiteral("radio \"Reboot now\" id 1203 checked group at 176 130 305 16"),
             QStringLiteral("radio \"I want to manually reboot later\" id 1204 at 176 152 305 16")},
            QStringLiteral("if-checked 1203 restart exit 0"));
        return Lines(lines);
    }
    if (Question == TRestartQuestion::ConfirmMentions) {
        lines << QStringLiteral("start page welcome");
        // The finish page is the plain one that just ends with 0; the mention of a restart sits in
        // ConfirmNote alone, with the leading blank it needs. A driver that reacts to the word
        // "restart" by itself would be misled here.
        lines << NsisPages(
            Removal,
            {Static(QStringLiteral("%1 has been uninstalled from your computer.\r\n\r\nClick Finish to close "
                                   "this wizard.")
                        .arg(p),
                    1202, "176 60 305 180")},
            QStringLiteral("exit 0"),
            QStringLiteral(" You may need to restart your computer after the uninstallation."));
        return Lines(lines);
    }
    if (Question == TRestartQuestion::InnoRadios) {
        const QString caption = Q(p + QStringLiteral(" Uninstall"));
        lines << QStringLiteral("start page ask");
        // The question comes straight from the launched process, and No ends it with 1 before the
        // removal.
        lines << QStringLiteral("page ask window ask caption ") + caption
              << QStringLiteral("message ") +
                     Q(QStringLiteral(
                           "Are you sure you want to completely remove %1 and all of its components?")
                           .arg(p)) +
                     QStringLiteral(" buttons yesno")
              << QStringLiteral("on yes close ask page progress") << QStringLiteral("on no exit 1")
              << QStringLiteral("on close nothing");
        lines << QStringLiteral("page progress class \"TUninstallProgressForm\" caption ") + caption
              << QStringLiteral("static \"Uninstall Status\" class \"TNewStaticText\"")
              << QStringLiteral("progress range 0 100 fill %1 class \"TNewProgressBar\"")
                     .arg(Removal.ProgressMs)
              << QStringLiteral("button \"Cancel\" id 2 disabled class \"TNewButton\"")
              << QStringLiteral("on close nothing")
              << QStringLiteral("after %1 %2 page done").arg(Removal.ProgressMs).arg(RemovalActions(Removal));
        // No window is named, so this page takes the place of the progress form instead of opening
        // a box beside it. A close request is ignored, which leaves "&Finish" as the way out; it
        // restarts only if 101 is still checked.
        lines
            << QStringLiteral("page done class \"TUninstallForm\" caption ") + caption
            << QStringLiteral("static \"Uninstall Complete\" class \"TNewStaticText\"")
            << QStringLiteral("static ") +
                   Q(QStringLiteral("To complete the uninstallation of %1, Setup must restart your computer. "
                                    "Would you like to restart now?")
                         .arg(p)) +
                   QStringLiteral(" class \"TNewStaticText\"")
            << QStringLiteral(
                   "radio \"&Yes, restart the computer now\" id 101 checked group class \"TNewRadioButton\"")
            << QStringLiteral(
                   "radio \"&No, I will restart the computer later\" id 102 class \"TNewRadioButton\"")
            << QStringLiteral(
                   "button \"&Finish\" id 1 default class \"TNewButton\" click if-checked 101 "
                   "restart exit 0")
            << QStringLiteral("on close nothing");
        return Lines(lines);
    }
    // Only the wording depends on the kind. The line breaks in the second text become \n in Q,
    // which keeps the message a single statement.
    const QString question =
        Question == TRestartQuestion::ClickYesBox
            ? QStringLiteral(
                  "The uninstallation of %1 is almost complete. Your computer must be restarted. "
                  "Click Yes to restart now or No if you plan to restart later.")
                  .arg(p)
            : QStringLiteral(
                  "To complete the uninstallation of %1, your computer must be restarted.\n\nWould "
                  "you like to restart now?")
                  .arg(p);
    // The progress window is closed before the question appears, so the box stands alone. Both
    // answers end with 0, so the exit code does not tell whether a restart was asked for; the
    // journalled restart does.
    lines << QStringLiteral("start page progress")
          << QStringLiteral("page progress caption ") + Q(p + QStringLiteral(" Uninstall"))
          << QStringLiteral("static ") + Q(QStringLiteral("Removing %1...").arg(p))
          << QStringLiteral("progress range 0 100 fill %1").arg(Removal.ProgressMs)
          << QStringLiteral("after %1 %2 close main page ask")
                 .arg(Removal.ProgressMs)
                 .arg(RemovalActions(Removal))
          << QStringLiteral("page ask window ask caption ") + Q(p + QStringLiteral(" Uninstall"))
          << QStringLiteral("message ") + Q(question) + QStringLiteral(" buttons yesno")
          << QStringLiteral("on yes restart exit 0") << QStringLiteral("on no exit 0")
          << QStringLiteral("on close nothing");
    return Lines(lines);
}

QString RestartAndBrowserUninstaller(const TRemoval& Removal, const QString& BrowserPath,
                                     const QString& Url) {
    QStringList lines;
    lines << QStringLiteral("start page welcome");
    // The path gets quotes of its own, so one with blanks stays a single argument, and Q then
    // escapes them for the script. The browser start stands before if-checked, so it happens
    // whichever radio button is chosen.
    lines << NsisPages(Removal,
                       {Static(QStringLiteral("%1 has been removed. Your computer must be restarted to "
                                              "finish. Do you want to restart now?")
                                   .arg(Removal.Product),
                               1202, "176 60 305 60"),
                        QStringLiteral("radio \"Restart now\" id 1203 checked group at 176 130 305 16"),
                        QStringLiteral("radio \"I will restart later\" id 1204 at 176 152 305 16")},
                       QStringLiteral("start ") + Q(u'"' + BrowserPath + QStringLiteral("\" ") + Url) +
                           QStringLiteral(" if-checked 1203 restart exit 0"));
    return Lines(lines);
}

QString ProgressOnlyUninstaller(const TRemoval& Removal) {
    // With no button and close requests ignored, the timer is the only way this program ends by
    // itself; a driver can do nothing but wait for ProgressMs to pass.
    return Lines(
        {QStringLiteral("start page progress"),
         QStringLiteral("page progress caption ") + Q(Removal.Product + QStringLiteral(" Uninstall")),
         QStringLiteral("static ") + Q(QStringLiteral("Removing %1, please wait...").arg(Removal.Product)),
         QStringLiteral("progress range 0 100 fill %1").arg(Removal.ProgressMs),
         QStringLiteral("on close nothing"),
         QStringLiteral("after %1 %2 exit 0").arg(Removal.ProgressMs).arg(RemovalActions(Removal))});
}

QString HungUninstaller(const TRemoval& Removal) {
    // The buttons have click actions, but the hang that follows the opening of the page keeps them
    // from being carried out. Of Removal only Product is used; nothing is deleted.
    return Lines(
        {QStringLiteral("start page main hang"),
         QStringLiteral("page main caption ") + Q(Removal.Product + QStringLiteral(" Uninstall")),
         QStringLiteral("static ") + Q(QStringLiteral("Click Next to remove %1.").arg(Removal.Product)),
         QStringLiteral("static \"It will take a moment.\""),
         QStringLiteral("button \"&Next >\" id 1 default click exit 0"),
         QStringLiteral("button \"Cancel\" id 2 click exit 1")});
}

QString BrowserOpeningUninstaller(const TRemoval& Removal, const QString& BrowserPath, const QString& Url) {
    const QString caption = Q(Removal.Product + QStringLiteral(" Uninstall"));
    // The whole removal hangs on the "Uninstall" click, with no progress page, so ProgressMs has
    // no effect. The browser is started before the done page opens, so its window can appear while
    // this program still waits for "OK".
    return Lines(
        {QStringLiteral("start page main"), QStringLiteral("page main caption ") + caption,
         QStringLiteral("static ") + Q(QStringLiteral("Remove %1 from this computer?").arg(Removal.Product)),
         QStringLiteral("static \"Your settings are kept.\""),
         QStringLiteral("button \"Uninstall\" id 1 default click ") + RemovalActions(Removal) +
             QStringLiteral(" start ") + Q(u'"' + BrowserPath + QStringLiteral("\" ") + Url) +
             QStringLiteral(" page done"),
         QStringLiteral("button \"Cancel\" id 2 click exit 1"),
         QStringLiteral("page done caption ") + caption,
         QStringLiteral("static ") + Q(QStringLiteral("%1 was removed.").arg(Removal.Product)),
         QStringLiteral("static \"We are sorry to see you go.\""),
         QStringLiteral("button \"OK\" id 1 default click exit 0")});
}

QString BrowserStandIn() {
    // Takes no notice of the address it is started with and shows the same window each time. There
    // is no button, so a close request is what ends it.
    return Lines({QStringLiteral("start page main"),
                  QStringLiteral("page main class \"IEFrame\" caption \"Windows Internet Explorer\""),
                  QStringLiteral("static \"Thank you for using our software.\""),
                  QStringLiteral("on close exit 0")});
}

QString SelfStartingProgram() {
    // The first "start" marks the launch statement, the second is the action that runs a program.
    // No "unless" guards it, as in the scripts that copy themselves, so each copy starts the next;
    // "Close" ends just the one it belongs to.
    return Lines({QStringLiteral("start start \"\\\"%SELF%\\\"\" page main"),
                  QStringLiteral("page main caption \"Spawner\""), QStringLiteral("static \"Once more.\""),
                  QStringLiteral("button \"Close\" id 2 click exit 0")});
}
