#pragma once
// The programs the machine lists as installed, as the software keys of a scan
// are matched against them: each entry of the Uninstall lists (the machine's
// in both views and the current user's) that has a name and is still there,
// its uninstaller, its icon's program or its folder existing. A program whose
// uninstaller ran has neither entry nor folder and is not listed.
//
// A software key ("<root>\Software\<Publisher>[\<Product>...]", with or
// without "Wow6432Node") belongs to a listed program when its product name,
// or for the publisher's own key its publisher name, is the program's name
// (its display name, or that name without a version or edition after it),
// its publisher or its folder's name. Read once per instance; any thread that
// owns the instance.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

struct TListedProgram {
    QString Name;       // the display name
    QString Publisher;  // may be empty
    QString Folder;     // the folder's own name, may be empty
};

class TInstalledPrograms {
public:
    // Reads the Uninstall lists of the current machine.
    void Read();
    // For tests and callers with a list of their own.
    void Assign(std::vector<TListedProgram> Programs) { FPrograms = std::move(Programs); }
    const std::vector<TListedProgram>& Programs() const { return FPrograms; }

    // Whether Key is a software key of one of the programs.
    bool OwnsSoftwareKey(QStringView Key) const;

    // The names below "Software\" (and "Wow6432Node\") of Key, at most two,
    // trimmed; empty when Key is no software key.
    static QStringList SoftwareKeyNames(QStringView Key);
    // Whether Name stands for Program: equal, or Program followed by a
    // blank and a version, an edition or a bitness.
    static bool SameProgramName(QStringView Name, QStringView Program);

private:
    std::vector<TListedProgram> FPrograms;
};
