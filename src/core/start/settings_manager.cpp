/*
 * Keeps the settings as text, one ".dat" file per section, and converts numbers, switches, fonts,
 * lists, window positions and column widths to that text and back. The typed calls all end in
 * ReadText or WriteText, which get the section's store from Store; it is created and its file
 * requested on first use. Reading a name that is not there also writes the default, so a read can
 * change a store. FlushCaches, also called by the destructor, saves the stores. Reading, writing
 * and flushing belong on the main thread.
 */
#include "core/settings_manager.h"

#include <QHeaderView>
#include <QLocale>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "core/cust_types.h"
#include "foundation/assert_unit.h"
#include "foundation/hx_mime.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/localized_strings.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace {

// Serves as the default that tells a missing name from a stored one, so it must not be used as a
// real value.
const QString kNull = QStringLiteral("__null__");
const QString kData = QStringLiteral("Data");
const QString kWindows = QStringLiteral("Windows");
const QString kColumns = QStringLiteral("Columns");

// Folds only A to Z: "Data" and "DATA" become equal, while "Ä" and "ä" stay different.
QString FoldAZ(const QString& S) {
    QString r = S;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return r;
}

// The user's decimal separator: the machine's locale, "." without a machine.
QChar DecimalSeparator() {
    QString locale;
    if (GetUserDefaultLocaleName(&locale, LOCALE_NAME_MAX_LENGTH) == 0) return u'.';
    const QString point = QLocale(locale).decimalPoint();
    // A separator of more than one character cannot be used by the conversions below, so "." takes
    // its place.
    return point.size() == 1 ? point[0] : u'.';
}

QString FloatToText(double Value, QChar Separator) {
    // Fifteen significant digits, without trailing zeros: 0.1 gives "0.1" and, with a comma as
    // separator, 2.5 gives "2,5".
    QString text = QString::number(Value, 'g', 15);
    const QChar sep = Separator;
    if (sep != u'.') text.replace(u'.', sep);
    return text;
}

bool TextToFloat(QString Text, double& Value, QChar Separator) {
    const QChar sep = Separator;
    if (sep != u'.') {
        // With another separator a "." makes the text invalid: under a comma "2,5" is read as 2.5
        // and "2.5" is refused. Value is left alone on failure, which lets callers put their
        // default there first.
        if (Text.contains(u'.')) return false;
        Text.replace(sep, u'.');
    }
    bool ok = false;
    const double v = Text.toDouble(&ok);
    if (ok) Value = v;
    return ok;
}

// Value changes only on success; an empty text, or a number beyond 32 bits, leaves the caller's
// default in place.
bool TextToInt(const QString& Text, qint32& Value) {
    bool ok = false;
    const qint32 v = Text.toInt(&ok);
    if (ok) Value = v;
    return ok;
}

}  // namespace

QFont TSettingsFont::ToQFont() const {
    QFont font(Name);
    // Qt does not accept a point size of zero or less.
    font.setPointSize(std::max(1, int(Size)));
    // Style is a set of bits: 5 = 1 + 4 gives a bold, underlined font.
    font.setBold(Style & 1);
    font.setItalic(Style & 2);
    font.setUnderline(Style & 4);
    font.setStrikeOut(Style & 8);
    return font;
}

QWidget* TTreeViewColumns::Control() const {
    return FView;
}
int TTreeViewColumns::ColumnCount() const {
    return FView->header()->count();
}
int TTreeViewColumns::ColumnWidth(int Index) const {
    return FView->header()->sectionSize(Index);
}
void TTreeViewColumns::SetColumnWidth(int Index, int Width) {
    QHeaderView* header = FView->header();
    if (Index < 0 || Index >= header->count()) return;
    // In a stretching or fit-to-contents mode Qt would work out the width itself and override the
    // one set here.
    if (header->sectionResizeMode(Index) != QHeaderView::Interactive)
        header->setSectionResizeMode(Index, QHeaderView::Interactive);
    // A stretched last section takes up the remaining room whatever width it is given, so
    // stretching is switched off for it.
    if (header->stretchLastSection() && Index == header->count() - 1) header->setStretchLastSection(false);
    header->resizeSection(Index, Width);
}
int TTreeViewColumns::HeaderHeight() const {
    const QHeaderView* header = FView->header();
    // A hidden header reports 0, which makes LoadColumnWidths leave the columns alone.
    if (header->isHidden()) return 0;
    // Before the first layout the height may still be 0; the size hint stands in for it.
    return header->height() > 0 ? header->height() : header->sizeHint().height();
}

// The encoded form has no line breaks, so a list of many lines fits into one value.
QString EncodeSettingsList(const TStringList& List) {
    return QString::fromLatin1(MimeEncodeStringNoCRLF(List.Text().toUtf8()));
}

bool DecodeSettingsList(const QString& Text, TStringList& List) {
    // Encoded text comes in groups of four characters: a length of 8 can pass, 9 is refused. An
    // empty text passes and gives an empty list. On false the list is untouched.
    if (Text.size() % 4 != 0 || Text.contains(u'|') || Text.contains(u'\n')) return false;
    const QByteArray bytes = MimeDecodeString(Text.toLatin1());
    // The lines are written without a byte-order mark: a U+FEFF at their start
    // is the first item's own character and is kept.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString lines = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are taken as text in the ANSI code page instead of being
    // refused.
    if (utf8.hasError()) lines = UnicodeFromAnsi(bytes);
    List.SetText(lines);
    return true;
}

TSettingsManager::TSettingsManager(const QString& SettingsDirectory) {
    QString dir = SettingsDirectory;
    if (dir.isEmpty()) {
        ShowMessageBoxOnMainThread(QStringLiteral("Internal error SM-C 0"), MB_OK);
        dir = Env.AppDirs.AppDir;
    }
    if (!dir.endsWith(u'\\')) dir += u'\\';
    FStorageDirectory = dir;
    // Read once, so that numbers are written and read with the same separator for the life of the
    // instance.
    FDecimalSeparator = DecimalSeparator();
}

TSettingsManager::~TSettingsManager() {
    FlushCaches();
    // Cleared before FIniFiles, as its entries are bare pointers to the stores owned there.
    FSectionStores.clear();
    FIniFiles.clear();
}

bool TSettingsManager::CheckMainThread(const char* Where) const {
    const DWORD thread = GetCurrentThreadId();
    const DWORD main = MainThreadId();
    return thread == main || AssertEx(thread, main, true, QString::fromLatin1(Where));
}

// Two maps work together: FSectionStores finds a store quickly by section name, and FIniFiles owns
// it by file name. Sections that differ only in the case of A to Z, such as "Misc" and "MISC",
// thus share one store and cannot overwrite each other's file.
TFastIniFile& TSettingsManager::Store(const QString& Section) {
    TFastIniFile*& found = FSectionStores[Section];
    if (!found) {
        QString name = Section;
        if (name.contains(u'\\') || name.contains(u'/')) name = ExtractFileNameNoExt(name);
        const QString file = FStorageDirectory + name + QStringLiteral(".dat");
        TStoreFile& slot = FIniFiles[FoldAZ(file)];
        if (!slot.Store) {
            slot.File = file;
            slot.Store = std::make_unique<TFastIniFile>();
            slot.Store->LoadFromFileRequest(file);
        }
        found = slot.Store.get();
    }
    // Passed on at every access, because a store made after the manager got these notices would
    // otherwise miss them.
    if (FProgramAboutToTerminate) found->ProgramAboutToTerminate();
    if (!FProgramStarting) found->ProgramStarted();
    return *found;
}

QString TSettingsManager::ReadText(const QString& Section, const QString& SubSection, const QString& Name,
                                   const QString& Def) {
    if (!CheckMainThread("TSettingsManager.GetData")) return Def;
    TFastIniFile& store = Store(Section);
    const QString result = store.GetData(SubSection, Name, Def);
    // A result equal to Def may be stored or merely the default, so a second read with kNull
    // decides. With Def "5" and nothing stored it returns kNull and "5" is written; with "5"
    // stored nothing is written.
    if (result == Def && store.GetData(SubSection, Name, kNull) == kNull)
        WriteText(Section, SubSection, Name, Def);
    return result;
}

void TSettingsManager::WriteText(const QString& Section, const QString& SubSection, const QString& Name,
                                 const QString& Value) {
    if (!CheckMainThread("TSettingsManager.AddData")) return;
    std::lock_guard<std::recursive_mutex> guard(FGuard);
    Store(Section).AddData(SubSection, Name, Value);
}

QString TSettingsManager::GetData(const QString& Section, const QString& SubSection, const QString& Name,
                                  const QString& Def) {
    return ReadText(Section, SubSection, Name, Def);
}

qint32 TSettingsManager::GetData(const QString& Section, const QString& SubSection, const QString& Name,
                                 qint32 Def) {
    qint32 value = Def;
    // The default goes through text as well. A stored text that is no number yields Def, but is
    // not replaced in the store.
    TextToInt(ReadText(Section, SubSection, Name, QString::number(Def)), value);
    return value;
}

double TSettingsManager::GetData(const QString& Section, const QString& SubSection, const QString& Name,
                                 double Def) {
    double value = Def;
    TextToFloat(ReadText(Section, SubSection, Name, FloatToText(Def, FDecimalSeparator)), value,
                FDecimalSeparator);
    return value;
}

bool TSettingsManager::GetData(const QString& Section, const QString& SubSection, const QString& Name,
                               bool Def) {
    const QString text =
        ReadText(Section, SubSection, Name, Def ? QStringLiteral("True") : QStringLiteral("False"));
    // Any stored text other than "true" in any letter case means false, "1" included; Def counts
    // only when the name is missing.
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

TSettingsFont TSettingsManager::GetFont(const QString& Section, const QString& SubSection) {
    TSettingsFont font;
    const QString name = ReadText(Section, SubSection, QStringLiteral("Name"), font.Name);
    // Marlett is a symbol font in which ordinary text cannot be read, so the default name is kept
    // instead.
    if (name.compare(QLatin1String("Marlett"), Qt::CaseInsensitive) != 0) font.Name = name;
    // An empty default is no number, so for a missing entry the font keeps the value it was made
    // with.
    TextToInt(ReadText(Section, SubSection, QStringLiteral("CharSet"), QString()), font.CharSet);
    TextToInt(ReadText(Section, SubSection, QStringLiteral("Color"), QString()), font.Color);
    TextToInt(ReadText(Section, SubSection, QStringLiteral("Size"), QString()), font.Size);
    TextToInt(ReadText(Section, SubSection, QStringLiteral("Style"), QString()), font.Style);
    return font;
}

void TSettingsManager::AddData(const QString& Section, const QString& SubSection, const QString& Name,
                               const QString& Value) {
    WriteText(Section, SubSection, Name, Value);
}

void TSettingsManager::AddData(const QString& Section, const QString& SubSection, const QString& Name,
                               qint32 Value) {
    WriteText(Section, SubSection, Name, QString::number(Value));
}

void TSettingsManager::AddData(const QString& Section, const QString& SubSection, const QString& Name,
                               double Value) {
    WriteText(Section, SubSection, Name, FloatToText(Value, FDecimalSeparator));
}

void TSettingsManager::AddData(const QString& Section, const QString& SubSection, const QString& Name,
                               bool Value) {
    WriteText(Section, SubSection, Name, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TSettingsManager::AddData(const QString& Section, const QString& SubSection, const TStringList& Data) {
    // The list goes under the fixed name in kData, where SetStrings looks for it.
    WriteText(Section, SubSection, kData, EncodeSettingsList(Data));
}

void TSettingsManager::AddFont(const QString& Section, const QString& SubSection, const TSettingsFont& Font) {
    WriteText(Section, SubSection, QStringLiteral("Name"), Font.Name);
    WriteText(Section, SubSection, QStringLiteral("CharSet"), QString::number(Font.CharSet));
    WriteText(Section, SubSection, QStringLiteral("Color"), QString::number(Font.Color));
    WriteText(Section, SubSection, QStringLiteral("Size"), QString::number(Font.Size));
    WriteText(Section, SubSection, QStringLiteral("Style"), QString::number(Font.Style));
}

// Damaged text yields Def, but the stored text stays; an empty or missing one yields Def and
// stores it. Without Def both cases end in an empty list. Def must not be the same object as
// Destination, which is cleared before Def is copied.
void TSettingsManager::SetStrings(const QString& Section, const QString& SubSection, const TStringList* Def,
                                  TStringList& Destination) {
    const QString text = ReadText(Section, SubSection, kData, QString());
    Destination.Clear();
    if (!text.isEmpty() || !Def) {
        if (!DecodeSettingsList(text, Destination)) {
            Destination.Clear();
            if (Def) Destination.AddStrings(*Def);
        }
    }
    if (text.isEmpty() && Def) {
        Destination.Clear();
        Destination.AddStrings(*Def);
        AddData(Section, SubSection, *Def);
    }
}

void TSettingsManager::FlushCaches() {
    if (!CheckMainThread("TSettingsManager.FlushCaches")) return;
    // Stops a flush that is called again from within a running one.
    if (FFlushLock) return;
    {
        std::lock_guard<std::recursive_mutex> guard(FGuard);
        FFlushLock = true;
        FLastFlush = GetTickCount();
    }
    for (auto& [key, slot] : FIniFiles) slot.Store->SaveToFile(slot.File, true);
    FFlushLock = false;
}

void TSettingsManager::ProgramStarted() {
    // Tells the present stores once; those made later learn of it in Store.
    if (!FProgramStarting) return;
    FProgramStarting = false;
    for (auto& [key, slot] : FIniFiles) slot.Store->ProgramStarted();
}

void TSettingsManager::ProgramAboutToTerminate() {
    if (FProgramAboutToTerminate) return;
    FProgramAboutToTerminate = true;
    for (auto& [key, slot] : FIniFiles) slot.Store->ProgramAboutToTerminate();
}

void TSettingsManager::SaveFormPos(QWidget* Form) {
    if (!Form) return;
    // A form at x = -1000 or further left, or under 10 pixels in either direction, is not stored,
    // so the last usable position survives.
    if (Form->x() < -999 || Form->height() <= 9 || Form->width() <= 9) return;
    const QString name = Form->objectName();
    if (Form->isMaximized()) {
        // Only the flag is written; the size and place saved earlier remain for when the form is
        // no longer maximized.
        AddData(kWindows, name, QStringLiteral("Max"), true);
        return;
    }
    // The height of the first visible log panel directly on the form is taken off: a form of 600
    // with a panel of 120 is stored as 480.
    int logPanel = 0;
    for (QWidget* child : Form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName().startsWith(QLatin1String("LogPanel")) && child->isVisible()) {
            logPanel = child->height();
            break;
        }
    }
    AddData(kWindows, name, QStringLiteral("Height"), qint32(Form->height() - logPanel));
    AddData(kWindows, name, QStringLiteral("Width"), qint32(Form->width()));
    AddData(kWindows, name, QStringLiteral("Left"), qint32(Form->x()));
    AddData(kWindows, name, QStringLiteral("Top"), qint32(Form->y()));
    AddData(kWindows, name, QStringLiteral("Max"), false);
}

// The arguments come in as defaults and go out as the stored values; defaults that were missing
// are stored on the way. The form itself is not moved, that is left to the caller.
void TSettingsManager::LoadFormPosEx(QWidget* Form, int& FormTop, bool& Maximized, int& FormWidth,
                                     int& FormHeight, int& FormLeft) {
    if (!Form || Form->x() == -1000) return;
    const QString name = Form->objectName();
    FormHeight = GetData(kWindows, name, QStringLiteral("Height"), qint32(FormHeight));
    FormWidth = GetData(kWindows, name, QStringLiteral("Width"), qint32(FormWidth));
    FormLeft = GetData(kWindows, name, QStringLiteral("Left"), qint32(FormLeft));
    FormTop = GetData(kWindows, name, QStringLiteral("Top"), qint32(FormTop));
    Maximized = GetData(kWindows, name, QStringLiteral("Max"), Maximized);
}

void TSettingsManager::SaveColumnWidths(TColumnList& List) {
    const int count = List.ColumnCount();
    if (count < 1) return;
    const QString id = __GetListViewID(List.Control());
    for (int i = 0; i < count; ++i) AddData(kColumns, id, QString::number(i), qint32(List.ColumnWidth(i)));
}

void TSettingsManager::LoadColumnWidths(TColumnList& List, bool ForceUpdate) {
    if (List.HeaderHeight() <= 0 || ApplicationTerminating()) return;
    QWidget* control = List.Control();
    const QString id = __GetListViewID(control);
    // Without ForceUpdate, a call less than 5000 ms after the first load of the same id is
    // skipped, so that widths just changed by the user are not reset. A forced load neither tests
    // nor records the time.
    if (!ForceUpdate) {
        const auto it = FColumnsLoaded.find(id);
        if (it == FColumnsLoaded.end())
            FColumnsLoaded.emplace(id, GetTickCount());
        else if (TicksElapsed(it->second) < 5000)
            return;
    }
    const int count = List.ColumnCount();
    bool loaded = false;
    for (int i = 0; i < count; ++i) {
        qint32 width = -1;
        if (!TextToInt(ReadText(kColumns, id, QString::number(i), QString()), width)) width = -1;
        // If the first column has no width, the whole list gets the default widths below. A later
        // column without one gets an even share: with 600 pixels and 4 columns, 600 / 4 - 5 = 145.
        if (width == -1) {
            if (!loaded) break;
            List.SetColumnWidth(i, control->width() / count - 5);
        } else {
            List.SetColumnWidth(i, width);
            loaded = true;
        }
    }
    if (!loaded) {
        int w = control->width();
        // A control wider than its window is measured by the window, so the defaults fit what can
        // be seen.
        if (QWidget* form = control->window(); form && form != control && form->width() < w)
            w = form->width();
        if (count < 2) {
            List.SetColumnWidth(0, w - 30);
        } else {
            for (int i = 0; i < count; ++i) {
                // The reserve of about 30 pixels is spread over the columns, at least 1 each. With
                // w = 300 and 4 columns the share is 75 - 7 = 68, and the minimum widths turn that
                // into 150, 100, 68 and 68.
                int width = w / count - std::max(30 / count, 1);
                const int least = i == 0 ? 150 : i == 1 ? 100 : 50;
                List.SetColumnWidth(i, std::max(width, least));
            }
        }
        SmartUpdate();
    }
    SmartUpdate();
}

// Builds the name under which the widths are kept, such as "MainForm.List:2": window, list, and
// the index from the nearest tab control or tab page around it. Renaming either object therefore
// loses the saved widths. For a tab control the current tab counts, so the id depends on which one
// is selected at the call.
QString TSettingsManager::__GetListViewID(QWidget* ListView) {
    if (!ListView) return QString();
    QWidget* form = nullptr;
    for (QWidget* p = ListView->parentWidget(); p; p = p->parentWidget()) {
        if (p->isWindow()) {
            form = p;
            break;
        }
    }
    if (!form) return ListView->objectName();
    QString id = form->objectName() + u'.' + ListView->objectName();
    for (QWidget* p = ListView->parentWidget(); p && p != form; p = p->parentWidget()) {
        // Means "no tab found"; -1 would not do, as a QTabWidget without pages reports it as its
        // current index.
        int index = -2;
        if (const auto* tabs = qobject_cast<QTabWidget*>(p))
            index = tabs->currentIndex();
        else if (const auto* page = dynamic_cast<TdobImageTab*>(p))
            index = page->TabIndex();
        else if (const auto* imageTabs = dynamic_cast<TdobImageTabControl*>(p))
            index = imageTabs->TabIndex();
        if (index != -2) {
            id += u':' + QString::number(index);
            break;
        }
    }
    return id;
}
