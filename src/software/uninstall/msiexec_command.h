#pragma once
// Windows Installer command lines ("MsiExec.exe /I{code}", "msiexec /x pkg.msi
// /L*v log.txt REBOOT=R /qb") read switch by switch, as msiexec reads them:
// switches start with "/" or "-", in any case and any order; the product (a
// product code or a package) may be glued to its switch or follow it; a log
// switch takes the next word as its file; NAME=VALUE words are properties.
// Only the removal of the product named is ever made of such a command: an
// install, repair or change command becomes "/X" of its product.
#include <QString>
#include <QStringList>

enum TMsiexecAction {
    maNone,       // no action switch: msiexec would only show its help
    maInstall,    // /I, /package: install, or change a product that is there
    maUninstall,  // /X, /uninstall
    maRepair,     // /F with its repair letters
    maOther,      // /A, /J, /P, /update, ...: nothing a removal could be made of
};

struct TMsiexecCommand {
    bool IsMsiexec = false;  // the program of the line is msiexec
    QString Program;         // the program's word as the line spells it (quotes kept)
    TMsiexecAction Action = maNone;
    QString Product;         // the product code or package the action names; empty when none
    QString LogSwitch;       // "/L*v", "/log", ... as written; empty without a log
    QString LogFile;         // its file, as written (quotes kept)
    QStringList Properties;  // NAME=VALUE words, as written; REBOOT and REBOOTPROMPT left out
    // A product code ("{8-4-4-4-12}" in hexadecimal digits) in any word of the line.
    bool HasProductCode() const;
};

// Reads a command line; IsMsiexec stays false for any other program.
TMsiexecCommand ParseMsiexecCommand(const QString& CommandLine);

// The removal of the command's product: "<program> /X<product>", its log
// switch and file, its properties, then Extra (" /passive /norestart" for an
// unattended removal) when given. Empty when the command names no product.
QString MsiexecRemovalCommand(const TMsiexecCommand& Command, const QString& Extra = QString());

// Whether Text is a product code, braces and all.
bool IsProductCode(const QString& Text);

// A product code as Windows Installer keys its records ("Installer\Products\<packed>"):
// each group's digits reversed, the last two groups by pairs. Empty for what is no product code.
QString PackedProductCode(const QString& ProductCode);
