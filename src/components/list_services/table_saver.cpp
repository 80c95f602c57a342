/*
 * Turns a table of text cells into the complete bytes of a text, CSV, Base64, Base16, e-mail, SQL,
 * HTML, XHTML, XML or Excel 97 file and writes them to disk. TAdvOutlookListTableWrapper copies
 * the wanted rows of a list when it is constructed, and TTableSaver then asks its table wrapper
 * for cells by row and column. A SaveAs method has the matching builder make the whole file in
 * memory and hands the bytes to Store, which records the error code. Text is assembled as UTF-16
 * and narrowed at the end: to the ANSI code page for plain formats, to ISO-8859-1 with character
 * references for markup. The Excel builder writes binary records instead, the sheet before the
 * globals that precede it in the stream.
 */
#include "components/table_saver.h"

#include <QLocale>

#include "components/adv_outlook_list.h"
#include "components/compound_document.h"
#include "components/result_list_iterator.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The run time's Format with one string argument: each "%s" is the value, "%%" a percent sign.
QString ApplyFormat(const QString& Format, const QString& Value) {
    QString out;
    out.reserve(Format.size() + Value.size());
    // One pass over the format alone: the inserted value is not scanned again, so a "%s" inside it
    // stays as text. "<%s> 100%%" with the value "a%s" gives "<a%s> 100%".
    for (qsizetype i = 0; i < Format.size(); ++i) {
        if (Format[i] == u'%' && i + 1 < Format.size()) {
            if (Format[i + 1] == u's') {
                out += Value;
                ++i;
                continue;
            }
            if (Format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        // A percent sign before any other character, or at the very end of the format, is copied
        // like ordinary text.
        out += Format[i];
    }
    return out;
}

// A line break (CR LF, CR or LF) inside a value would split its record: each becomes one blank.
QString OneLine(const QString& Value) {
    if (!Value.contains(u'\r') && !Value.contains(u'\n')) return Value;
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c == u'\r') {
            out += u' ';
            // The LF of a CR LF pair is skipped here so that the pair gives one blank: "a\r\nb"
            // becomes "a b". In the reverse order, LF CR, the two count as separate breaks and
            // give two blanks.
            if (i + 1 < Value.size() && Value[i + 1] == u'\n') ++i;
        } else if (c == u'\n') {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The characters of the table's cells, judged from its first rows.
qsizetype CellChars(const TDataTableWrapper* Table) {
    if (!Table) return 0;
    const int rows = Table->GetRowCount(), columns = Table->GetColumnCount();
    // Reading 64 rows at most keeps the estimate cheap for a long table. The result serves only to
    // reserve memory, so a poor guess costs a reallocation or some spare room, not correctness.
    const int sample = std::min(rows, 64);
    qsizetype chars = 0;
    for (int r = 0; r < sample; ++r)
        for (int c = 0; c < columns; ++c) chars += Table->GetValue(r, c).size();
    // Scales the sample up to the whole table and adds one per row. With 640 characters in the 64
    // sampled rows of 1000, the result is 640 * 1000 / 64 + 1000 = 11000. An empty table gives 0
    // and so avoids the division by zero.
    return sample ? chars * rows / sample + rows : 0;
}

// Room for the cells with a few separators each and a line end per row.
void ReserveForLines(QString& Out, const TDataTableWrapper* Table) {
    if (Table)
        Out.reserve(512 + CellChars(Table) +
                    qsizetype(Table->GetRowCount()) * (Table->GetColumnCount() * 4 + 32));
}

// One line of Parts after Blanks blanks, ended by CR LF.
template <typename... TParts>
void Line(QString& Out, int Blanks, const TParts&... Parts) {
    // Sixteen blanks are enough for the deepest indent asked for in this code, the five levels of
    // two blanks around an XHTML cell. A deeper layout needs a longer string here, because the
    // indent is cut from it.
    static const QString kBlanks(16, u' ');
    Out.append(QStringView(kBlanks).left(Blanks));
    (Out.append(Parts), ...);
    Out.append(kCrLf);
}

// A value between quotes, its quotes doubled.
void AppendQuoted(QString& Out, const QString& Value) {
    // Doubling lets a reader tell a quote inside the value from the closing one: a"b is written as
    // "a""b".
    Out += u'"';
    for (QChar c : Value) {
        if (c == u'"') Out += u'"';
        Out += c;
    }
    Out += u'"';
}

// A field of comma-separated values after RFC 4180: as it is, or quoted when
// it holds the separator, a quote or a line break.
void AppendField(QString& Out, const QString& Value, const QString& Separator) {
    // The test for an empty separator is needed because a string contains the empty string by
    // definition, which would put quotes around every field. With a comma as separator, a,b is
    // quoted while a b is written bare.
    const bool quote = Value.contains(u'"') || Value.contains(u'\r') || Value.contains(u'\n') ||
                       (!Separator.isEmpty() && Value.contains(Separator));
    if (quote)
        AppendQuoted(Out, Value);
    else
        Out += Value;
}

// Whether a markup document may hold the character: XML 1.0 allows tab, line
// feed, carriage return and U+0020 upwards except surrogates, U+FFFE and
// U+FFFF; HTML 4 also leaves out U+007F to U+009F.
bool MarkupAllows(char16_t c, bool Html) {
    // Surrogates are not tested here and would pass. The caller, WithReplacementCharacters, judges
    // them by their neighbours first and asks this function about other characters only.
    if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r';
    if (Html && c >= 0x7F && c <= 0x9F) return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// Text with U+FFFD for every lone surrogate and every character Allowed
// refuses; Replaced, when given, says how many there were.
template <typename TAllowed>
QString WithReplacementCharacters(const QString& Text, TAllowed Allowed, int* Replaced) {
    int replaced = 0;
    QString out;
    const qsizetype size = Text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Neighbours are read from Text and not from the partly replaced copy, so an earlier
        // replacement cannot change a later verdict. In high, high, low the first half is lone and
        // replaced, while the second and third form a pair and stay.
        const char16_t c = Text[i].unicode();
        bool ok;
        if (QChar::isHighSurrogate(c))
            ok = i + 1 < size && QChar::isLowSurrogate(Text[i + 1].unicode());
        else if (QChar::isLowSurrogate(c))
            ok = i > 0 && QChar::isHighSurrogate(Text[i - 1].unicode());
        else
            ok = Allowed(c);
        if (ok) continue;
        // Most texts hold nothing to replace and are returned as they are.
        if (replaced == 0) out = Text;
        // One UTF-16 unit replaces one unit, so the length stays the same and the index i remains
        // valid in both strings.
        out[i] = QChar(QChar::ReplacementCharacter);
        ++replaced;
    }
    if (Replaced) *Replaced = replaced;
    return replaced ? out : Text;
}

// A cell's text inside an element: a carriage return as a reference, which,
// unlike the character, outlives the parser's line-end handling.
QString MarkupCell(const QString& Encoded) {
    // This must run after the encoder: an ampersand written earlier would itself be encoded, and
    // "&#13;" would reach the reader as visible text. Line feeds are left as they are.
    if (!Encoded.contains(u'\r')) return Encoded;
    QString out = Encoded;
    return out.replace(u'\r', QLatin1String("&#13;"));
}

// The bytes of a quoted-printable body (RFC 2045) of Lines, each ended by CR
// LF; a line break inside a line is encoded like any other control byte.
QByteArray QuotedPrintable(const QList<QByteArray>& Lines) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QByteArray& line : Lines) {
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            // A blank or tab at the end of a line is encoded (a blank as "=20"), because mail
            // transport may strip trailing white space. Elsewhere in the line both stay readable.
            // The equals sign starts an escape, so it is itself written as "=3D".
            const bool literal = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
            // The width of the whole escape is known before the line length is tested, so a soft
            // break cannot fall inside "=XX". Column 75 is the limit before further bytes because
            // the "=" of a soft break takes the 76th place; the last byte may use that place
            // itself. At column 73 an escape moves to the next line, unless it is the last one.
            const int width = literal ? 1 : 3;
            // A soft line break keeps every encoded line within 76 characters.
            if (column + width > (last ? 76 : 75)) {
                out += "=\r\n";
                column = 0;
            }
            if (literal) {
                out += char(b);
            } else {
                out += '=';
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            column += width;
        }
        out += "\r\n";
    }
    return out;
}

// Whether Lines may go as they are in a 7bit body: bytes 1 to 127, no CR or
// LF inside a line, and at most 998 bytes a line.
bool SevenBitClean(const QList<QByteArray>& Lines) {
    // One unfit line decides for the whole list, since a message body has a single transfer
    // encoding. The test c <= 0 rests on char being signed, as it is with MSVC: bytes from 0x80 up
    // are then negative and are refused together with the zero byte.
    for (const QByteArray& line : Lines) {
        if (line.size() > 998) return false;
        for (char c : line)
            if (c <= 0 || c == '\r' || c == '\n') return false;
    }
    return true;
}

// Appends the low byte first whatever the byte order of the machine, as the Excel records require:
// 0x0600 goes out as 00 06.
void PutWord(QByteArray& Out, quint16 Value) {
    Out.append(char(Value & 0xFF));
    Out.append(char(Value >> 8));
}

}  // namespace

// ---- Encoders

QString XMLEncode(const QString& s, bool b) {
    // With b false the markup characters become entities; with b true they are dropped, which
    // suits names: "R&D" gives "R&amp;D" or "RD". The acute accent and the backquote are written
    // as the apostrophe's entity, so a reader gets an apostrophe back for all three. Other
    // characters pass unchanged, including those above U+00FF.
    QString out;
    out.reserve(s.size() + 16);
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const char* entity = nullptr;
        switch (u) {
            case u'&':
                entity = "&amp;";
                break;
            case u'\'':
            case u'\u00B4':
            case u'`':
                entity = "&apos;";
                break;
            case u'"':
                entity = "&quot;";
                break;
            case u'<':
                entity = "&lt;";
                break;
            case u'>':
                entity = "&gt;";
                break;
            default:
                out += c;
                continue;
        }
        // Only characters that found an entity come here; the default case has already copied its
        // character and gone on with the loop.
        if (!b) out += QLatin1String(entity);
    }
    return out;
}

// Works through the text once, so the ampersand of an entity it has written is not encoded again.
// Characters without a case here are copied as they are; those above U+00FF become numeric
// references later, in Latin1WithCharacterReferences.
QString HTMLEncode(const QString& s) {
    QString out;
    out.reserve(s.size() + 16);
    for (QChar c : s) {
        const char* entity = nullptr;
        switch (c.unicode()) {
            case u'&':
                entity = "&amp;";
                break;
            case u'\'':
                // HTML 4 does not define the entity "&apos;" that XMLEncode uses, so the
                // apostrophe goes out by its number.
                entity = "&#39;";
                break;
            case u'\u00B4':
                entity = "&acute;";
                break;
            case u'"':
                entity = "&quot;";
                break;
            case u'<':
                entity = "&lt;";
                break;
            case u'>':
                entity = "&gt;";
                break;
            case u'\u02C6':
                entity = "&circ;";
                break;
            case u'\u00A9':
                entity = "&copy;";
                break;
            case u'\u00AE':
                entity = "&reg;";
                break;
            case u'\u2019':
                entity = "&rsquo;";
                break;
            case u'\u2018':
                entity = "&lsquo;";
                break;
            case u'\u201C':
                entity = "&ldquo;";
                break;
            case u'\u201D':
                entity = "&rdquo;";
                break;
            case u'\u20AC':
                entity = "&euro;";
                break;
            case u'\u00A2':
                entity = "&cent;";
                break;
            case u'\u00A3':
                entity = "&pound;";
                break;
            case u'\u00A5':
                entity = "&yen;";
                break;
            case u'\u00A7':
                entity = "&sect;";
                break;
            default:
                out += c;
                continue;
        }
        out += QLatin1String(entity);
    }
    return out;
}

// Compares characters exactly, letter case included, and keeps the order of the rest. XmlBytes
// uses it to strip headings: without blanks, brackets and colons, "Size (KB):" becomes "SizeKB".
QString RemoveChars(const QString& s, const QList<QChar>& chars) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!chars.contains(c)) out += c;
    return out;
}

// Encodes the ANSI byte of each UTF-16 unit, not UTF-8, so a reader must decode the result with
// the same code page. The length is known beforehand, four digits for every three bytes begun, and
// the code fills exactly that many places. Empty text gives an empty string.
QString StrToBase64(const QString& text) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString out((text.size() + 2) / 3 * 4, Qt::Uninitialized);
    QChar* dst = out.data();
    const auto byte = [&](qsizetype i) {
        return quint32(static_cast<unsigned char>(AnsiByte(text[i].unicode())));
    };
    qsizetype i = 0;
    // Packs three bytes into 24 bits and takes them out six at a time from the top: "Man" gives
    // "TWFu".
    for (; i + 2 < text.size(); i += 3) {
        const quint32 v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int k = 3; k >= 0; --k) *dst++ = QLatin1Char(kDigits[(v >> (6 * k)) & 63]);
    }
    // One or two bytes are left over. The missing low bits are zero and "=" fills the group up to
    // four: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < text.size()) {
        const bool two = i + 1 < text.size();
        const quint32 v = byte(i) << 16 | (two ? byte(i + 1) << 8 : 0);
        *dst++ = QLatin1Char(kDigits[(v >> 18) & 63]);
        *dst++ = QLatin1Char(kDigits[(v >> 12) & 63]);
        *dst++ = two ? QLatin1Char(kDigits[(v >> 6) & 63]) : QLatin1Char('=');
        *dst++ = QLatin1Char('=');
    }
    return out;
}

// Two digits for the ANSI byte of each UTF-16 unit, the high half first: "Az" gives "417A".
QString StrToBase16(const QString& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString out(text.size() * 2, Qt::Uninitialized);
    QChar* dst = out.data();
    for (QChar c : text) {
        const auto b = static_cast<unsigned char>(AnsiByte(c.unicode()));
        *dst++ = QLatin1Char(kDigits[b >> 4]);
        *dst++ = QLatin1Char(kDigits[b & 15]);
    }
    return out;
}

// Characters below U+0100 are copied as single bytes, "&" and "<" among them, so values must be
// encoded before they come here. Anything higher becomes a decimal reference: the euro sign,
// U+20AC, is written as "&#8364;". The measuring pass and the writing pass must treat characters
// alike, or the buffer would not fit.
QByteArray Latin1WithCharacterReferences(const QString& Text) {
    const char16_t* begin = reinterpret_cast<const char16_t*>(Text.constData());
    const char16_t* end = begin + Text.size();
    // The exact size first, so the bytes are written once.
    qsizetype size = 0;
    for (const char16_t* p = begin; p < end; ++p) {
        if (*p < 0x100) {
            ++size;
            continue;
        }
        char32_t code = *p;
        // A surrogate pair is one character and gets one reference: U+1F600 becomes "&#128512;".
        // The increment of p consumes the second half here, as it does in the writing pass.
        if (QChar::isHighSurrogate(code) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            code = QChar::surrogateToUcs4(char16_t(code), *++p);
        // Three bytes for "&#" and ";" plus the digits. From 100000 up seven digits are allowed
        // for, though a code may have six, so the sum is an upper bound. Codes here start at 256,
        // hence at least three digits.
        size += 3 + (code >= 100000 ? 7 : code >= 10000 ? 5 : code >= 1000 ? 4 : 3);
    }
    QByteArray out(size, Qt::Uninitialized);
    char* dst = out.data();
    for (const char16_t* p = begin; p < end; ++p) {
        if (*p < 0x100) {
            *dst++ = char(*p);
            continue;
        }
        char32_t code = *p;
        if (QChar::isHighSurrogate(code) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            code = QChar::surrogateToUcs4(char16_t(code), *++p);
        char digits[8];
        int n = 0;
        // Division yields the lowest digit first, so the digits are collected and then written in
        // reverse. The largest code point, 1114111, has seven digits and fits the array.
        for (quint32 v = quint32(code); v; v /= 10) digits[n++] = char('0' + v % 10);
        *dst++ = '&';
        *dst++ = '#';
        while (n) *dst++ = digits[--n];
        *dst++ = ';';
    }
    // Cuts off the spare byte that was counted for each six-digit code.
    out.resize(dst - out.data());
    return out;
}

// Takes a finished document, whose tags consist of allowed characters and so pass untouched. It
// has to run before Latin1WithCharacterReferences, because a numeric reference to a forbidden
// character is no more allowed than the character itself.
QString MarkupCharacters(const QString& Text, bool Html, int* Replaced) {
    return WithReplacementCharacters(
        Text, [Html](char16_t c) { return MarkupAllows(c, Html); }, Replaced);
}

bool IsValidXmlName(const QString& Name) {
    if (Name.isEmpty()) return false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const QChar c = Name[i];
        // A character reference cannot stand in a name, so the name keeps to the declared encoding.
        if (c.unicode() >= 0x100) return false;
        // The first character must be a letter or an underscore; digits, hyphens, full stops and
        // the middle dot may follow. "_x1" passes, while "1st", "a/b" and a name with a colon do
        // not.
        const bool start = c.isLetter() || c == u'_';
        if (i == 0 ? !start : !(start || c.isDigit() || c == u'-' || c == u'.' || c == u'\u00B7'))
            return false;
    }
    return true;
}

// ---- TAdvOutlookListTableWrapper

TAdvOutlookListTableWrapper::TAdvOutlookListTableWrapper(TAdvOutlookList* listView, bool SaveOnlySelected)
    : FAdvOutlookList(listView), FSaveOnlySelected(SaveOnlySelected) {
    // The rows are copied once, here, so later changes to the list do not show in the values.
    // Column count and headings are still read from the list on demand, which therefore has to
    // outlive this object unless it is null.
    InitializeArray();
}

int TAdvOutlookListTableWrapper::GetColumnCount() const {
    // One less than the list's columns, because the list's column 0 is not part of the table. The
    // lower bound of 0 covers a list without columns.
    return FAdvOutlookList ? std::max(0, FAdvOutlookList->Columns().Count() - 1) : 0;
}

QString TAdvOutlookListTableWrapper::GetColumnHeader(int columnIndex) const {
    if (!FAdvOutlookList || columnIndex < 0 || columnIndex >= GetColumnCount()) return {};
    // Table column c carries the heading of list column c + 1, while its value is string c of the
    // row, as InitializeArray stored it. The two offsets differ on purpose of the layout and must
    // be kept in step.
    return FAdvOutlookList->Columns().Items(columnIndex + 1)->Caption();
}

QString TAdvOutlookListTableWrapper::GetValue(int rowIndex, int columnIndex) const {
    if (rowIndex < 0 || rowIndex >= GetRowCount()) return {};
    const QStringList& row = FValueArray[std::size_t(rowIndex)];
    if (columnIndex < 0 || columnIndex >= row.size()) return {};
    // The copied cells still hold their picture tags; they are removed at each reading. An index
    // outside the table gives an empty string, so callers need no check of their own.
    return RemoveFormatingTags(row[columnIndex]);
}

void TAdvOutlookListTableWrapper::InitializeArray() {
    FValueArray.clear();
    if (!FAdvOutlookList) return;
    const int columns = GetColumnCount();
    // The walk ends at the last row; the guard only stops a list that would loop.
    const qint64 guard = qint64(FAdvOutlookList->GetItemCountWithGroups()) + 1;
    TOutlookGroupedListControl* list = FAdvOutlookList->List();
    qint64 steps = 0;
    for (POGLItem row = FAdvOutlookList->GetNextItem(nullptr); row && steps <= guard;
         row = FAdvOutlookList->GetNextItem(row), ++steps) {
        // Group and super-group rows come up in the same walk as the data rows and are left out of
        // the table.
        if (!FAdvOutlookList->IsValidItem(row) || list->IsGroupItem(row, true) || row->bSuperGroup) continue;
        if (FSaveOnlySelected) {
            // In a list with check boxes the ticked rows (state 1) are taken and the selection
            // plays no part; without check boxes the selection decides.
            const bool taken = FAdvOutlookList->CheckBoxes() ? row->iCheckState == 1
                                                             : FAdvOutlookList->IsItemSelected(row, true);
            if (!taken) continue;
        }
        const TFastStringList* strings = row->Data.data.get();
        // A row without strings is skipped altogether, not stored as an empty one. Together with
        // the filters above, this means a table row's index is not its position in the list.
        if (!strings) continue;
        QStringList cells;
        // Each stored row gets exactly this many cells: missing strings are filled up as empty and
        // surplus ones dropped. With three columns, a row of two strings gets an empty third cell.
        cells.reserve(columns);
        for (int i = 0; i < columns; ++i)
            cells.append(i < strings->Count() ? strings->Strings(i) : QString());
        FValueArray.push_back(std::move(cells));
    }
}

// ---- TTableSaver

bool TTableSaver::Store(const QString& filePath, const QByteArray& Data) {
    // FLastError is set on success as well as on failure, so it describes the latest write and
    // does not keep the code of an earlier one.
    DWORD error = ERROR_SUCCESS;
    const bool ok = WriteWholeFileAtomic(filePath, Data, &error);
    FLastError = error;
    return ok;
}

// Letter case is ignored and the text is worked through once: what closes up after a removal is
// not searched again, so taking "ab" out of "aabb" leaves "ab".
QString TTableSaver::RemoveSubstrings(const QString& s, const QString& subString) {
    if (subString.isEmpty() || !s.contains(subString, Qt::CaseInsensitive)) return s;
    QString out = s;
    out.remove(subString, Qt::CaseInsensitive);
    return out;
}

// Tells whether a joined row holds more than blanks, commas and row tags. "a, " is accepted at its
// first character, and ", , " is refused after the loop. "<tr>, </tr>" has to go through the
// removals below, which leave nothing, so it is refused as well.
bool TTableSaver::IsValidNewRow(const QString& newRow) const {
    // Most rows hold a character that is neither a blank, a comma nor part of a row tag.
    bool tag = false;
    for (QChar c : newRow) {
        if (c == u'<')
            tag = true;
        else if (c != u' ' && c != u',' && !tag)
            return true;
    }
    if (!tag) return false;
    // Blanks and commas go first, so a row tag with blanks inside it is closed up and then removed
    // too.
    QString s = newRow;
    for (const QString& part :
         {QStringLiteral(" "), QStringLiteral(","), QStringLiteral("<tr>"), QStringLiteral("</tr>")})
        s = RemoveSubstrings(s, part);
    return !s.isEmpty();
}

QStringList TTableSaver::Headings() const {
    QStringList out;
    if (!FTableWrapper) return out;
    for (int c = 0; c < FTableWrapper->GetColumnCount(); ++c) out.append(FTableWrapper->GetColumnHeader(c));
    return out;
}

// A value is written in one of three ways: bare, with quotes only where needed; between the fixed
// texts of a simple format; or through ApplyFormat for any other format. An empty format counts as
// "%s". Lines end with CR LF, and without a table the result is empty.
QString TTableSaver::GetCsv(const QString& valueSeparator, const QString& valueFormat, bool includeHeaders,
                            TBaseEncoding valueEncoding) const {
    QString out;
    if (!FTableWrapper) return out;
    const QString format = valueFormat.isEmpty() ? QStringLiteral("%s") : valueFormat;
    // A format with one "%s" and no other percent sign is the value between two fixed texts.
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    // "'%s'" is simple, with an apostrophe as prefix and suffix. "100%% %s" holds three percent
    // signs and takes the slower way through ApplyFormat.
    const bool simple = at >= 0 && format.count(u'%') == 1;
    const QString prefix = simple ? format.left(at) : QString();
    const QString suffix = simple ? format.mid(at + 2) : QString();
    // Bare values are fields after RFC 4180; values the format puts between
    // quotes have their own quotes doubled. Encoded values hold neither
    // separators nor quotes, so they are encoded whole.
    const bool bare = format == QLatin1String("%s") && valueEncoding == beNone;
    const bool quoted = simple && prefix == QLatin1String("\"") && suffix == QLatin1String("\"");
    // Without letters in the separator, letter case plays no part in removing it.
    bool letters = false;
    for (QChar c : valueSeparator) letters = letters || c.isLetter();
    const Qt::CaseSensitivity cs = letters ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const int columns = FTableWrapper->GetColumnCount();
    const int rows = FTableWrapper->GetRowCount();
    if (includeHeaders) {
        if (bare) {
            const QStringList headings = Headings();
            for (qsizetype c = 0; c < headings.size(); ++c) {
                if (c > 0) out += valueSeparator;
                AppendField(out, headings[c], valueSeparator);
            }
        } else {
            // Here the headings are joined without the value format, and line breaks are replaced
            // in the joined line, so the heading record stays one line.
            out += OneLine(Headings().join(valueSeparator));
        }
        out += kCrLf;
    }
    // Base16 doubles the length and Base64 adds a third, so a factor of two covers both. This is
    // again a size to reserve, not a limit.
    const qsizetype cells = CellChars(FTableWrapper) * (valueEncoding == be16   ? 2
                                                        : valueEncoding == be64 ? 2
                                                                                : 1);
    out.reserve(out.size() + cells +
                qsizetype(rows) * (columns * (valueSeparator.size() + prefix.size() + suffix.size()) + 2));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) out += valueSeparator;
            QString value = FTableWrapper->GetValue(r, c);
            if (bare) {
                AppendField(out, value, valueSeparator);
                continue;
            }
            if (valueEncoding == beNone && !valueSeparator.isEmpty() && value.contains(valueSeparator, cs))
                value.remove(valueSeparator, cs);
            // By now the separator is gone from a plain value, and OneLine takes out the line
            // breaks. With a comma and the format "\"%s\"", the value a,"b" first becomes a"b" and
            // is then written as "a""b""".
            switch (valueEncoding) {
                case be64:
                    value = StrToBase64(value);
                    break;
                case be16:
                    value = StrToBase16(value);
                    break;
                case beNone:
                    value = OneLine(value);
                    break;
            }
            if (quoted && valueEncoding == beNone) {
                AppendQuoted(out, value);
            } else if (simple) {
                out += prefix;
                out += value;
                out += suffix;
            } else {
                out += ApplyFormat(format, value);
            }
        }
        out += kCrLf;
    }
    return out;
}

// Adds one more CR LF after the last record of GetCsv, so without a table the file consists of
// that line end alone. AnsiByte gives one byte per UTF-16 unit, which is why the size can be fixed
// beforehand.
QByteArray TTableSaver::CsvBytes(const QString& valueSeparator, const QString& valueFormat,
                                 bool includeHeaders, TBaseEncoding valueEncoding) const {
    const QString text = GetCsv(valueSeparator, valueFormat, includeHeaders, valueEncoding);
    // The text and the closing CR LF in one allocation.
    QByteArray out(text.size() + 2, Qt::Uninitialized);
    char* dst = out.data();
    for (QChar c : text) *dst++ = AnsiByte(c.unicode());
    dst[0] = '\r';
    dst[1] = '\n';
    return out;
}

QByteArray TTableSaver::TextBytes(const QString& product) const {
    QString out;
    ReserveForLines(out, FTableWrapper);
    out += product + kCrLf + kCrLf;
    out += QStringLiteral("Data fields are: ") + Headings().join(QStringLiteral(", ")) + kCrLf + kCrLf;
    if (FTableWrapper) {
        const int columns = FTableWrapper->GetColumnCount();
        for (int r = 0; r < FTableWrapper->GetRowCount(); ++r) {
            QString row;
            for (int c = 0; c < columns; ++c) {
                if (c > 0) row += QStringLiteral(", ");
                row += FTableWrapper->GetValue(r, c);
            }
            // Rows with nothing but blanks and commas are left out, so the file may show fewer
            // rows than the table has. Without a table, the product line and the line of headings
            // are still written.
            if (IsValidNewRow(row)) out += row + kCrLf;
        }
    }
    return AnsiFromUnicode(out);
}

QByteArray TTableSaver::EmailBytes(const QString& product, const QString& dateTime) const {
    // The body goes in the ANSI code page, as it is when it keeps to 7bit
    // lines, else quoted-printable; the headers say which.
    QList<QByteArray> body;
    body << AnsiFromUnicode(QStringLiteral("Data fields are: ") + Headings().join(QStringLiteral(", ")))
         << QByteArray();
    if (FTableWrapper) {
        const int columns = FTableWrapper->GetColumnCount();
        for (int r = 0; r < FTableWrapper->GetRowCount(); ++r) {
            QString row;
            for (int c = 0; c < columns; ++c) {
                if (c > 0) row += QStringLiteral(", ");
                row += FTableWrapper->GetValue(r, c);
            }
            // Each row is converted as one line even when a cell holds line breaks. SevenBitClean
            // then finds the break and the body goes out quoted-printable, where it appears as
            // "=0D=0A".
            body << AnsiFromUnicode(row);
        }
    }
    // The body has to be complete before the headers are written, because the
    // Content-Transfer-Encoding header depends on it.
    const bool sevenBit = SevenBitClean(body);
    QString head;
    Line(head, 0, QStringLiteral("Subject:"));
    Line(head, 0, QStringLiteral("Date: "), dateTime);
    Line(head, 0, QStringLiteral("MIME-Version: 1.0"));
    Line(head, 0, QStringLiteral("Content-Type: text/plain; charset=\"windows-%1\"").arg(GetACP()));
    Line(head, 0, QStringLiteral("Content-Transfer-Encoding: "),
         sevenBit ? QStringLiteral("7bit") : QStringLiteral("quoted-printable"));
    Line(head, 0, QStringLiteral("X-Priority: 3"));
    Line(head, 0, QStringLiteral("X-MSMail-Priority: Normal"));
    // Mail programs that know this header, such as Outlook, open the message as an unsent draft
    // instead of a received one.
    Line(head, 0, QStringLiteral("X-Unsent: 1"));
    Line(head, 0, QStringLiteral("X-Generator: "), product);
    // The empty line ends the headers; what follows it is the body.
    Line(head, 0, QString());
    QByteArray out = AnsiFromUnicode(head);
    if (sevenBit) {
        for (const QByteArray& line : body) out += line + "\r\n";
    } else {
        out += QuotedPrintable(body);
    }
    return out;
}

QByteArray TTableSaver::RawBytes() const {
    QString out;
    ReserveForLines(out, FTableWrapper);
    if (FTableWrapper) {
        const int columns = FTableWrapper->GetColumnCount();
        for (int r = 0; r < FTableWrapper->GetRowCount(); ++r)
            for (int c = 0; c < columns; ++c) {
                out += OneLine(FTableWrapper->GetValue(r, c));
                out += kCrLf;
            }
    }
    return AnsiFromUnicode(out);
}

// Writes one statement per row with every value as a string literal, numbers too: the cells
// O'Brien and 5 give INSERT INTO [table] VALUES ('O''Brien', '5');
QByteArray TTableSaver::SqlInsertBytes() const {
    QString out;
    ReserveForLines(out, FTableWrapper);
    if (FTableWrapper) {
        const int columns = FTableWrapper->GetColumnCount();
        for (int r = 0; r < FTableWrapper->GetRowCount(); ++r) {
            out += QStringLiteral("INSERT INTO [table] VALUES (");
            for (int c = 0; c < columns; ++c) {
                out += u'\'';
                // A string literal's apostrophe is written twice.
                out += FTableWrapper->GetValue(r, c).replace(u'\'', QLatin1String("''"));
                out += c + 1 < columns ? QStringLiteral("', ") : QStringLiteral("')");
            }
            // The closing bracket normally comes with the last value, so a table without columns
            // needs it here.
            if (columns == 0) out += u')';
            out += u';';
            out += kCrLf;
        }
    }
    return AnsiFromUnicode(out);
}

namespace {

// BIFF8 records hold at most this many bytes of data; a longer one goes on in CONTINUE records.
constexpr int kBiffMaxData = 8224;

void PutDWord(QByteArray& Out, quint32 Value) {
    PutWord(Out, quint16(Value & 0xFFFF));
    PutWord(Out, quint16(Value >> 16));
}

// A record is its type, the length of its data and the data, four bytes of header in all. Nothing
// is split here: the caller must keep Body within kBiffMaxData, as SharedStrings does by starting
// CONTINUE records.
void PutRecord(QByteArray& Out, quint16 Type, const QByteArray& Body) {
    PutWord(Out, Type);
    PutWord(Out, quint16(Body.size()));
    Out.append(Body);
}

// The longest text an Excel cell holds; a longer one keeps its first characters.
constexpr int kExcelMaxCellChars = 32767;

// A cell's text as the sheet holds it: every lone surrogate (which UTF-16
// readers refuse) as U+FFFD, at most kExcelMaxCellChars characters.
QString ExcelCellText(const QString& Text) {
    // The cut comes before the check for a reason: if it falls inside a surrogate pair, the high
    // half left at the end is lone and becomes U+FFFD. Control characters are accepted as they
    // are.
    return WithReplacementCharacters(
        Text.left(kExcelMaxCellChars), [](char16_t) { return true; }, nullptr);
}

// Whether every character fits the one-byte (ISO-8859-1) form of a BIFF8 string.
bool Latin1Only(const QString& Text) {
    for (QChar c : Text)
        if (c.unicode() > 0xFF) return false;
    return true;
}

// The characters Text[From, From + Count) in the one-byte or the UTF-16LE form.
void PutChars(QByteArray& Out, const QString& Text, qsizetype From, qsizetype Count, bool Wide) {
    // The narrow form keeps the low byte alone, so callers pass Wide as false only after
    // Latin1Only has accepted the text.
    for (qsizetype i = From; i < From + Count; ++i) {
        if (Wide)
            PutWord(Out, Text[i].unicode());
        else
            Out.append(char(Text[i].unicode()));
    }
}

// A BIFF8 string: its length in characters (two bytes, or one with ShortLength), the flags byte, the
// characters.
void PutUnicodeString(QByteArray& Out, const QString& Text, bool ShortLength = false) {
    // One character above U+00FF makes the whole string wide. The short form holds the length in
    // one byte and so fits up to 255 characters; "Arial" takes 05 00 and five letters, seven
    // bytes.
    const bool wide = !Latin1Only(Text);
    if (ShortLength)
        Out.append(char(Text.size()));
    else
        PutWord(Out, quint16(Text.size()));
    Out.append(char(wide ? 1 : 0));
    PutChars(Out, Text, 0, Text.size(), wide);
}

// The shared string table of the texts too long for a LABEL record, in SST
// and CONTINUE records, and its index (EXTSST): where every Bucket-th string
// starts, in the stream (the table beginning at Offset) and in its record. A
// string's length and flags never split; where its characters go on in the
// next record, that record starts with the flags again.
QByteArray SharedStrings(const QStringList& Texts, quint32 Offset) {
    // The bucket grows with the number of texts, so the index keeps to at most 128 entries of
    // eight bytes and fits one record. 1000 texts give a bucket of 8 and 125 entries; 1024 texts
    // give 9 and 114.
    const int bucket = std::max<qsizetype>(8, Texts.size() / 128 + 1);
    QByteArray out, body, index;
    PutWord(index, quint16(bucket));
    // The same number stands for the uses of strings and for the distinct strings: Excel97Bytes
    // adds a text for each long cell, and equal texts are not merged.
    PutDWord(body, quint32(Texts.size()));
    PutDWord(body, quint32(Texts.size()));
    quint16 type = 0x00FC;
    // Writes what has gathered as one record. The first goes out as the SST record and those after
    // it as CONTINUE records, since the type changes after the first call.
    const auto flush = [&] {
        PutRecord(out, type, body);
        type = 0x003C;
        body.clear();
    };
    for (qsizetype i = 0; i < Texts.size(); ++i) {
        const QString& text = Texts[i];
        const bool wide = !Latin1Only(text);
        const int charBytes = wide ? 2 : 1;
        // The three bytes of length and flags must stay together with at least one character, if
        // there is one. With 8220 bytes in the record a narrow text still starts here (8220 + 3 +
        // 1 = 8224); with 8221 it starts in a new record.
        if (body.size() + 3 + (text.isEmpty() ? 0 : charBytes) > kBiffMaxData) flush();
        if (i % bucket == 0) {
            // This has to follow the flush above, so that the position belongs to the record the
            // string really starts in. The 4 is the header of the record still being gathered,
            // which is not yet in out. The first string starts at Offset + 4 + 8, behind the two
            // counts.
            PutDWord(index, Offset + quint32(out.size() + 4 + body.size()));
            PutWord(index, quint16(4 + body.size()));
            PutWord(index, 0);
        }
        PutWord(body, quint16(text.size()));
        body.append(char(wide ? 1 : 0));
        qsizetype done = 0;
        while (done < text.size()) {
            // The division rounds down, so a wide text leaves an odd last byte unused: five free
            // bytes take two characters.
            qsizetype take = std::min((kBiffMaxData - body.size()) / charBytes, text.size() - done);
            // A surrogate pair stays in one record: readers decode each record's characters apart.
            if (take > 0 && take < text.size() - done && text[done + take - 1].isHighSurrogate()) --take;
            // Nothing fits when the record is full, or when the one free place would split a
            // surrogate pair. The new record holds just the flags byte, so the next turn makes
            // progress.
            if (take == 0) {
                flush();
                body.append(char(wide ? 1 : 0));
                continue;
            }
            PutChars(body, text, done, take, wide);
            done += take;
        }
    }
    flush();
    PutRecord(out, 0x00FF, index);
    return out;
}

}  // namespace

// The sheet is built first because that fills the list of long texts the globals need. In the
// stream the globals come first, and their final size is the sheet's offset. Rows and columns
// beyond the limits are dropped; RowsLeftOut reports the rows, and is 0 when everything fitted.
QByteArray TTableSaver::Excel97Bytes(int* RowsLeftOut) const {
    const int columns = FTableWrapper ? std::min(FTableWrapper->GetColumnCount(), ExcelMaxColumns) : 0;
    const int allRows = FTableWrapper ? FTableWrapper->GetRowCount() : 0;
    const int rows = std::min(allRows, ExcelMaxRows);
    if (RowsLeftOut) *RowsLeftOut = allRows - rows;
    constexpr quint16 kCellXf = 15;

    // The sheet: its cells column by column, a text of up to 255 characters
    // in a LABEL record, a longer one in the shared string table (LABELSST).
    QByteArray sheet, body;
    QStringList shared;
    // Begins a substream: Kind is 0x0005 for the globals and 0x0010 for the sheet. It builds its
    // record in the shared body buffer, so anything a caller has gathered there is lost.
    const auto bof = [&](QByteArray& Out, quint16 Kind) {
        body.clear();
        PutWord(body, 0x0600);
        PutWord(body, Kind);
        PutWord(body, 0x0DBB);
        PutWord(body, 0x07CC);
        PutDWord(body, 0);
        PutDWord(body, 0x0006);
        PutRecord(Out, 0x0809, body);
    };
    bof(sheet, 0x0010);
    body.clear();
    PutDWord(body, 0);
    // The used range, as first row and row count, then first column and column count. If either
    // count is zero, both are written as zero. Rows take four bytes here because a BIFF8 sheet may
    // have 65536 of them.
    PutDWord(body, quint32(columns ? rows : 0));
    PutWord(body, 0);
    PutWord(body, quint16(rows ? columns : 0));
    PutWord(body, 0);
    PutRecord(sheet, 0x0200, body);
    body.clear();
    PutWord(body, 0x06B6);
    PutWord(body, 0);
    PutWord(body, 0);
    PutDWord(body, 64);
    PutWord(body, 0);
    PutWord(body, 0);
    PutDWord(body, 0);
    PutRecord(sheet, 0x023E, body);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            const QString text = ExcelCellText(FTableWrapper->GetValue(r, c));
            body.clear();
            PutWord(body, quint16(r));
            PutWord(body, quint16(c));
            PutWord(body, kCellXf);
            if (text.size() <= ExcelMaxLabel) {
                PutUnicodeString(body, text);
                PutRecord(sheet, 0x0204, body);
            } else {
                // The cell refers to its text by index, taken before the text joins the list: the
                // first long text gets 0. SharedStrings writes the texts in this same order.
                PutDWord(body, quint32(shared.size()));
                shared << text;
                PutRecord(sheet, 0x00FD, body);
            }
        }
    PutRecord(sheet, 0x000A, {});

    // The workbook globals: code page UTF-16, one window, the fonts, the 15
    // style XFs and the one cell XF, the Normal style, the sheet's entry and
    // the shared strings.
    QByteArray globals;
    bof(globals, 0x0005);
    body.clear();
    PutWord(body, 1200);
    PutRecord(globals, 0x0042, body);
    body.clear();
    for (int v : {0x0168, 0x001E, 0x3C00, 0x2580, 0x0038, 0, 0, 1, 0x0258}) PutWord(body, quint16(v));
    PutRecord(globals, 0x003D, body);
    // Four equal font records; the XF records below refer to fonts 0, 1 and 2, which must
    // therefore exist.
    for (int f = 0; f < 4; ++f) {
        body.clear();
        for (int v : {200, 0, 0x7FFF, 400, 0}) PutWord(body, quint16(v));
        body.append(QByteArray(4, '\0'));
        PutUnicodeString(body, QStringLiteral("Arial"), true);
        PutRecord(globals, 0x0031, body);
    }
    for (int x = 0; x <= int(kCellXf); ++x) {
        body.clear();
        const bool cell = x == kCellXf;
        // Styles 1 and 2 use font 1, styles 3 and 4 use font 2, and the others, like the cell XF,
        // use font 0.
        const quint16 font = x >= 1 && x <= 4 ? (x <= 2 ? 1 : 2) : 0;
        PutWord(body, font);
        PutWord(body, 0);
        // A style XF (parent 0xFFF) or a cell XF of the Normal style.
        PutWord(body, cell ? 0x0001 : 0xFFF5);
        PutWord(body, 0x0020);
        // This fifth word occupies bytes 8 and 9 of the record. Its high byte is overwritten
        // through body[9] below, so a field added before it would shift that index.
        PutWord(body, 0);
        PutDWord(body, 0);
        PutDWord(body, 0);
        PutWord(body, 0x20C0);
        // The styles but Normal leave their attribute groups unset.
        body[9] = char(cell || x == 0 ? 0x00 : 0xF4);
        PutRecord(globals, 0x00E0, body);
    }
    body.clear();
    PutWord(body, 0x8000);
    body.append(char(0));
    body.append(char(0xFF));
    PutRecord(globals, 0x0293, body);
    body.clear();
    // Holds the place of the sheet's offset in the stream, which is unknown until the globals are
    // complete.
    PutDWord(body, 0);
    PutWord(body, 0);
    PutUnicodeString(body, QStringLiteral("Sheet1"), true);
    // Taken before the record is appended: its data starts four bytes on, behind the header, and
    // the offset is the first field.
    const qsizetype sheetOffsetAt = globals.size() + 4;
    PutRecord(globals, 0x0085, body);
    // The globals begin the stream, so their present size is the position of the string table
    // there, which its index needs. Nothing may be inserted before it afterwards.
    if (!shared.isEmpty()) globals.append(SharedStrings(shared, quint32(globals.size())));
    PutRecord(globals, 0x000A, {});
    const quint32 sheetOffset = quint32(globals.size());
    // Fills in the offset, low byte first. The four bytes are overwritten in place, so the
    // positions already worked out stay right.
    for (int i = 0; i < 4; ++i) globals[sheetOffsetAt + i] = char((sheetOffset >> (8 * i)) & 0xFF);

    globals.append(sheet);
    return CompoundDocumentOfOneStream(QStringLiteral("Workbook"), globals);
}

QByteArray TTableSaver::HtmlBytes(const QString& product, const QString& date, const QString& time,
                                  const QString& timestamp, const QString& applicationTitle,
                                  int* Replaced) const {
    return MarkupTableBytes(false, product, date, time, timestamp, applicationTitle, Replaced);
}

QByteArray TTableSaver::XhtmlBytes(const QString& product, const QString& date, const QString& time,
                                   const QString& timestamp, const QString& applicationTitle,
                                   int* Replaced) const {
    return MarkupTableBytes(true, product, date, time, timestamp, applicationTitle, Replaced);
}

// HTML 4.0 indents each level by one blank; XHTML, an XML document, by two,
// with its meta elements closed and its values encoded for XML.
QByteArray TTableSaver::MarkupTableBytes(bool Xhtml, const QString& product, const QString& date,
                                         const QString& time, const QString& timestamp,
                                         const QString& applicationTitle, int* Replaced) const {
    // Set before the test for a table, so a caller gets 0 and not an old count when there is
    // nothing to write.
    if (Replaced) *Replaced = 0;
    if (!FTableWrapper) return {};
    const int columns = FTableWrapper->GetColumnCount();
    const int rows = FTableWrapper->GetRowCount();
    const int step = Xhtml ? 2 : 1;
    const QString close = Xhtml ? QStringLiteral("\" />") : QStringLiteral("\">");
    QString out;
    out.reserve(1024 + CellChars(FTableWrapper) * 5 / 4 + qsizetype(rows) * (columns * 25 + 40));
    if (Xhtml) {
        Line(out, 0, QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"));
        Line(out, 0,
             QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"));
        Line(out, 0, QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">"));
    } else {
        Line(out, 0, QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"));
        Line(out, 0, QStringLiteral("<html>"));
    }
    Line(out, step, QStringLiteral("<head>"));
    Line(out, 2 * step,
         QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1"), close);
    // Product, dates, times and title go in as given; encoding is applied to headings and cells
    // only. Callers have to pass these texts ready for markup.
    Line(out, 2 * step, QStringLiteral("<meta name=\"generator\" content=\""), product, close);
    Line(out, 2 * step, QStringLiteral("<meta name=\"creationdate\" content=\""), date, close);
    Line(out, 2 * step, QStringLiteral("<meta name=\"creationtime\" content=\""), time, close);
    Line(out, 2 * step, QStringLiteral("<meta name=\"timestamp\" content=\""), timestamp, close);
    Line(out, 2 * step, QStringLiteral("<meta name=\"itemcount\" content=\""), QString::number(rows), close);
    Line(out, 2 * step, QStringLiteral("<meta name=\"formatversion\" content=\"1.0"), close);
    Line(out, 2 * step, QStringLiteral("<title>"), applicationTitle, QStringLiteral("</title>"));
    Line(out, step, QStringLiteral("</head>"));
    Line(out, step, QStringLiteral("<body>"));
    Line(out, 2 * step, QStringLiteral("<table>"));
    Line(out, 3 * step, QStringLiteral("<thead>"));
    Line(out, 4 * step, QStringLiteral("<tr>"));
    for (int c = 0; c < columns; ++c)
        Line(out, 5 * step, QStringLiteral("<th>"), XMLEncode(FTableWrapper->GetColumnHeader(c), false),
             QStringLiteral("</th>"));
    Line(out, 4 * step, QStringLiteral("</tr>"));
    Line(out, 3 * step, QStringLiteral("</thead>"));
    Line(out, 3 * step, QStringLiteral("<tbody>"));
    for (int r = 0; r < rows; ++r) {
        Line(out, 4 * step, QStringLiteral("<tr>"));
        for (int c = 0; c < columns; ++c) {
            const QString value = FTableWrapper->GetValue(r, c);
            Line(out, 5 * step, QStringLiteral("<td>"),
                 MarkupCell(Xhtml ? XMLEncode(value, false) : HTMLEncode(value)), QStringLiteral("</td>"));
        }
        Line(out, 4 * step, QStringLiteral("</tr>"));
    }
    Line(out, 3 * step, QStringLiteral("</tbody>"));
    Line(out, 2 * step, QStringLiteral("</table>"));
    Line(out, step, QStringLiteral("</body>"));
    Line(out, 0, QStringLiteral("</html>"));
    // The last step makes the declared iso-8859-1 true: what does not fit it becomes a reference.
    // A euro sign in a cell is already "&euro;" in HTML, while in XHTML it becomes "&#8364;" here.
    return Latin1WithCharacterReferences(MarkupCharacters(out, !Xhtml, Replaced));
}

// Layout chooses how a cell is written. For the value x in column 0 headed Size, layout 1 gives
// <size column_id="0">x</size>, layout 2 gives <data id="0">x</data>, and any other number gives
// <data0>x</data0>. Header and column list are the same for all of them.
QByteArray TTableSaver::XmlBytes(int Layout, const QString& product, const QString& date, const QString& time,
                                 const QString& timestamp, int* Replaced) const {
    if (Replaced) *Replaced = 0;
    if (!FTableWrapper) return {};
    const int columns = FTableWrapper->GetColumnCount();
    const int rows = FTableWrapper->GetRowCount();
    const QString count = QString::number(columns);
    QString out;
    // An estimate of the tag text per row, with the heading counted twice for the opening and
    // closing tags.
    qsizetype names = 0;
    for (int c = 0; c < columns; ++c) names += 2 * FTableWrapper->GetColumnHeader(c).size() + 25;
    out.reserve(1024 + CellChars(FTableWrapper) * 5 / 4 + qsizetype(rows) * (names + 60));
    Line(out, 0, QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"));
    Line(out, 0, QStringLiteral("<list>"));
    Line(out, 1, QStringLiteral("<header>"));
    Line(out, 2, QStringLiteral("<generator>"), product, QStringLiteral("</generator>"));
    Line(out, 2, QStringLiteral("<format>2.0</format>"));
    Line(out, 2, QStringLiteral("<timestamp>"), timestamp, QStringLiteral("</timestamp>"));
    Line(out, 2, QStringLiteral("<date>"), date, QStringLiteral("</date>"));
    Line(out, 2, QStringLiteral("<time>"), time, QStringLiteral("</time>"));
    Line(out, 2, QStringLiteral("<itemcount>"), QString::number(rows), QStringLiteral("</itemcount>"));
    Line(out, 1, QStringLiteral("</header>"));
    Line(out, 1, QStringLiteral("<columns>"));
    Line(out, 2, QStringLiteral("<count>"), count, QStringLiteral("</count>"));
    for (int c = 0; c < columns; ++c) {
        // The heading loses its markup characters and blanks here: "Last Write" is listed as
        // "LastWrite".
        const QString name = XMLEncode(FTableWrapper->GetColumnHeader(c), true).remove(u' ');
        Line(out, 2, QStringLiteral("<column id=\""), QString::number(c), QStringLiteral("\">"),
             name + QStringLiteral("</column>"));
    }
    Line(out, 1, QStringLiteral("</columns>"));
    Line(out, 1, QStringLiteral("<items>"));
    // Filled for layout 1 alone, once for the whole document, so the headings need not be cleaned
    // again for each row.
    std::vector<QString> elements;
    if (Layout == 1) {
        const QLocale locale;
        for (int c = 0; c < columns; ++c) {
            QString name =
                RemoveChars(XMLEncode(FTableWrapper->GetColumnHeader(c), true), {u' ', u'(', u')', u':'});
            // Lower case follows the rules of the default locale. "Size (KB)" ends up as "sizekb",
            // and "1st" in column 2 as "data2". Equal headings give equal element names, which the
            // column_id attribute still tells apart.
            name = locale.toLower(name);
            // A heading that is no element name (empty, a leading digit, "/") names its column by number.
            if (!IsValidXmlName(name)) name = QStringLiteral("data") + QString::number(c);
            elements.push_back(name);
        }
    }
    for (int r = 0; r < rows; ++r) {
        const QString id = QString::number(r);
        switch (Layout) {
            case 1:
                Line(out, 2, QStringLiteral("<item id=\""), id, QStringLiteral("\">"));
                Line(out, 3, QStringLiteral("<datacount>"), count, QStringLiteral("</datacount>"));
                for (int c = 0; c < columns; ++c) {
                    const QString& name = elements[std::size_t(c)];
                    Line(out, 4, u'<', name, QStringLiteral(" column_id=\""),
                         QString::number(c) + QStringLiteral("\">"),
                         MarkupCell(XMLEncode(FTableWrapper->GetValue(r, c), false)) + QStringLiteral("</"),
                         name, u'>');
                }
                Line(out, 2, QStringLiteral("</item>"));
                break;
            case 2:
                Line(out, 2, QStringLiteral("<item id=\""), id, QStringLiteral("\">"));
                for (int c = 0; c < columns; ++c)
                    Line(out, 3, QStringLiteral("<data id=\""), QString::number(c),
                         QStringLiteral("\">") + MarkupCell(XMLEncode(FTableWrapper->GetValue(r, c), false)),
                         QStringLiteral("</data>"));
                Line(out, 2, QStringLiteral("</item>"));
                break;
            default:
                Line(out, 2, QStringLiteral("<item"), id, u'>');
                Line(out, 3, QStringLiteral("<datacount>"), count, QStringLiteral("</datacount>"));
                for (int c = 0; c < columns; ++c) {
                    const QString name = QStringLiteral("data") + QString::number(c);
                    Line(out, 3, u'<', name, u'>',
                         MarkupCell(XMLEncode(FTableWrapper->GetValue(r, c), false)) + QStringLiteral("</"),
                         name, u'>');
                }
                Line(out, 2, QStringLiteral("</item"), id, u'>');
                break;
        }
    }
    Line(out, 1, QStringLiteral("</items>"));
    Line(out, 0, QStringLiteral("</list>"));
    // XML rules apply here, so U+007F to U+009F stay in the text, unlike in HTML.
    return Latin1WithCharacterReferences(MarkupCharacters(out, false, Replaced));
}

bool TTableSaver::SaveAsText(const QString& filePath, const QString& product) {
    return Store(filePath, TextBytes(product));
}

bool TTableSaver::SaveAsCsv(const QString& filePath, const QString& valueSeparator,
                            const QString& valueFormat, bool includeHeaders) {
    return Store(filePath, CsvBytes(valueSeparator, valueFormat, includeHeaders, beNone));
}

// No heading line and commas between quoted values: a row with Man and M is written as
// "TWFu","TQ==".
bool TTableSaver::SaveAsBase64(const QString& filePath) {
    return Store(filePath, CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be64));
}

bool TTableSaver::SaveAsBase16(const QString& filePath) {
    return Store(filePath, CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be16));
}

bool TTableSaver::SaveAsExcel97(const QString& filePath) {
    // The count of rows left out is set while the bytes are built, so it is valid even when the
    // write fails.
    return Store(filePath, Excel97Bytes(&FRowsLeftOut));
}

bool TTableSaver::SaveAsSqlInsert(const QString& filePath) {
    return Store(filePath, SqlInsertBytes());
}

bool TTableSaver::SaveAsRaw(const QString& filePath) {
    return Store(filePath, RawBytes());
}

bool TTableSaver::SaveAsEmail(const QString& filePath, const QString& product, const QString& dateTime) {
    return Store(filePath, EmailBytes(product, dateTime));
}

// Without a table the markup formats write nothing, and leave the file as it is.
bool TTableSaver::SaveAsHtml(const QString& filePath, const QString& product, const QString& date,
                             const QString& time, const QString& timestamp, const QString& applicationTitle) {
    // Without a table the result is true, and neither FReplaced nor FLastError changes; both still
    // describe the save before.
    return !FTableWrapper ||
           Store(filePath, HtmlBytes(product, date, time, timestamp, applicationTitle, &FReplaced));
}

bool TTableSaver::SaveAsXhtml(const QString& filePath, const QString& product, const QString& date,
                              const QString& time, const QString& timestamp,
                              const QString& applicationTitle) {
    return !FTableWrapper ||
           Store(filePath, XhtmlBytes(product, date, time, timestamp, applicationTitle, &FReplaced));
}

bool TTableSaver::SaveAsXml1(const QString& filePath, const QString& product, const QString& date,
                             const QString& time, const QString& timestamp, const QString&) {
    return !FTableWrapper || Store(filePath, XmlBytes(1, product, date, time, timestamp, &FReplaced));
}

bool TTableSaver::SaveAsXml2(const QString& filePath, const QString& product, const QString& date,
                             const QString& time, const QString& timestamp, const QString&) {
    return !FTableWrapper || Store(filePath, XmlBytes(2, product, date, time, timestamp, &FReplaced));
}

bool TTableSaver::SaveAsXml3(const QString& filePath, const QString& product, const QString& date,
                             const QString& time, const QString& timestamp, const QString&) {
    // XmlBytes has no case for 3: it takes the default layout, which numbers the element names, as
    // in <item0> and <data0>.
    return !FTableWrapper || Store(filePath, XmlBytes(3, product, date, time, timestamp, &FReplaced));
}
