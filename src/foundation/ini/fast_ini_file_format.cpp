/*
 * Converts INI text to and from file bytes and splits a whole text into keys, which it hands to a
 * callback. The functions keep no state between calls, but they depend on one another: the name
 * checks mirror the places where the parser ends a name, and the length written in front of a
 * value is what lets the parser take it back with line breaks inside. A change to the line form
 * has to be made in the writer, the checks and the parser together.
 */
#include "foundation/fast_ini_file_format.h"

#include <QStringDecoder>

#include "platform/codepage.h"
#include "platform/files.h"

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LeMark("\xFF\xFE", 2);
const QByteArray kUtf16BeMark("\xFE\xFF", 2);

QString FromUtf16(const QByteArray& Data, qsizetype Skip, bool BigEndian) {
    // Five bytes FF FE 41 00 42 with Skip 2 give one unit, "A".
    const qsizetype units = (Data.size() - Skip) / 2;
    QString text(units, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uchar*>(Data.constData() + Skip);
    for (qsizetype i = 0; i < units; ++i) {
        const uchar a = p[2 * i], b = p[2 * i + 1];
        text[i] = QChar(BigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a));
    }
    return text;
}

QByteArray ToUtf16Le(const QString& Text) {
    QByteArray data = kUtf16LeMark;
    data.reserve(2 + Text.size() * 2);
    for (QChar c : Text) {
        data.append(static_cast<char>(c.unicode() & 0xFF));
        data.append(static_cast<char>(c.unicode() >> 8));
    }
    return data;
}

bool HasLineBreak(QStringView Name) {
    return Name.contains(u'\r') || Name.contains(u'\n');
}

// The header name between Open and the first Close; empty when Close is missing.
QString HeaderName(QStringView Line, QStringView Open, QStringView Close) {
    // The search starts behind Open, and what follows Close is ignored: "[[a]b]] x" yields "a]b".
    const qsizetype end = Line.indexOf(Close, Open.size());
    return end < 0 ? QString() : Line.mid(Open.size(), end - Open.size()).toString();
}

// Plain decimal without sign or leading zeros, as the writer puts it.
bool ParseLength(QStringView Digits, qsizetype& Length) {
    // Ten digits cannot overflow the 64-bit sum, so the range is checked once at the end. A
    // refused prefix makes the line an older one: "05=a=b" is the key "05" with the value "a=b".
    if (Digits.isEmpty() || Digits.size() > 10 || (Digits.size() > 1 && Digits[0] == u'0')) return false;
    qint64 value = 0;
    for (QChar c : Digits) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 0x7FFFFFFF) return false;
    Length = static_cast<qsizetype>(value);
    return true;
}

}  // namespace

// The control characters U+0080..U+009F are kept in a marked encoding: only
// Windows' own conversion gives five of them an ANSI byte.
bool IsAnsiRepresentable(QStringView Text) {
    for (QChar c : Text)
        if ((AnsiByte(c.unicode()) == '?' && c != u'?') || (c >= u'\u0080' && c <= u'\u009F')) return false;
    return true;
}

QByteArray EncodeIniText(const QString& Text, TIniEncoding Encoding) {
    if (Encoding == ieDefault && IsAnsiRepresentable(Text)) return AnsiFromUnicode(Text);
    // UTF-8 cannot carry an unpaired surrogate, so such a text goes out as UTF-16 even when ieUtf8
    // was asked for.
    if (Encoding != ieUtf16 && QStringView(Text).isValidUtf16()) return kUtf8Mark + Text.toUtf8();
    return ToUtf16Le(Text);
}

QString DecodeIniText(const QByteArray& Data) {
    if (Data.startsWith(kUtf8Mark)) {
        // Only the mark goes: the text itself may begin with U+FEFF.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(Data).sliced(3));
    }
    if (Data.startsWith(kUtf16LeMark)) return FromUtf16(Data, 2, false);
    if (Data.startsWith(kUtf16BeMark)) return FromUtf16(Data, 2, true);
    return UnicodeFromAnsi(Data);
}

// "[[" name "]]" reads back up to the first "]]".
bool IsValidIniSectionName(QStringView Name) {
    // A name "a]" would be written as "[[a]]]" and read back as "a", hence the test of the last
    // character.
    return !HasLineBreak(Name) && !Name.contains(u"]]") && !Name.endsWith(u']');
}

// "[" name "]" reads back up to the first "]"; "[[" would start a section.
bool IsValidIniSubSectionName(QStringView Name) {
    return !HasLineBreak(Name) && !Name.contains(u']') && !Name.startsWith(u'[');
}

// The key line starts with the length digits, so any first character is safe.
bool IsValidIniKeyName(QStringView Name) {
    return !Name.isEmpty() && !HasLineBreak(Name) && !Name.contains(u'=');
}

void AppendIniKeyLine(QString& Out, QStringView Name, QStringView Value) {
    // Counts UTF-16 code units, the same unit in which the parser cuts the value out again.
    Out += QString::number(Value.size());
    Out += u'=';
    Out += Name;
    Out += u'=';
    Out += Value;
    Out += u"\r\n";
}

QString IniKeyLine(QStringView Name, QStringView Value) {
    QString line;
    AppendIniKeyLine(line, Name, Value);
    return line;
}

void ParseIniText(QStringView Text, const TIniKeyHandler& OnKey, const std::function<void()>& OnLine) {
    QString section = kIniDefaultSection, subSection;
    const qsizetype size = Text.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (OnLine) OnLine();
        qsizetype end = pos;
        while (end < size && Text[end] != u'\r' && Text[end] != u'\n') ++end;
        qsizetype next = end;
        if (next < size) next += (Text[next] == u'\r' && next + 1 < size && Text[next + 1] == u'\n') ? 2 : 1;
        const QStringView line = Text.mid(pos, end - pos);
        pos = next;
        // Has to come before the length test below, which would drop this two-character line.
        if (line == u"[]") {  // the header of a sub-section with an empty name
            subSection.clear();
            continue;
        }
        if (line.size() < 3) continue;
        // Tested before the single bracket, which would match these lines as well. The sub-section
        // stays in force across a section header.
        if (line.startsWith(u"[[")) {
            section = HeaderName(line, u"[[", u"]]");
            continue;
        }
        if (line.startsWith(u'[')) {
            subSection = HeaderName(line, u"[", u"]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QStringView first = line.left(eq), rest = line.mid(eq + 1);
        const qsizetype eq2 = rest.indexOf(u'=');
        qsizetype length = 0;
        if (eq2 >= 0 && ParseLength(first, length)) {
            // An offset into the whole text, since the value may run past this line. For
            // "3=k=a\nb" at the start of the text, eq and eq2 are both 1, so the value starts at 4
            // and its three units are "a\nb".
            const qsizetype valueStart = (line.data() - Text.data()) + eq + 1 + eq2 + 1;
            // A length that reaches past the end, as in a text cut short, is clamped to what is
            // there.
            const QStringView value = Text.mid(valueStart, qMin(length, size - valueStart));
            OnKey(section, subSection, rest.left(eq2).toString(), value.toString());
            // Replaces the position set from the line end, so that lines inside the value are not
            // parsed as keys or headers. The CR LF after the value is then read as an empty line
            // and skipped.
            pos = valueStart + value.size();
            continue;
        }
        OnKey(section, subSection, first.toString(), rest.toString());
    }
}

bool IniReadFile(const QString& FileName, QByteArray& Data, DWORD* Error) {
    return ReadWholeFile(FileName, Data, Error);
}

bool IniWriteFileAtomic(const QString& FileName, const QByteArray& Data, DWORD* Error) {
    return WriteWholeFileAtomic(FileName, Data, Error);
}
