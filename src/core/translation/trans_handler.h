#pragma once
// The translator: puts the texts of the loaded language file on windows and
// into the bound text variables, with "English.lng" of the same folder as the
// fall-back for every text the file lacks. A control is found in a window's
// section by an item code made of its kind's type code and a hash of its
// object name. Main thread only.
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/translation_file_reader.h"
#include "foundation/fast_string_list.h"

class QMenu;
class QObject;
class QWidget;

// A bound text: the variable and its binding name "Section.Key".
struct TTRansString {
    QString* Text = nullptr;
    QString Name;
};

// How the captions of one kind of control are read and written. A control
// is of the kind when its class is Class or derives from it, or, for a class
// without meta-object of its own (Class null), when Matches says so.
struct TItemKind {
    const QMetaObject* Class = nullptr;
    std::function<bool(const QObject*)> Matches;
    QChar TypeCode;
    std::function<QString(const QObject*)> Read;
    std::function<void(QObject*, const QString&)> Write;
};
// The kinds known, the most recently registered first. Kinds registered later
// are tried before the earlier ones, so a class derived from a known kind can
// bring its own handling.
const std::vector<TItemKind>& ItemKinds();
void RegisterItemKind(const TItemKind& Kind);
// Null when no kind fits.
const TItemKind* ItemKindOf(const QObject* Item);

// The parts of a multi-part caption: the texts before each "|||" (trimmed
// unless Trimmed is false), at most 100 read, empty ones dropped; the text
// after the last "|||" is not used.
QStringList SplitMultiPartCaption(const QString& Caption, bool Trimmed = true);
// "|||" before each part and "|||" at the end.
QString JoinMultiPartCaption(const QStringList& Parts);
// The column captions of a tree widget as a multi-part caption.
QString ListColumnsCaption(const QObject* List);
// Replaces the columns of a tree widget by one per part; with LeadingBlank a
// first column without caption comes before them, as the results lists have.
void SetListColumns(QObject* List, const QStringList& Parts, bool LeadingBlank);

// The hashes of a component name: the old three characters and the current
// five. An empty name gives an empty current hash.
QString GetItemCodeHash(const QString& Name);
QString GetItemCodeVer2Hash(const QString& Name);
// The decimal digits of |v| taken two by two (one when only one is left or
// the pair is 62 or more) as characters of 0-9A-Za-z.
QString IntToStrEx(qint64 Value);
// A text as read from a language file, made ready to show.
QString LangFileFormat(const QString& Data, qint32 AppMode);

class TTranslator {
public:
    explicit TTranslator(qint32 AppMode);
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    // Loads a language file (counted only when its "LangVersion" equals
    // ReqTranslationVer, when one is given) and "English.lng" of its folder
    // as the fall-back. A file that is missing, refused or of another
    // version leaves the loaded texts as they were.
    bool LoadFile(const QString& Filename, const QString& ReqTranslationVer);
    QString GetFileName() const { return FFilename; }
    QString GetBackupFileName() const { return FBackupTransFilename; }

    // One formatted text, from the fall-back file when the loaded one has none.
    QString ReadTranslation(const QString& Section, const QString& Name) const;
    // The part ItemIndex (from 0) of a multi-part text; empty parts do not count.
    QString ReadMultiItemTranslation(const QString& Section, const QString& Name, int ItemIndex) const;

    // Translates a window once per load and number of components, or with
    // null every window; then refreshes the bound texts.
    void TranslateForm(QWidget* Form);
    void TranslateItem(QObject* Item, const QString& FormName);
    void AddString(QString* Text, const QString& Name);
    int GetTranslatedFormCount() const { return FFormsTranslated.Count(); }
    int BoundTextCount() const { return int(FContainer.size()); }

    // The kind's type code and the caption as read; both empty for a control
    // of no known kind.
    static void GetItemDetails(const QObject* Item, QString& TypeCode, QString& Caption);
    static QString GetItemCaption(const QObject* Item);
    static void SetItemCaption(QObject* Item, const QString& Caption);
    // The old and the current item code; empty for a control of no known kind.
    static QString GetItemCode(const QObject* Item);
    static QString GetItemCodeVer2(const QObject* Item);

    // The named objects below a window, in creation order, that translation
    // walks.
    static QList<QObject*> FormComponents(const QWidget* Form);

private:
    QString ReadLanguageFile(const QString& Section, const QString& Name) const;
    QString TranslateString(const QString& Name) const;
    QString MenuSection(const QString& FormName, const QString& Name) const;
    bool Apply(QObject* Item, const QString& Text);
    bool ApplyWithVariants(QObject* Item, const QString& FormName, const QString& Code);
    // The items of Menu that are no separators (nor tagged -999 with
    // SkipTagged) get the texts of Section's keys First, First + 1, ...
    void NumberMenuItems(QMenu* Menu, const QString& Section, int First, bool SkipTagged);
    void TranslateMenuItem(QObject* Action, const QString& FormName);
    void TranslatePopupMenu(QObject* Menu, const QString& FormName);
    void TranslateOneForm(QWidget* Form, bool WithMainMenu);

    QString FFilename;
    QString FBackupTransFilename;
    TFastStringList FFormsTranslated;
    std::unique_ptr<TTranslationFileReader> FFileReader;
    std::unique_ptr<TTranslationFileReader> FFileReader2;
    std::vector<TTRansString> FContainer;
    bool FContainerDone = false;
    qint32 FAppMode;
};
