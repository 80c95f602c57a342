/*
 * Gives windows, menus and bound strings their texts from a language file, with the English.lng
 * beside it as fallback. A table of item kinds holds a type code for a control class and the
 * functions that read and write its caption; type code plus a hash of the object name is the entry
 * looked up in the window's section. LoadFile comes first and forgets which windows are done.
 * TranslateForm then sends each window's named components through TranslateItem and finally
 * rewrites the strings registered with AddString. Menu entries are instead numbered by position in
 * sections of their own.
 */
#include "core/trans_handler.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include "components/adv_outlook_list.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/image_tab_control.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "platform/message_box.h"

namespace {

// Stands before, between and after the parts of a multi-part caption, as in "|||One|||Two|||".
const QString kSeparator = QStringLiteral("|||");
constexpr int kMaxParts = 100;
constexpr int kMaxTextLength = 1000;  // texts this long never reach a control
// An action whose "Tag" property has this value is passed over by NumberMenuItems when SkipTagged
// is set.
constexpr int kUntranslatedTag = -999;

// --- Kinds ------------------------------------------------------------------

template <typename T>
TItemKind TextKind(QChar Code) {
    // The static casts rely on ItemKindOf having matched the class first, so Read and Write must
    // not be given an object of another kind.
    return {&T::staticMetaObject,
            {},
            Code,
            [](const QObject* o) { return static_cast<const T*>(o)->text(); },
            [](QObject* o, const QString& s) { static_cast<T*>(o)->setText(s); }};
}

// A menu caption without its "&" marks ("&&" stands for one "&").
QString StripMenuMarks(const QString& Caption) {
    QString result;
    result.reserve(Caption.size());
    // "Save && Exit" is read as "Save & Exit" and "&File" as "File"; a single mark at the very end
    // is dropped.
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != u'&') {
            result += Caption[i];
        } else if (i + 1 < Caption.size() && Caption[i + 1] == u'&') {
            result += u'&';
            ++i;
        }
    }
    return result;
}

// The items replaced by Parts; an item keeps the flags and tick of the one it
// replaces, new ones take the flags of the last old item, unticked.
void SetListItems(QListWidget* List, const QStringList& Parts) {
    // Flags and ticks are saved first because clear() deletes the items that hold them.
    std::vector<std::pair<Qt::ItemFlags, QVariant>> old;
    for (int i = 0; i < List->count(); ++i)
        old.emplace_back(List->item(i)->flags(), List->item(i)->data(Qt::CheckStateRole));
    List->clear();
    for (int i = 0; i < Parts.size(); ++i) {
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(Parts[i], List);
        if (old.empty()) continue;
        const bool had = std::size_t(i) < old.size();
        const auto& from = had ? old[std::size_t(i)] : old.back();
        item->setFlags(from.first);
        // An item without a check state is given none, since setting one would make a tick box
        // appear beside it.
        if (from.second.isValid())
            item->setData(Qt::CheckStateRole, had ? from.second : QVariant(Qt::Unchecked));
    }
}

// The caption of a control of class T with Count parts, Part(i) each.
template <typename T, typename TCount, typename TPart>
std::function<QString(const QObject*)> PartsReader(TCount Count, TPart Part) {
    // Both callables are captured by value because the reader stays in the kind table long after
    // this call has returned.
    return [Count, Part](const QObject* o) {
        const T* control = static_cast<const T*>(o);
        QStringList parts;
        for (int i = 0; i < Count(control); ++i) parts.append(Part(control, i));
        return JoinMultiPartCaption(parts);
    };
}

// Built on the first call and shared from then on; RegisterItemKind changes this same vector.
std::vector<TItemKind>& KindTable() {
    static std::vector<TItemKind> kinds = [] {
        std::vector<TItemKind> list;
        // Tried from the back: a later row wins over an earlier one.
        list.push_back(TextKind<QPushButton>(u'7'));
        list.push_back(TextKind<QLabel>(u'2'));
        list.push_back(TextKind<QCheckBox>(u'3'));
        list.push_back(TextKind<QRadioButton>(u'4'));
        list.push_back({&QGroupBox::staticMetaObject,
                        {},
                        u'5',
                        [](const QObject* o) { return static_cast<const QGroupBox*>(o)->title(); },
                        [](QObject* o, const QString& s) { static_cast<QGroupBox*>(o)->setTitle(s); }});
        list.push_back({&THXGroupBox::staticMetaObject,
                        {},
                        u'5',
                        [](const QObject* o) { return static_cast<const THXGroupBox*>(o)->Caption(); },
                        [](QObject* o, const QString& s) { static_cast<THXGroupBox*>(o)->SetCaption(s); }});
        // Reading strips the marks, so Apply finds "&File" equal to a translated "File" and leaves
        // the caption with its shortcut letter.
        list.push_back(
            {&QAction::staticMetaObject,
             {},
             u'6',
             [](const QObject* o) { return StripMenuMarks(static_cast<const QAction*>(o)->text()); },
             [](QObject* o, const QString& s) { static_cast<QAction*>(o)->setText(s); }});
        // Without a timeout the message stays until another one replaces or clears it.
        list.push_back({&QStatusBar::staticMetaObject,
                        {},
                        u'A',
                        [](const QObject* o) { return static_cast<const QStatusBar*>(o)->currentMessage(); },
                        [](QObject* o, const QString& s) { static_cast<QStatusBar*>(o)->showMessage(s); }});
        list.push_back(
            {&QTreeWidget::staticMetaObject, {}, u'C', ListColumnsCaption, [](QObject* o, const QString& s) {
                 SetListColumns(o, SplitMultiPartCaption(s), false);
             }});
        list.push_back({&TAdvOutlookList::staticMetaObject,
                        {},
                        u'C',
                        [](const QObject* o) {
                            return JoinMultiPartCaption(
                                static_cast<const TAdvOutlookList*>(o)->ColumnCaptions());
                        },
                        [](QObject* o, const QString& s) {
                            const QStringList parts = SplitMultiPartCaption(s);
                            if (!parts.isEmpty()) static_cast<TAdvOutlookList*>(o)->ReplaceColumns(parts);
                        }});
        list.push_back({&THalvixPanel::staticMetaObject,
                        {},
                        u'H',
                        [](const QObject* o) { return static_cast<const THalvixPanel*>(o)->Caption(); },
                        [](QObject* o, const QString& s) { static_cast<THalvixPanel*>(o)->SetCaption(s); }});
        list.push_back({&QComboBox::staticMetaObject,
                        {},
                        u'E',
                        PartsReader<QComboBox>([](auto* c) { return c->count(); },
                                               [](auto* c, int i) { return c->itemText(i); }),
                        [](QObject* o, const QString& s) {
                            const QStringList parts = SplitMultiPartCaption(s);
                            if (parts.isEmpty()) return;
                            auto* combo = static_cast<QComboBox*>(o);
                            // The chosen position is remembered because clear() loses it and
                            // adding items may select the first one. It is restored by index, or
                            // set to no choice when the new list is too short for it.
                            const int current = combo->currentIndex();
                            combo->clear();
                            combo->addItems(parts);
                            combo->setCurrentIndex(current < parts.size() ? current : -1);
                        }});
        list.push_back({&QTabWidget::staticMetaObject,
                        {},
                        u'F',
                        PartsReader<QTabWidget>([](auto* c) { return c->count(); },
                                                [](auto* c, int i) { return c->tabText(i); }),
                        [](QObject* o, const QString& s) {
                            auto* tabs = static_cast<QTabWidget*>(o);
                            const QStringList parts = SplitMultiPartCaption(s);
                            // Stops at the shorter of the two counts: three parts for five tabs
                            // leave the last two titles as they were.
                            for (int i = 0; i < tabs->count() && i < parts.size(); ++i)
                                tabs->setTabText(i, parts[i]);
                        }});
        // Class is null in this row, so ItemKindOf asks the predicate instead of the meta object.
        list.push_back(
            {nullptr, [](const QObject* o) { return dynamic_cast<const TdobImageTabControl*>(o) != nullptr; },
             u'F',
             PartsReader<TdobImageTabControl>([](auto* c) { return c->TabCount(); },
                                              [](auto* c, int i) { return c->Tabs(i)->Caption(); }),
             [](QObject* o, const QString& s) {
                 auto* tabs = static_cast<TdobImageTabControl*>(o);
                 const QStringList parts = SplitMultiPartCaption(s);
                 for (int i = 0; i < tabs->TabCount() && i < parts.size(); ++i)
                     tabs->Tabs(i)->SetCaption(parts[i]);
             }});
        // The check list box.
        list.push_back({&QListWidget::staticMetaObject,
                        {},
                        u'G',
                        PartsReader<QListWidget>([](auto* c) { return c->count(); },
                                                 [](auto* c, int i) { return c->item(i)->text(); }),
                        [](QObject* o, const QString& s) {
                            // The parts keep their surrounding spaces here.
                            const QStringList parts = SplitMultiPartCaption(s, false);
                            if (!parts.isEmpty()) SetListItems(static_cast<QListWidget*>(o), parts);
                        }});
        // Reversed so that ItemKindOf can search from the front: the list widget row is then tried
        // first and THXGroupBox before QGroupBox.
        std::reverse(list.begin(), list.end());
        return list;
    }();
    return kinds;
}

// The upper limit is exclusive: 999 characters pass, 1000 do not.
bool Usable(const QString& Text) {
    return !Text.isEmpty() && Text.size() < kMaxTextLength;
}

// --- Menus ------------------------------------------------------------------

bool IsPopupMenu(const QMenu* Menu) {
    // A menu counts as a popup when its own action sits in no other menu and in no menu bar.
    for (const QObject* owner : Menu->menuAction()->associatedObjects())
        if (qobject_cast<const QMenu*>(owner) || qobject_cast<const QMenuBar*>(owner)) return false;
    return true;
}

// Null for an action that sits in no menu, such as one placed directly on a menu bar.
const QMenu* ParentMenu(const QAction* Action) {
    for (const QObject* owner : Action->associatedObjects())
        if (const auto* menu = qobject_cast<const QMenu*>(owner)) return menu;
    return nullptr;
}

// An item without the property yields 0, so it is not taken for an untranslated one.
int ItemTag(const QObject* Item) {
    return Item->property("Tag").toInt();
}

// --- Hashes -----------------------------------------------------------------

// Signed 32-bit arithmetic that wraps.
qint32 Add32(qint32 A, qint32 B) {
    // The sum is formed unsigned because signed overflow is undefined in C++, while the hashes
    // need it to wrap.
    return qint32(quint32(A) + quint32(B));
}
qint32 Sub32(qint32 A, qint32 B) {
    return qint32(quint32(A) - quint32(B));
}
qint32 Mul32(qint32 A, qint32 B) {
    return qint32(quint32(A) * quint32(B));
}
// Truncating division's remainder, with the sign of A.
qint32 Mod32(qint32 A, qint32 B) {
    // Widened to 64 bits so that the lowest 32-bit value divided by -1 cannot overflow. For
    // example, -7 and 3 give -1.
    return qint32(qint64(A) % qint64(B));
}

}  // namespace

const std::vector<TItemKind>& ItemKinds() {
    return KindTable();
}

// A kind registered later is tried before the existing ones. The insertion moves the table's
// elements, so pointers obtained earlier from ItemKindOf must not be used afterwards.
void RegisterItemKind(const TItemKind& Kind) {
    KindTable().insert(KindTable().begin(), Kind);
}

// Returns the first matching row, or null for a null item or an unknown class. Derived classes
// match too, which is why the order of the rows decides. The pointer leads into the table itself.
const TItemKind* ItemKindOf(const QObject* Item) {
    if (!Item) return nullptr;
    const QMetaObject* meta = Item->metaObject();
    for (const TItemKind& kind : KindTable())
        if (kind.Class ? meta->inherits(kind.Class) : kind.Matches && kind.Matches(Item)) return &kind;
    return nullptr;
}

// A part counts only when a separator follows it: "|||One|||Two|||" gives One and Two, while a
// caption without any separator gives an empty list. Empty parts are dropped, so later ones move
// up. The limit counts separators, so a caption with a leading one yields at most 99 parts.
QStringList SplitMultiPartCaption(const QString& Caption, bool Trimmed) {
    QStringList parts;
    qsizetype from = 0;
    for (int read = 0; read < kMaxParts; ++read) {
        const qsizetype at = Caption.indexOf(kSeparator, from);
        if (at < 0) break;
        const QString part =
            Trimmed ? Trim(QStringView(Caption).mid(from, at - from)) : Caption.mid(from, at - from);
        if (!part.isEmpty()) parts.append(part);
        from = at + kSeparator.size();
    }
    return parts;
}

// One and Two become "|||One|||Two|||". The closing separator is needed for SplitMultiPartCaption
// to find the last part; an empty list gives a single separator.
QString JoinMultiPartCaption(const QStringList& Parts) {
    QString result;
    for (const QString& part : Parts) result += kSeparator + part;
    return result + kSeparator;
}

QString ListColumnsCaption(const QObject* List) {
    const auto* tree = qobject_cast<const QTreeWidget*>(List);
    const QTreeWidgetItem* header = tree ? tree->headerItem() : nullptr;
    QStringList parts;
    for (int i = 0; header && i < header->columnCount(); ++i) parts.append(header->text(i));
    return JoinMultiPartCaption(parts);
}

// An empty part list changes nothing. With LeadingBlank the first column gets an empty caption and
// the parts start at the second.
void SetListColumns(QObject* List, const QStringList& Parts, bool LeadingBlank) {
    auto* tree = qobject_cast<QTreeWidget*>(List);
    if (!tree || Parts.isEmpty()) return;
    QStringList captions = Parts;
    if (LeadingBlank) captions.prepend(QString());
    // Set explicitly because setHeaderLabels adds missing columns but does not remove surplus
    // ones.
    tree->setColumnCount(int(captions.size()));
    tree->setHeaderLabels(captions);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
}

// Starts from the length, then adds each character and XORs the sum with three times its position.
// For "A": 1 + 65 = 66, XOR 3 = 65, hex 41, padded to "041". Longer values keep only their first
// three digits. Language files store texts under these codes, so another formula or a renamed
// object no longer finds its entry.
QString GetItemCodeHash(const QString& Name) {
    qint32 v = qint32(Name.size());
    for (qsizetype i = 0; i < Name.size(); ++i) v = Add32(v, Name[i].unicode()) ^ Mul32(3, qint32(i + 1));
    const QString hex = QString::number(quint32(v), 16).toUpper().rightJustified(3, u'0');
    return hex.left(3);
}

// Mixes length, character sum and character XOR, stirs them for ten rounds and returns five
// characters, or an empty text for an empty name. For "A", a ends as 421, d as 14079 and e as 1;
// the three numbers 422, 15362 and 14651 are written as "g2", "Fa2" and "E6p", and the first five
// characters give "g2Fa2". As with the other hash, each step is part of the key format of the
// language files.
QString GetItemCodeVer2Hash(const QString& Name) {
    const qint32 l = qint32(Name.size());
    if (l == 0) return QString();
    // Positions are counted from 1, as in the loops below.
    auto c = [&Name](qint32 k) { return qint32(Name[k - 1].unicode()); };
    qint32 a = Add32(Mul32(5, l), 96);
    qint32 x = 255;
    const qint32 z = c(l);
    for (qint32 k = 1; k <= l; ++k) {
        a = Add32(a, c(k));
        x ^= c(k);
    }
    a = Add32(Add32(a, x), z);
    const qint32 m = Mod32(a, 99);
    qint32 h = m + 255;
    qint32 cc = m + 127;
    qint32 d = Mod32(Add32(Add32(Add32(Add32(a, h), cc), x), z), 99);
    for (qint32 r = 1; r <= 10; ++r) {
        for (qint32 j = 1; j <= l; ++j) {
            // A one-character name has no second character to divide by.
            const qint32 p = l == 1 ? 1 : Mod32(Add32(Add32(r, j), z), l - 1) + 1;
            // For longer names p lies between 1 and l - 1, so c(p) stays inside the name. Reducing
            // by 9999 in each step keeps h and cc small.
            h = Mod32(Add32(h, p), 9999);
            cc = Mod32(Add32(cc, c(p)), 9999);
        }
        d = Add32(d, Mod32(Add32(Add32(Add32(a, h), cc), x), 9999));
    }
    const qint32 e = Mod32(z ^ d, 9);
    const QString code = IntToStrEx(Add32(a, e)) + IntToStrEx(Add32(Add32(Add32(Add32(cc, h), x), d), e)) +
                         IntToStrEx(Sub32(Add32(Add32(Add32(d, cc), x), e), a));
    return code.left(5).rightJustified(5, u'0');
}

// Packs a number's decimal digits: a pair below 62 becomes one character, otherwise its first
// digit is written alone and pairing resumes at the next. 14651 gives "E6p": 14 is E, 65 is too
// large and leaves 6, and 51 is p. The sign is dropped, and the number cannot be recovered, as 105
// and 1005 both give "A5".
QString IntToStrEx(qint64 Value) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const QString digits = QString::number(Value < 0 ? -Value : Value);
    QString result;
    qsizetype i = 0;
    while (i < digits.size()) {
        if (digits.size() - i >= 2) {
            const int n = (digits[i].unicode() - u'0') * 10 + (digits[i + 1].unicode() - u'0');
            if (n < 62) {
                result += QLatin1Char(kDigits[n]);
                i += 2;
            } else {
                result += digits[i];
                i += 1;
            }
        } else {
            result += QLatin1Char(kDigits[digits[i].unicode() - u'0']);
            i += 1;
        }
    }
    return result;
}

QString LangFileFormat(const QString& Data, qint32 AppMode) {
    QString text = Trim(Data);
    // Everything from the first "//" on is a remark, so a text cannot contain that pair itself; an
    // entry holding only a remark comes out empty.
    const qsizetype comment = text.indexOf(QLatin1String("//"));
    if (comment >= 0) text = Trim(QStringView(text).left(comment));
    if (text.isEmpty()) return text;
    text.replace(QLatin1String("<br>"), QLatin1String("\r\n"), Qt::CaseInsensitive);
    // Has to run before the step for mode 4, which also replaces the placeholders made here. Texts
    // with one of the two longer product names are left alone.
    if (AppMode != 1 && text.contains(QLatin1String("zq88 Halvix"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("zq88 Halvix 2009"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("Halvix Lite"), Qt::CaseInsensitive))
        text.replace(QLatin1String("zq88 Halvix"), QLatin1String("{APPNAME}"), Qt::CaseInsensitive);
    if (AppMode == 4) text.replace(QLatin1String("{APPNAME}"), QLatin1String("Vexlo"), Qt::CaseInsensitive);
    text.replace(QLatin1String("&&"), QLatin1String("&"));
    // A single pass, so three spaces become two, not one.
    text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

// --- The translator ----------------------------------------------------------

TTranslator::TTranslator(qint32 AppMode)
    : FFormsTranslated(false, true, false),
      FFileReader(std::make_unique<TTranslationFileReader>(true)),
      FFileReader2(std::make_unique<TTranslationFileReader>(true)),
      FAppMode(AppMode) {}

TTranslator::~TTranslator() = default;

// False leaves the reader and file name in use as they were, though the windows count as
// untranslated again. An empty ReqTranslationVer skips the version check.
bool TTranslator::LoadFile(const QString& Filename, const QString& ReqTranslationVer) {
    FFormsTranslated.Clear();
    // Makes the next TranslateForm rewrite the whole list of bound strings instead of stopping
    // early.
    FContainerDone = false;
    WaitForFile(Filename, 500, false);
    if (Filename.isEmpty() || !SafeFileExists(Filename)) return false;
    // Loaded aside first: a refused file leaves the texts in use alone.
    auto reader = std::make_unique<TTranslationFileReader>(true);
    if (!reader->LoadFromFile(Filename)) return false;
    if (!ReqTranslationVer.isEmpty() &&
        reader->Read(QStringLiteral("Header"), QStringLiteral("LangVersion")) != Trim(ReqTranslationVer))
        return false;
    FFileReader = std::move(reader);
    FFilename = Filename;
    FBackupTransFilename.clear();
    // A fresh reader, so that no fallback text from the previous language's folder remains.
    FFileReader2 = std::make_unique<TTranslationFileReader>(true);
    // English needs no fallback to itself. The fallback file's version is not compared with
    // ReqTranslationVer.
    if (ExtractFileName(Filename).toLower() != QLatin1String("english.lng")) {
        const QString english = ExtractFilePath(Filename) + QStringLiteral("English.lng");
        if (SafeFileExists(english)) {
            FBackupTransFilename = english;
            FFileReader2->LoadFromFile(english);
        }
    }
    return true;
}

QString TTranslator::ReadLanguageFile(const QString& Section, const QString& Name) const {
    QString text = LangFileFormat(FFileReader->Read(Section, Name), FAppMode);
    // Tested after formatting, so an entry that holds only a remark falls back to English as well.
    if (Trim(text).isEmpty() && !FBackupTransFilename.isEmpty())
        text = LangFileFormat(FFileReader2->Read(Section, Name), FAppMode);
    return text;
}

QString TTranslator::ReadTranslation(const QString& Section, const QString& Name) const {
    return ReadLanguageFile(Section, Name);
}

// ItemIndex counts the non-empty parts from 0: in "|||One|||Two|||" index 1 is Two, and an index
// out of range gives an empty text. Unlike SplitMultiPartCaption, this also accepts a last part
// without a closing separator.
QString TTranslator::ReadMultiItemTranslation(const QString& Section, const QString& Name,
                                              int ItemIndex) const {
    const QStringList parts = ReadLanguageFile(Section, Name).split(kSeparator, Qt::SkipEmptyParts);
    return ItemIndex >= 0 && ItemIndex < parts.size() ? parts[ItemIndex] : QString();
}

// The last dot divides section from entry: "Main.Sub.5" reads entry "5" of section "Main.Sub". A
// name without a dot, or with its last dot at either end, brings up the message box and gives an
// empty text.
QString TTranslator::TranslateString(const QString& Name) const {
    const qsizetype dot = Name.lastIndexOf(u'.');
    if (dot > 0 && dot < Name.size() - 1) return ReadLanguageFile(Name.left(dot), Name.mid(dot + 1));
    MessageBoxW(0,
                QStringLiteral("Translator : Internal error 01 - Language file (\"") + FFilename +
                    QStringLiteral("\") is corrupted"),
                QString(), MB_OK);
    return QString();
}

// Only the pointer is kept, and TranslateForm writes through it, so the string must stay alive and
// in place as long as forms are translated.
void TTranslator::AddString(QString* Text, const QString& Name) {
    FContainer.push_back({Text, Name});
}

void TTranslator::GetItemDetails(const QObject* Item, QString& TypeCode, QString& Caption) {
    const TItemKind* kind = ItemKindOf(Item);
    TypeCode = kind ? QString(kind->TypeCode) : QString();
    Caption = kind ? kind->Read(Item) : QString();
}

QString TTranslator::GetItemCaption(const QObject* Item) {
    const TItemKind* kind = ItemKindOf(Item);
    return kind ? kind->Read(Item) : QString();
}

void TTranslator::SetItemCaption(QObject* Item, const QString& Caption) {
    if (const TItemKind* kind = ItemKindOf(Item)) kind->Write(Item, Caption);
}

// A push button named "A" gives "7_041"; an item of no known kind gives an empty code.
QString TTranslator::GetItemCode(const QObject* Item) {
    const TItemKind* kind = ItemKindOf(Item);
    return kind ? kind->TypeCode + QStringLiteral("_") + GetItemCodeHash(Item->objectName()) : QString();
}

// The same button gives "7g2Fa2" here, without an underscore.
QString TTranslator::GetItemCodeVer2(const QObject* Item) {
    const TItemKind* kind = ItemKindOf(Item);
    return kind ? kind->TypeCode + GetItemCodeVer2Hash(Item->objectName()) : QString();
}

// Searches all levels below the window. Unnamed objects are left out, since the lookup codes are
// built from names.
QList<QObject*> TTranslator::FormComponents(const QWidget* Form) {
    QList<QObject*> result;
    if (!Form) return result;
    for (QObject* child : Form->findChildren<QObject*>()) {
        const QString name = child->objectName();
        // Qt names the inner parts of its widgets "qt_...".
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) result.append(child);
    }
    return result;
}

// True means a usable text was found, even when the item already showed it. Skipping the equal
// case spares combo boxes and lists from being emptied and refilled.
bool TTranslator::Apply(QObject* Item, const QString& Text) {
    if (!Usable(Text)) return false;
    if (Text != GetItemCaption(Item)) SetItemCaption(Item, Text);
    return true;
}

// When the item's own code has no usable text, its type character is replaced by 1 to 9 in turn,
// so "7g2Fa2" is followed by "1g2Fa2", "2g2Fa2" and so on. This finds a text filed under another
// numeric type code; the first hit ends the search.
bool TTranslator::ApplyWithVariants(QObject* Item, const QString& FormName, const QString& Code) {
    if (Code.isEmpty()) return false;
    if (Apply(Item, ReadLanguageFile(FormName, Code))) return true;
    QString variant = Code;
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        variant[0] = QChar(digit);
        if (Apply(Item, ReadLanguageFile(FormName, variant))) return true;
    }
    return false;
}

// A menu's own section, such as "form1.File1", is used when it has an entry "0"; otherwise the
// section ".File1", which does not depend on the window, is used.
QString TTranslator::MenuSection(const QString& FormName, const QString& Name) const {
    const QString own = FormName + u'.' + Name;
    return ReadLanguageFile(own, QStringLiteral("0")).isEmpty() ? u'.' + Name : own;
}

void TTranslator::NumberMenuItems(QMenu* Menu, const QString& Section, int First, bool SkipTagged) {
    int number = First;
    for (QAction* child : Menu->actions()) {
        if (child->isSeparator() || (SkipTagged && ItemTag(child) == kUntranslatedTag)) continue;
        // The number advances even when an entry has no usable text, so the following items keep
        // their places. With First 1, the items Open, separator and Close read entries 1 and 2.
        const QString text = ReadLanguageFile(Section, QString::number(number++));
        if (Usable(text)) child->setText(text);
    }
}

void TTranslator::TranslateMenuItem(QObject* Item, const QString& FormName) {
    auto* action = static_cast<QAction*>(Item);
    const QString section = MenuSection(FormName, action->objectName());
    const QMenu* parent = ParentMenu(action);
    QMenu* sub = action->menu();
    // A submenu of a popup menu has its entries numbered from 0. Its own caption is not touched
    // here, because the popup's numbering already covers it.
    if (parent && IsPopupMenu(parent) && sub && !sub->actions().isEmpty()) {
        if (!ReadLanguageFile(section, QStringLiteral("0")).isEmpty())
            NumberMenuItems(sub, section, 0, false);
        return;
    }
    if (action->objectName().isEmpty()) return;
    const QString own = ReadLanguageFile(section, QStringLiteral("0"));
    if (Usable(own)) action->setText(own);
    // Elsewhere entry 0 is the action's own caption, so its submenu starts at 1 and is left alone
    // when that entry is missing.
    if (!sub || sub->actions().isEmpty() || ReadLanguageFile(section, QStringLiteral("1")).isEmpty()) return;
    NumberMenuItems(sub, section, 1, true);
}

void TTranslator::TranslatePopupMenu(QObject* Item, const QString& FormName) {
    auto* menu = static_cast<QMenu*>(Item);
    // A menu that belongs to a menu bar or another menu is handled through its action in
    // TranslateMenuItem instead.
    if (menu->actions().isEmpty() || !IsPopupMenu(menu)) return;
    const QString section = MenuSection(FormName, menu->objectName());
    if (!ReadLanguageFile(section, QStringLiteral("0")).isEmpty()) NumberMenuItems(menu, section, 0, false);
}

void TTranslator::TranslateItem(QObject* Item, const QString& FormName) {
    if (!Item) return;
    // A QMenu is a top-level popup and would pass as a window, so it is excluded here to reach the
    // menu branch below.
    if (Item->isWidgetType() && static_cast<QWidget*>(Item)->isWindow() && !qobject_cast<QMenu*>(Item)) {
        const QString caption = ReadLanguageFile(FormName, QStringLiteral("0"));
        if (Usable(caption)) static_cast<QWidget*>(Item)->setWindowTitle(caption);
        return;
    }
    const QString current = GetItemCodeVer2(Item);
    const QString old = GetItemCode(Item);
    if (!current.isEmpty()) {
        // The underscore code is applied second, so where both codes have a text, its text
        // remains.
        Apply(Item, ReadLanguageFile(FormName, current));
        Apply(Item, ReadLanguageFile(FormName, old));
    }
    if (qobject_cast<QAction*>(Item)) {
        TranslateMenuItem(Item, FormName);
        return;
    }
    if (qobject_cast<QMenu*>(Item)) {
        TranslatePopupMenu(Item, FormName);
        return;
    }
    ApplyWithVariants(Item, FormName, current);
    ApplyWithVariants(Item, FormName, old);
}

void TTranslator::TranslateOneForm(QWidget* Form, bool WithMainMenu) {
    const QList<QObject*> components = FormComponents(Form);
    // The component count is part of the key, for example "form1:42", so a window that has gained
    // or lost named components since is translated again.
    const QString key = (Form->objectName() + u':' + QString::number(components.size())).toLower();
    int index = 0;
    if (FFormsTranslated.Find(key, index)) return;
    const QString formName = Form->objectName().toLower();
    TranslateItem(Form, formName);
    for (QObject* component : components) TranslateItem(component, formName);
    if (WithMainMenu)
        for (QObject* component : components)
            if (component->objectName() == QLatin1String("MainMenu1")) TranslateItem(component, formName);
    FFormsTranslated.Add(key);
}

void TTranslator::TranslateForm(QWidget* Form) {
    if (Form) {
        TranslateOneForm(Form, true);
    } else {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isWindow() && !qobject_cast<QMenu*>(window) && !window->objectName().isEmpty())
                TranslateOneForm(window, false);
    }
    int unchanged = 0;
    for (const TTRansString& bound : FContainer) {
        // A name without a dot would bring up TranslateString's message box, so it is skipped.
        if (!bound.Text || !bound.Name.contains(u'.')) continue;
        const QString text = TranslateString(bound.Name);
        if (FContainerDone && StringCompare(text, *bound.Text)) ++unchanged;
        *bound.Text = text;
        // Once filled, a run of unchanged texts means the rest is current too.
        if (FContainerDone && unchanged > 30) break;
    }
    // From now on a pass may end early, until LoadFile resets the flag.
    FContainerDone = true;
}
