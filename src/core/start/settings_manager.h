#pragma once
// Every user setting of the program, addressed by section, sub-section and
// name. Each section is one file "<Section>.dat" in the settings folder, an
// INI store loaded on first use; the sub-section is an INI section of the
// file's default section. Values are texts; the typed calls convert them
// (Booleans as "True"/"False", numbers in decimal). A setting read but
// missing is written with the reader's default, so the files come to hold the
// defaults the program uses. Changes stay in memory until FlushCaches.
//
// String lists are kept under "Data" as Base64 of their UTF-8 lines, each
// followed by CR LF; a stored list whose bytes are not UTF-8 was written in
// the ANSI code page and is read as such. Window positions go to section
// "Windows", column widths to section "Columns".
//
// Main thread only; every read, write and flush checks it.
#include <QFont>
#include <QHash>
#include <QString>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/fast_ini_file.h"
#include "foundation/fast_string_list.h"
#include "platform/win_types.h"

class QWidget;
class QTreeView;

// A font as the settings keep it. Style is the bit set bold 1, italic 2,
// underline 4, strike-out 8; Color a colour value, where
// clWindowText stands for the system's window-text colour.
struct TSettingsFont {
    static constexpr qint32 clWindowText = qint32(0xFF000008);
    QString Name = QStringLiteral("MS Sans Serif");
    qint32 CharSet = 1;
    qint32 Color = clWindowText;
    qint32 Size = 8;  // points
    qint32 Style = 0;

    QFont ToQFont() const;
};

// The columns of a list control, as the column widths are saved and restored.
class TColumnList {
public:
    virtual ~TColumnList() = default;
    virtual QWidget* Control() const = 0;
    virtual int ColumnCount() const = 0;
    virtual int ColumnWidth(int Index) const = 0;
    // Switches automatic sizing of the column off first.
    virtual void SetColumnWidth(int Index, int Width) = 0;
    virtual int HeaderHeight() const = 0;
};

// A Qt tree or list view with a header.
class TTreeViewColumns final : public TColumnList {
public:
    explicit TTreeViewColumns(QTreeView* View) : FView(View) {}
    QWidget* Control() const override;
    int ColumnCount() const override;
    int ColumnWidth(int Index) const override;
    void SetColumnWidth(int Index, int Width) override;
    int HeaderHeight() const override;

private:
    QTreeView* FView;
};

class TSettingsManager {
public:
    // An empty folder is an internal error: "Internal error SM-C 0" is shown
    // and the program's folder (Env.AppDirs.AppDir) is used.
    explicit TSettingsManager(const QString& SettingsDirectory);
    // Flushes, then frees the stores.
    ~TSettingsManager();
    TSettingsManager(const TSettingsManager&) = delete;
    TSettingsManager& operator=(const TSettingsManager&) = delete;

    const QString& StorageDirectory() const { return FStorageDirectory; }

    QString GetData(const QString& Section, const QString& SubSection, const QString& Name,
                    const QString& Def);
    QString GetData(const QString& Section, const QString& SubSection, const QString& Name, const char* Def) {
        return GetData(Section, SubSection, Name, QString::fromUtf8(Def));
    }
    qint32 GetData(const QString& Section, const QString& SubSection, const QString& Name, qint32 Def);
    double GetData(const QString& Section, const QString& SubSection, const QString& Name, double Def);
    bool GetData(const QString& Section, const QString& SubSection, const QString& Name, bool Def);
    // "Marlett" reads as "MS Sans Serif".
    TSettingsFont GetFont(const QString& Section, const QString& SubSection);

    void AddData(const QString& Section, const QString& SubSection, const QString& Name,
                 const QString& Value);
    void AddData(const QString& Section, const QString& SubSection, const QString& Name, const char* Value) {
        AddData(Section, SubSection, Name, QString::fromUtf8(Value));
    }
    void AddData(const QString& Section, const QString& SubSection, const QString& Name, qint32 Value);
    void AddData(const QString& Section, const QString& SubSection, const QString& Name, double Value);
    void AddData(const QString& Section, const QString& SubSection, const QString& Name, bool Value);
    // The list under "Data".
    void AddData(const QString& Section, const QString& SubSection, const TStringList& Data);
    void AddFont(const QString& Section, const QString& SubSection, const TSettingsFont& Font);

    // Fills Destination from the list under "Data": a damaged text gives
    // Def's lines (or none); a missing or empty one gives Def's lines and
    // stores Def.
    void SetStrings(const QString& Section, const QString& SubSection, const TStringList* Def,
                    TStringList& Destination);

    // Writes every changed file: at once in the start-up and shut-down
    // phases, through the INI stores' background saver otherwise. A flush
    // asked for while one runs is dropped.
    void FlushCaches();
    void ProgramStarted();
    void ProgramAboutToTerminate();
    bool ProgramStarting() const { return FProgramStarting; }
    bool ProgramAboutToTerminateOn() const { return FProgramAboutToTerminate; }
    DWORD LastFlush() const { return FLastFlush; }

    // Window positions in section "Windows", sub-section the window's name.
    void SaveFormPos(QWidget* Form);
    void LoadFormPosEx(QWidget* Form, int& FormTop, bool& Maximized, int& FormWidth, int& FormHeight,
                       int& FormLeft);

    // Column widths in section "Columns", sub-section the list's identifier.
    void SaveColumnWidths(TColumnList& List);
    // Restores the saved widths, or estimates them from the list's width;
    // without ForceUpdate a list restored less than 5 s ago is left alone.
    void LoadColumnWidths(TColumnList& List, bool ForceUpdate);
    // Form name, ".", the control's name and, inside a tab control, ":" and its
    // current tab; on an image tab page ":" and the page's own index.
    static QString __GetListViewID(QWidget* ListView);

    // The stores loaded so far.
    int ActiveFileCount() const { return int(FIniFiles.size()); }

private:
    TFastIniFile& Store(const QString& Section);
    QString ReadText(const QString& Section, const QString& SubSection, const QString& Name,
                     const QString& Def);
    void WriteText(const QString& Section, const QString& SubSection, const QString& Name,
                   const QString& Value);
    bool CheckMainThread(const char* Where) const;

    QString FStorageDirectory;
    bool FFlushLock = false;
    DWORD FLastFlush = 0;
    std::map<QString, DWORD> FColumnsLoaded;  // list identifier -> tick count of its first load
    std::recursive_mutex FGuard;
    struct TStoreFile {
        QString File;
        std::unique_ptr<TFastIniFile> Store;
    };
    std::map<QString, TStoreFile> FIniFiles;  // A-Z-folded file path -> its store
    bool FProgramAboutToTerminate = false;
    bool FProgramStarting = true;
    // The user's decimal separator, of the machine's locale.
    QChar FDecimalSeparator = u'.';
    // Section names as callers spell them -> their stores.
    QHash<QString, TFastIniFile*> FSectionStores;
};

// The list text as it is stored: Base64 of the lines in UTF-8, each followed by CR LF.
QString EncodeSettingsList(const TStringList& List);
// False for a damaged text (length not a multiple of 4, a "|" or a line
// feed); bytes that are not UTF-8 are read in the ANSI code page.
bool DecodeSettingsList(const QString& Text, TStringList& List);
