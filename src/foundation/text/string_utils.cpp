/*
 * Trims, tests, counts, splits and measures text, and builds the path, registry, environment and
 * user-list helpers on those pieces. The word splitters run through two engines: SplitAt cuts at a
 * separator text, SplitWords at characters picked by a break test. Paths and registry keys go
 * through SplitFilepathToStringList instead, and the folder and word lists through
 * NormalisedDirLines. FastPosEx counts from 1 and gives 0 for no hit, whereas the Qt calls count
 * from 0 and give -1, so code that mixes them shifts by one. What is kept between calls is
 * constant: the lookup tables and the widths StringLength builds on first use.
 */
#include "foundation/string_utils.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <array>

#include "foundation/fast_string_utils.h"
#include "foundation/string_list_utils.h"
#include "platform/environment.h"

namespace {

// The no-break space U+00A0 is not blank here, unlike in QString::trimmed, so it survives the
// trimming routines.
bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

QString TrimLeft(QStringView S) {
    qsizetype b = 0;
    while (b < S.size() && IsBlank(S[b])) ++b;
    return S.mid(b).toString();
}

QString TrimRight(QStringView S) {
    qsizetype e = S.size();
    while (e > 0 && IsBlank(S[e - 1])) --e;
    return S.left(e).toString();
}

QString Trim(QStringView S) {
    // The end loop stops at b, so a text of blanks gives b == e and an empty result. For " a " b
    // becomes 1 and e becomes 2, and mid(1, 1) is "a".
    qsizetype b = 0, e = S.size();
    while (b < e && IsBlank(S[b])) ++b;
    while (e > b && IsBlank(S[e - 1])) --e;
    if (b == 0 && e == S.size()) return S.toString();
    return S.mid(b, e - b).toString();
}

// ---- character tests --------------------------------------------------------

bool IsLetter(QChar Data) {
    // Digits, punctuation and letters of scripts without case map to themselves both ways, so they
    // do not count as letters.
    return Data.toLower() != Data.toUpper();
}

bool IsText(QStringView Data) {
    for (QChar c : Data)
        if (IsLetter(c)) return true;
    return false;
}

namespace {

void AsciiCases(QStringView Data, bool& upper, bool& lower) {
    // The callers pass uninitialised flags, so both are set first. A text such as "123" leaves
    // both false and is neither upper nor lower case.
    upper = lower = false;
    for (QChar c : Data) {
        if (c >= u'A' && c <= u'Z') upper = true;
        if (c >= u'a' && c <= u'z') lower = true;
    }
}

bool IsNumberChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u',';
}

}  // namespace

bool IsUpperCase(QStringView Data) {
    bool upper, lower;
    AsciiCases(Data, upper, lower);
    return upper && !lower;
}

bool IsLowerCase(QStringView Data) {
    bool upper, lower;
    AsciiCases(Data, upper, lower);
    return lower && !upper;
}

bool IsNumber(QStringView Data) {
    int minus = 0, separators = 0;
    for (QChar c : Data) {
        if (!IsNumberChar(c)) return false;
        if (c == u'-') ++minus;
        if (c == u'.' || c == u',') ++separators;
    }
    // Only the counts matter, not the places: "1-2" passes, while "1,234.5" fails with two
    // separators.
    return minus <= 1 && separators <= 1;
}

bool IsValidEmailAddress(QStringView Text) {
    if (!Text.contains(u'@') || Text.size() < 5 || Text.size() > 199) return false;
    // Letters here are those of IsLetter, so accented ones pass as well as A-Z.
    for (QChar c : Text)
        if (!IsLetter(c) && !IsNumberChar(c) && c != u'_' && c != u'@') return false;
    return true;
}

// ---- counting and positions ---------------------------------------------------

int CharCount(QStringView SubStr, QStringView Str, bool CaseSensitive, int BreakAfter) {
    // The loop below moves on by the length of SubStr, so an empty one would give it no step
    // forward.
    if (SubStr.isEmpty()) return 0;
    int count = 0;
    int pos = FastPosEx(SubStr, Str, 1, CaseSensitive);
    while (pos > 0) {
        ++count;
        if (count >= BreakAfter) break;
        // Going on after the whole hit keeps hits apart: "aa" in "aaaa" is found at 1 and 3, which
        // counts 2.
        pos = FastPosEx(SubStr, Str, pos + int(SubStr.size()), CaseSensitive);
    }
    return count;
}

int CharCount(QStringView SubStr, QStringView Str, int BreakAfter) {
    return CharCount(SubStr, Str, false, BreakAfter);
}

int PosToNth(QStringView Substr, QStringView S, int N) {
    if (N < 1) return 0;
    int pos = 0;
    for (int k = 0; k < N; ++k) {
        // Starts one character after the last hit, not after its end, so the second "aa" in "aaaa"
        // is at 2. The first round starts at 0 + 1, the first character.
        pos = FastPosEx(Substr, S, pos + 1, false);
        if (pos == 0) return 0;
    }
    return pos;
}

int LastCharPos(QStringView SubStr, QStringView Str) {
    // Scanning from the end makes the first match the answer. SubStr is a set of characters, not a
    // text: with "\/" the path "a/b\c" matches at index 3 and gives 4. Both sides are folded, so
    // "A" also finds "a".
    for (qsizetype i = Str.size() - 1; i >= 0; --i) {
        const char16_t c = UpperAscii(Str[i].unicode());
        for (QChar s : SubStr)
            if (UpperAscii(s.unicode()) == c) return int(i + 1);
    }
    return 0;
}

// ---- cleaning -----------------------------------------------------------------

QString SuperTrim(const QString& Line, bool OnlyZero, bool RemoveAllNonASCII) {
    QString kept;
    kept.reserve(Line.size());
    for (QChar c : Line) {
        const char16_t u = c.unicode();
        bool keep;
        if (RemoveAllNonASCII)
            keep = (u >= 0x20 && u <= 0x7E) || (u >= 0x80 && u <= 0xA5 && u != 0x99);
        else if (OnlyZero)
            keep = u != 0;
        else
            keep = u != 0 && u != u'\t' && u != u'\n' && u != u'\r';
        // A dropped character leaves no space behind: "a", a tab and "b" become "ab" in the
        // default mode.
        if (keep) kept += c;
    }
    return Trim(kept);
}

namespace {

// With an even number of q (none included), the first two are removed.
QString RemoveQuotePair(const QString& Text, QChar q) {
    QString result = Trim(Text);
    // An odd count means that a mark has no partner, so the text comes back trimmed but with its
    // marks.
    if (result.count(q) % 2 != 0) return result;
    // Once the first mark is gone, the same search finds what was the second. So "C:\a b.exe" /s
    // loses the marks around the path and keeps the switch.
    for (int k = 0; k < 2; ++k) {
        const qsizetype i = result.indexOf(q);
        if (i >= 0) result.remove(i, 1);
    }
    return result;
}

}  // namespace

QString TrimFilenameQuotations(const QString& Line) {
    QString result = Trim(Line);
    if (result.size() < 2) return result;
    // The plain case: one pair that encloses the whole text. The count of 2 keeps out texts such
    // as "a" "b", which also start and end with a mark but hold two quoted parts.
    for (QChar q : {QChar(u'"'), QChar(u'\'')}) {
        if (result.startsWith(q) && result.endsWith(q) && result.count(q) == 2)
            return result.mid(1, result.size() - 2);
    }
    // Goes on while a round shortens the text. For "a b" /s "c" the first round takes the pair
    // around a b; the second finds no mark at the start, changes nothing and ends the loop, so the
    // marks around c stay.
    for (int round = 0; round < 10; ++round) {
        const qsizetype before = result.size();
        if (result.startsWith(u'"')) result = RemoveQuotePair(result, u'"');
        if (result.startsWith(u'\'')) result = RemoveQuotePair(result, u'\'');
        if (result.size() == before || result.size() < 2) break;
    }
    return result;
}

QString RemoveTrailingBackslash(const QString& Data) {
    return Data.endsWith(u'\\') ? Data.left(Data.size() - 1) : Data;
}

void InsertAsLastCharacter(QString& Text, QChar c) {
    if (!Text.isEmpty() && !Text.endsWith(c)) Text += c;
}

QString FormatMenuItem(const QString& Name) {
    QString result = Name;
    // In Qt captions & marks the shortcut letter, so "&Open" becomes "Open"; a doubled &&
    // disappears as well.
    result.remove(u'&');
    return result;
}

namespace {

// The named references of the Latin-1 letters, from U+00C0 to U+00FF
// (the multiplication and division signs between them are not letters).
constexpr std::array<const char*, 64> kLatin1LetterNames = {
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute",
    "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute",
    "Ocirc",  "Otilde", "Ouml",   nullptr,  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute",
    "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   nullptr,  "oslash", "ugrave", "uacute", "ucirc",
    "uuml",   "yacute", "thorn",  "yuml"};

// The place in the table is the distance from U+00C0: "Auml" has index 4 and becomes U+00C4.
// Entries must therefore keep their order, and the empty slots 23 and 55 hold the places of the
// two signs. Case has to count, because "&Auml;" and "&auml;" differ in nothing else.
void DecodeLetterEntities(QString& Text) {
    for (std::size_t i = 0; i < kLatin1LetterNames.size(); ++i) {
        if (!kLatin1LetterNames[i]) continue;
        const QString entity = u'&' + QLatin1String(kLatin1LetterNames[i]) + u';';
        Text.replace(entity, QString(QChar(char16_t(0xC0 + i))), Qt::CaseSensitive);
    }
}

}  // namespace

QString HTMLDecode(const QString& Line) {
    QString result = Line;
    // The test spares a text without "&" the 62 replacement passes.
    if (result.contains(u'&')) DecodeLetterEntities(result);
    result.replace(QLatin1String("#269;"), QString(QChar(char16_t(0x010D))));
    if (result.contains(u'<')) {
        for (const char* br : {"<br>", "<br/>", "<br />"})
            result.replace(QLatin1String(br), QLatin1String("\r\n"), Qt::CaseInsensitive);
    }
    result.remove(u'\\');
    return result;
}

// ---- splitting ------------------------------------------------------------------

namespace {

void AddPiece(TFastStringList& List, QStringView Piece, bool DoTrim) {
    // Emptiness is tested after trimming, so a piece of blanks is dropped with DoTrim and kept
    // without it.
    const QString piece = DoTrim ? Trim(Piece) : Piece.toString();
    if (!piece.isEmpty()) List.Add(piece);
}

std::unique_ptr<TFastStringList> SplitAt(const QString& Data, QStringView Separator, bool DoTrim) {
    auto list = std::make_unique<TFastStringList>();
    // An empty separator would be found at start again and again without moving it, and the loop
    // would not end. The whole text becomes the one piece instead.
    if (Separator.isEmpty()) {
        AddPiece(*list, Data, DoTrim);
        return list;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype hit = QStringView(Data).indexOf(Separator, start, Qt::CaseSensitive);
        if (hit < 0) break;
        // For "a,,b" split at "," the second piece is mid(2, 0), which is empty and which AddPiece
        // drops.
        AddPiece(*list, QStringView(Data).mid(start, hit - start), DoTrim);
        start = hit + Separator.size();
    }
    // The text after the last separator, or the whole text when there was no hit.
    AddPiece(*list, QStringView(Data).mid(start), DoTrim);
    return list;
}

// Digits and accented letters count as breaks too, so ListToStringList3ex makes "abc" and "def" of
// "abc12def".
bool IsNotAsciiLetter(QChar c) {
    return !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
}

// Gathers characters into a word until isBreak accepts one. The test is a template parameter, so
// both word splitters share the rules for trimming, filtering and break characters and differ only
// in where they cut.
template <typename BreakTest>
std::unique_ptr<TFastStringList> SplitWords(const QString& Data, bool DoTrim, bool AlphaNumOnly,
                                            bool IncludeBreakChars, BreakTest isBreak) {
    auto list = std::make_unique<TFastStringList>();
    auto flush = [&](QString& word) {
        const QString w = DoTrim ? Trim(word) : word;
        // With AlphaNumOnly a word needs a cased letter somewhere: "x64" stays, while "2024" or a
        // lone break character goes.
        if (!w.isEmpty() && (!AlphaNumOnly || IsText(w))) list->Add(w);
        word.clear();
    };
    QString word;
    for (QChar c : Data) {
        if (!isBreak(c)) {
            word += c;
            continue;
        }
        // The break character joins the word it ends: "a-b" gives "a-" and "b". This has to come
        // before the flush, which empties the word.
        if (IncludeBreakChars) word += c;
        flush(word);
    }
    // The last word has no break after it, so the loop has not added it yet.
    flush(word);
    return list;
}

}  // namespace

std::unique_ptr<TFastStringList> ListToStringList2(const QString& Data, bool DoTrim) {
    return SplitAt(Data, u" ", DoTrim);
}

std::unique_ptr<TFastStringList> ListToStringList4(const QString& Data, const QString& Separator,
                                                   bool DoTrim) {
    return SplitAt(Data, Separator, DoTrim);
}

std::unique_ptr<TFastStringList> ListToStringList3(const QString& Data, bool DoTrim, bool AlphaNumOnly,
                                                   bool IncludeBreakChars) {
    return SplitWords(Data, DoTrim, AlphaNumOnly, IncludeBreakChars, IsWordBreak);
}

std::unique_ptr<TFastStringList> ListToStringList3ex(const QString& Data, bool DoTrim, bool AlphaNumOnly,
                                                     bool IncludeBreakChars) {
    return SplitWords(Data, DoTrim, AlphaNumOnly, IncludeBreakChars, IsNotAsciiLetter);
}

std::unique_ptr<TFastStringList> SplitFilepathToStringList(const QString& Filename) {
    constexpr int kMaxParts = 1001;
    auto list = std::make_unique<TFastStringList>();
    QStringView rest(Filename);
    const qsizetype drive = rest.indexOf(u":\\");
    if (drive >= 0) {
        // A text that begins with ":\" has nothing before it and adds no drive entry. For
        // "C:\Temp\a.txt" drive is 1, "C" is added and rest starts at index 3 with "Temp".
        if (drive > 0) list->Add(rest.left(drive).toString());
        rest = rest.mid(drive + 2);
    }
    int parts = 0;
    for (QStringView part : rest.split(u'\\', Qt::SkipEmptyParts)) {
        // The count is compared before it goes up, so 1001 parts are added and the next one ends
        // the loop. The drive is not counted.
        if (parts++ == kMaxParts) break;
        list->Add(part.toString());
    }
    return list;
}

QString AbbreviateString(const QString& Data) {
    const auto words = ListToStringList2(Data, true);
    if (words->Count() < 2) return QString();
    QString initials;
    // front() needs a text that is not empty, which AddPiece guarantees. "Local Area Network"
    // gives "LAN".
    for (int i = 0; i < words->Count(); ++i) initials += words->Strings(i).front();
    return initials;
}

// ---- paths, environment and registry display --------------------------------------

QString UpOneDir(const QString& Dir) {
    if (Dir.size() < 2) return QString();
    // A closing backslash is left out of the search, or it would be the one found and the folder
    // itself would come back. "C:\A\B\" gives "C:\A\"; "C:\" shrinks to "C:", which has no
    // backslash, and gives "".
    const QStringView dir = QStringView(Dir).chopped(Dir.endsWith(u'\\') ? 1 : 0);
    const qsizetype slash = dir.lastIndexOf(u'\\');
    return slash < 0 ? QString() : dir.left(slash + 1).toString();
}

// Returns the innermost folder: "C:\A\B\" gives "B". Without a backslash lastIndexOf gives -1, the
// cut starts at 0 and the whole text is returned, as with "C:" for "C:\".
QString ExtractTopDir(const QString& Dir) {
    QStringView dir(Dir);
    while (dir.endsWith(u'\\')) dir.chop(1);
    return dir.mid(dir.lastIndexOf(u'\\') + 1).toString();
}

namespace {

// Gives -1 when there is neither, and the + 1 in both callers turns that into an empty path and a
// full name. The colon counts so that "C:a.txt" splits into "C:" and "a.txt"; a forward slash does
// not.
qsizetype LastPathDelimiter(const QString& Filename) {
    return std::max(Filename.lastIndexOf(u'\\'), Filename.lastIndexOf(u':'));
}

}  // namespace

QString ExtractFilePath(const QString& Filename) {
    return Filename.left(LastPathDelimiter(Filename) + 1);
}

QString ExtractFileName(const QString& Filename) {
    return Filename.mid(LastPathDelimiter(Filename) + 1);
}

QString ExtractFileNameNoExt(const QString& Filename) {
    const QString name = ExtractFileName(Filename);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return name;
    // Cuts where the extension text first occurs, with A-Z folded, so "a.txt.TXT" gives "a" while
    // "a.txt.bak" gives "a.txt". The extension comes from the name itself, so there is a hit and
    // cut is at least 1.
    const int cut = FastPosEx(QStringView(name).mid(dot), name, 1, false);
    return name.left(cut - 1);
}

QString ExtractFileExt(const QString& Filename) {
    const QString name = ExtractFileName(Filename);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString ExpandEnvironmentString(const QString& strValue) {
    constexpr DWORD kBufferSize = 1024;
    try {
        QString expanded;
        // A result that does not fit the buffer counts as a failure, not as a cut text.
        const DWORD needed = ExpandEnvironmentStringsW(strValue, &expanded, kBufferSize);
        if (needed == 0 || needed > kBufferSize) return QString();
        return Trim(expanded);
    } catch (...) {
        // To ExpandEnvironmentStringEx an empty result means that the pair keeps its text, so a
        // throw costs that one variable and not the whole path.
        return QString();
    }
}

QString ExpandEnvironmentStringEx(const QString& Filepath) {
    QString result = Filepath;
    int from = 1;
    for (int round = 0; round < 100; ++round) {
        const int first = FastPosEx(u"%", result, from, true);
        if (first == 0) break;
        const int second = FastPosEx(u"%", result, first + 1, true);
        if (second == 0) break;
        // first and second are 1-based and the cut includes both percent signs: for "%A%\x" they
        // are 1 and 3, which makes mid(0, 3).
        const QString expanded = ExpandEnvironmentString(result.mid(first - 1, second - first + 1));
        if (!expanded.isEmpty()) result.replace(first - 1, second - first + 1, expanded);
        // Moves just past the opening sign, not past the pair, so the closing sign can open the
        // next one. In "100% of %TEMP%" the first pair is "% of %"; if it stays as it is, the
        // search goes on at 5 and finds "%TEMP%". Percent signs inside an expanded value can be
        // met again, and the limit on rounds ends a value that keeps bringing new ones.
        from = first + 1;
    }
    return result;
}

namespace {

struct TAbbreviation {
    const char16_t* Long;
    const char16_t* Short;
};

constexpr TAbbreviation kRootAbbreviations[] = {
    {u"HKEY_CLASSES_ROOT", u"HKCR"}, {u"HKEY_CURRENT_USER", u"HKCU"},   {u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {u"HKEY_USERS", u"HKUS"},        {u"HKEY_CURRENT_CONFIG", u"HKCC"}, {u"HKEY_DYN_DATA", u"HKDD"},
};

constexpr TAbbreviation kKeyAbbreviations[] = {
    {u"Software", u"Soft"},         {u"Hardware", u"HWare"},
    {u"Microsoft", u"MSoft"},       {u"Windows", u"Win"},
    {u"CurrentVersion", u"CurVer"}, {u"System", u"Sys"},
    {u".Default", u".Def"},         {u"Default", u"Def"},
    {u"Environment", u"Env"},       {u"SessionInformation", u"SesInfo"},
};

// Compares whole parts, so a key that merely contains a listed word keeps its name. N comes from
// the table passed in, which lets tables of different lengths share the search.
template <std::size_t N>
QString Abbreviated(const QString& Part, const TAbbreviation (&Table)[N]) {
    for (const auto& a : Table)
        if (StringCompare(Part, a.Long)) return QString::fromUtf16(a.Short);
    return Part;
}

}  // namespace

QString AbbreviateRegPath(const QString& Path, bool RootOnly) {
    const auto parts = SplitFilepathToStringList(Path);
    QString result;
    for (int i = 0; i < parts->Count(); ++i) {
        if (i == 0)
            result += Abbreviated(parts->Strings(i), kRootAbbreviations);
        else if (!RootOnly)
            result += Abbreviated(parts->Strings(i), kKeyAbbreviations);
        else
            result += parts->Strings(i);
        // Each part gets a backslash, the last one too: "HKEY_CURRENT_USER\Software\X" becomes
        // "HKCU\Soft\X\". An empty path has no parts and gives "".
        result += u'\\';
    }
    return result;
}

// ---- lists typed by the user ----------------------------------------------------------

namespace {

// The lines without empty ones and duplicates, trimmed, a bare drive with its backslash.
QStringList NormalisedDirLines(TStringList& Lines) {
    // Both calls change the caller's list itself; the trimmed lines go into a separate result.
    StringListDeleteEmptyLines(&Lines);
    StringList_DeleteDupesNoSort(&Lines);
    QStringList result;
    result.reserve(Lines.Count());
    for (int i = 0; i < Lines.Count(); ++i) {
        QString line = Trim(Lines[i]);
        // On Windows a bare "C:" means the current folder of that drive, not its root.
        if (line.size() == 2 && line[1] == u':') line += u'\\';
        result << line;
    }
    return result;
}

void FilterMemo(QPlainTextEdit* Memo, int MaxLength) {
    if (!Memo) return;
    TStringList lines;
    lines.SetText(Memo->toPlainText());
    QStringList filtered = NormalisedDirLines(lines);
    // Lengths are measured after trimming and after a drive got its backslash. A MaxLength of 0,
    // as the folder and ignore lists pass, turns this off.
    if (MaxLength > 0) filtered.removeIf([MaxLength](const QString& s) { return s.size() > MaxLength; });
    // Replacing the whole text clears the memo's undo history and emits textChanged, so a handler
    // of that signal that calls this would be entered again.
    Memo->setPlainText(Trim(filtered.join(u'\n')));
}

}  // namespace

void DirListFilter(TStringList* Dirs) {
    if (!Dirs) return;
    const QStringList lines = NormalisedDirLines(*Dirs);
    Dirs->SetText(Trim(lines.join(QLatin1String("\r\n"))));
}

void DirListFilter(QPlainTextEdit* memCustDirs) {
    FilterMemo(memCustDirs, 0);
}

void IgnoreListFilter(QPlainTextEdit* IgnoreWords) {
    FilterMemo(IgnoreWords, 0);
}

void SearchWordsFilter(QPlainTextEdit* SearchWords, int MaxLength) {
    FilterMemo(SearchWords, MaxLength);
}

// ---- templates and small conversions -----------------------------------------------------

QString InsertData(const QString& Data, const QStringList& iData) {
    auto placeholder = [](qsizetype i) { return u'{' + QString::number(i + 1) + u'}'; };
    // All placeholders are looked for before the first one is filled, so the caller gets either
    // the error text or a text with every value put in, not a half-filled one. Surplus
    // placeholders in the template are not checked and stay.
    for (qsizetype i = 0; i < iData.size(); ++i) {
        if (FastPosEx(placeholder(i), Data, 1, false) == 0)
            return QStringLiteral("Internal Error STU-ID-1, Data=\"") + Data + u'"';
    }
    QString result = Data;
    for (qsizetype i = 0; i < iData.size(); ++i) result.replace(placeholder(i), iData[i]);
    return result;
}

QString InsertData(const QString& Data, const QString& iData) {
    return InsertData(Data, QStringList{iData});
}

QString BoolToStr(bool input) {
    return input ? QStringLiteral("True") : QStringLiteral("False");
}

QString ReadNameValuePair(const QString& Name, const QString& Data, const QString& DefaultValue) {
    auto lowered = [](const QString& s) {
        QString r = s;
        // Folds one UTF-16 unit into one, so lengths stay equal and a position found in the folded
        // text also fits Data. A full Unicode conversion could change the length and shift it.
        for (auto& c : r) c = QChar(LowerAscii(c.unicode()));
        return r;
    };
    const QString key = lowered(Name) + u'=';
    const qsizetype at = lowered(Data).indexOf(key);
    if (at < 0) return DefaultValue;
    // Cut from Data itself, so the value keeps its case; at most 2000 characters are taken. For
    // "Size=10", CR LF, "Name=Ab" the key "name=" is at 9 and the value starts at 14.
    QString value = Data.mid(at + key.size(), 2000);
    const qsizetype crlf = value.indexOf(QLatin1String("\r\n"));
    if (crlf >= 0) value.truncate(crlf);
    return value;
}

// ---- text width ---------------------------------------------------------------------------

namespace {

// Pixel widths by character code, where 0 marks a character without an entry. The euro sign has a
// field of its own because U+20AC lies beyond the 256 slots.
struct TCharWidths {
    std::array<quint8, 0x100> Latin1{};
    quint8 Euro = 0;

    TCharWidths() {
        add(u"abcdefghijklmnopqrsuvwyz",
            {6, 6, 6, 6, 6, 3, 6, 6, 2, 2, 6, 2, 8, 6, 6, 6, 6, 3, 5, 6, 6, 8, 5, 5});
        add(u"\u00E5\u00E4\u00F6", {6, 6, 6});
        add(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
            {7, 7, 7, 8, 7, 6, 8, 8, 3, 5, 7, 6, 9, 8, 8, 7, 8, 8, 7, 7, 8, 7, 11, 7, 7, 7});
        add(u"\u00C5\u00C4\u00D6", {7, 7, 8});
        add(u"1234567890", {6, 6, 6, 6, 6, 6, 6, 6, 6, 6});
        add(u".,-*[!", {3, 3, 3, 4, 3, 3});
        add(u"\"#\u00A4%&/()", {5, 7, 6, 8, 3, 5, 3, 3});
        add(u"=?\u00B4`\u00A8^~", {6, 6, 3, 3, 3, 6, 7});
        add(u";:_<>|@", {3, 3, 6, 6, 6, 2, 11});
        add(u"\u00A3$\u20AC{]}", {6, 6, 6, 4, 3, 4});
        add(u"\\\u00BD\u00A7 ", {5, 8, 6, 3});
    }

    // Pairs each character with the width at the same place, so the two lists must be equally
    // long. Apart from the euro sign, characters must be below U+0100, or the index would leave
    // the array.
    void add(std::u16string_view chars, std::initializer_list<int> widths) {
        auto w = widths.begin();
        for (char16_t c : chars) {
            quint8& slot = c == 0x20AC ? Euro : Latin1[c];
            // The first width given for a character stays. The step to the next width is taken
            // either way, which keeps the pairs aligned.
            if (slot == 0) slot = quint8(*w);
            ++w;
        }
    }

    int of(char16_t c) const {
        const quint8 w = c < 0x100 ? Latin1[c] : (c == 0x20AC ? Euro : 0);
        return w ? w : 3;
    }
};

}  // namespace

int StringLength(const QString& Text) {
    // Built once, on the first call, and only read afterwards.
    static const TCharWidths widths;
    int length = 0;
    // "Ab 1" gives 7 + 6 + 3 + 6 = 22.
    for (QChar c : Trim(Text)) length += widths.of(c.unicode());
    return length;
}

int StringLengthEx(QPainter* Canvas, const QString& Text) {
    if (!Canvas) return 0;
    try {
        // Font metrics need an active painter, so the table serves until then. The table route
        // trims the text, while horizontalAdvance also counts blanks at the ends.
        if (!Canvas->isActive()) return StringLength(Text);
        return Canvas->fontMetrics().horizontalAdvance(Text);
    } catch (...) {
        return StringLength(Text);
    }
}

int StringHeightEx(QPainter* Canvas, const QString& /*Text*/, const QFont* /*Font*/) {
    if (!Canvas) return 0;
    try {
        if (!Canvas->isActive()) return 10;
        // The height of one line in the painter's current font, whatever the text; 10 takes its
        // place when no metrics can be had.
        return Canvas->fontMetrics().height();
    } catch (...) {
        return 10;
    }
}
