/*
 * Parses an INI-like language file into named sections of "key=value" lines, answers lookups in
 * them, and can change the lines and write everything back as text. A load fills the sections
 * unsorted and sorts each at the end, so that later lookups can search instead of scan. The
 * section list holds plain pointers, while a separate vector owns the sections. Lookups for
 * reading and writing share one remembered section, hit or miss, which has to be dropped whenever
 * the sections are.
 */
#include "core/translation_file_reader.h"

#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "platform/files.h"

namespace {

const QString kCommentMark = QStringLiteral("//");

// Counts control characters such as tab as blank too, but not the no-break space U+00A0.
bool IsBlankUnit(QChar c) {
    return c.unicode() <= 0x20;
}

// The result points into the text behind S, so it is valid only as long as that text lives
// unchanged.
QStringView TrimView(QStringView S) {
    qsizetype b = 0, e = S.size();
    while (b < e && IsBlankUnit(S[b])) ++b;
    while (e > b && IsBlankUnit(S[e - 1])) --e;
    return S.mid(b, e - b);
}

QString LowerAsciiText(QStringView S) {
    QString result(S.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i) result[i] = QChar(LowerAscii(S[i].unicode()));
    return result;
}

// The '=' is tested before the names are compared: for key "Op" the line "Open=1" fails at once,
// since 'e' stands at index 2.
bool StartsWithKey(QStringView Line, QStringView Key) {
    return Line.size() > Key.size() && Line[Key.size()] == u'=' && StringCompare(Line.left(Key.size()), Key);
}

}  // namespace

QString ExtractToChar(const QString& S, QChar C) {
    const qsizetype at = S.indexOf(C);
    return at < 0 ? S : S.left(at);
}

// The text comes back untrimmed: "a // b" gives " b". Without a mark the result is empty, whereas
// RemoveComment then returns all of S.
QString ExtractComment(const QString& S) {
    const qsizetype at = S.indexOf(kCommentMark);
    return at < 0 ? QString() : S.mid(at + 2);
}

QString RemoveComment(const QString& S) {
    const qsizetype at = S.indexOf(kCommentMark);
    return at < 0 ? S : S.left(at);
}

TIniSection::TIniSection() : Strings(true, true, true) {}

TTranslationFileReader::TTranslationFileReader(bool Sorted) : FSorted(Sorted), Sections(true, Sorted, true) {}

TTranslationFileReader::~TTranslationFileReader() = default;

// The remembered section must go together with FOwned, or the next lookup of the same name would
// return a pointer to a destroyed section.
void TTranslationFileReader::Clear() {
    Sections.Clear();
    FOwned.clear();
    FLastSectionName.clear();
    FLastSectionResult = nullptr;
    FLastValid = false;
}

bool TTranslationFileReader::LoadFromFile(const QString& Filename) {
    if (Filename.isEmpty() || !SafeFileExists(Filename)) return false;
    // Far above any language file: a file this large is not one, and is not read.
    constexpr qint64 kMaxReadBytes = qint64(16) << 20;
    // Up to here a refusal leaves the loaded texts alone; after the Clear below, a failed read
    // leaves the reader empty.
    if (GetFileSize(Filename) > kMaxReadBytes) return false;
    Clear();
    QByteArray data;
    if (!ReadWholeFile(Filename, data)) return false;
    return LoadFromBytes(data);
}

bool TTranslationFileReader::LoadFromBytes(const QByteArray& Data) {
    Clear();
    const bool mark = Data.startsWith("\xEF\xBB\xBF");
    // Bytes that are not UTF-8 read as U+FFFD.
    const QString text = QString::fromUtf8(Data.constData() + (mark ? 3 : 0), Data.size() - (mark ? 3 : 0));
    // Both marks may stand anywhere in the text. When one is missing the reader stays empty,
    // because Clear has already run.
    if (!text.contains(QLatin1String("[Header]")) || !text.contains(QLatin1String("|||"))) return false;

    // Lines go in unsorted and each section is sorted once at the end.
    std::vector<TIniSection*> touched;
    TIniSection* current = nullptr;
    const QStringView all(text);
    qsizetype pos = 0;
    const qsizetype size = all.size();
    QString line;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && all[end] != u'\r' && all[end] != u'\n') ++end;
        const QStringView raw = TrimView(all.mid(pos, end - pos));
        pos = end;
        // "\r\n" is consumed as one line break, and a lone '\r' or '\n' also ends a line.
        if (pos < size && all[pos] == u'\r') ++pos;
        if (pos < size && all[pos] == u'\n') ++pos;
        if (raw.isEmpty()) continue;
        if (raw[0] == u'[') {
            const qsizetype close = raw.indexOf(u']');
            // "[Main] // x" gives the name "Main" and the comment "x". Without a closing bracket
            // the rest of the line is the name; blanks inside the brackets are kept.
            const QString name = (close < 0 ? raw.mid(1) : raw.mid(1, close - 1)).toString();
            // A heading that occurs again continues the section already there, and its comment
            // replaces the earlier one only if it has one.
            current = LookUp(name);
            if (!current) {
                FOwned.push_back(std::make_unique<TIniSection>());
                current = FOwned.back().get();
                Sections.AddObject(name, current);
            }
            const qsizetype comment = raw.indexOf(kCommentMark);
            if (comment >= 0) current->Comment = TrimView(raw.mid(comment + 2)).toString();
            // A section already switched to unsorted is not listed again, so a repeated heading
            // does not cause a second sort.
            if (current->Strings.Sorted()) {
                current->Strings.SetSorted(false);
                touched.push_back(current);
            }
            continue;
        }
        // Lines before the first heading belong to no section and are dropped.
        if (!current) continue;
        const qsizetype equals = raw.indexOf(u'=');
        // A line without '=' is kept as it stands: KeyLine never matches it, but SaveToFile writes
        // it out again.
        if (equals < 0) {
            current->Strings.Add(raw.toString());
            continue;
        }
        // Only the first '=' separates: "Open = a = b" is stored as "Open=a = b". Blanks before it
        // must go, because StartsWithKey expects '=' directly after the key.
        const QStringView key = TrimView(raw.left(equals));
        const QStringView value = TrimView(raw.mid(equals + 1));
        line.clear();
        line.reserve(key.size() + 1 + value.size());
        line.append(key).append(u'=').append(value);
        current->Strings.Add(line);
    }
    for (TIniSection* section : touched) section->Strings.SetSorted(true);
    return true;
}

TIniSection* TTranslationFileReader::LookUp(const QString& SectionName) const {
    int index = -1;
    if (FSorted) {
        // FindStored, not Find: a section "[]" has the empty name and is found by it.
        if (!Sections.FindStored(SectionName, index)) return nullptr;
    } else {
        for (int i = 0; i < Sections.Count() && index < 0; ++i)
            if (StringCompare(Sections.Strings(i), SectionName)) index = i;
        if (index < 0) return nullptr;
    }
    return static_cast<TIniSection*>(Sections.Objects(index));
}

// Unlike LookUp, this goes through the remembered section and can add a missing one.
TIniSection* TTranslationFileReader::FindSection(const QString& SectionName, bool CreateNew) {
    const QString lowered = LowerAsciiText(SectionName);
    // A remembered miss does not keep a section from being created.
    if (FLastValid && lowered == FLastSectionName && (FLastSectionResult || !CreateNew))
        return FLastSectionResult;
    TIniSection* section = LookUp(SectionName);
    if (!section && CreateNew) {
        FOwned.push_back(std::make_unique<TIniSection>());
        section = FOwned.back().get();
        Sections.AddObject(SectionName, section);
    }
    // Stored after a creation as well, so that an earlier remembered miss cannot hide the new
    // section from Read.
    FLastSectionName = lowered;
    FLastSectionResult = section;
    FLastValid = true;
    return section;
}

// Gives the index of the key's first line, or -1 when there is none or the name is empty.
int TTranslationFileReader::KeyLine(const TIniSection& Section, const QString& ValueName) {
    if (ValueName.isEmpty()) return -1;
    const TFastStringList& lines = Section.Strings;
    if (lines.Sorted()) {
        // Every line of the key begins with "key=", so they stand together,
        // and the first of them is where "key=" would be inserted.
        int index = 0;
        lines.Find(ValueName + u'=', index);
        return index < lines.Count() && StartsWithKey(lines.Strings(index), ValueName) ? index : -1;
    }
    for (int i = 0; i < lines.Count(); ++i)
        if (StartsWithKey(lines.Strings(i), ValueName)) return i;
    return -1;
}

// Value ends up empty when the section or key is missing. Although const, this updates the
// remembered section, so simultaneous calls on one reader would interfere.
void TTranslationFileReader::Read(const QString& Section, const QString& ValueName, QString& Value,
                                  bool Comment) const {
    Value.clear();
    const QString lowered = LowerAsciiText(Section);
    TIniSection* section;
    if (FLastValid && lowered == FLastSectionName) {
        section = FLastSectionResult;
    } else {
        section = LookUp(Section);
        FLastSectionName = lowered;
        FLastSectionResult = section;
        FLastValid = true;
    }
    if (!section) return;
    const int index = KeyLine(*section, ValueName);
    if (index < 0) return;
    const QStringView value = QStringView(section->Strings.Strings(index)).mid(ValueName.size() + 1);
    // The first "//" ends the value: from "Open=File // menu" the text is "File" and the comment
    // "menu".
    const qsizetype comment = value.indexOf(kCommentMark);
    if (Comment)
        Value = comment < 0 ? QString() : TrimView(value.mid(comment + 2)).toString();
    else
        Value = TrimView(comment < 0 ? value : value.left(comment)).toString();
}

QString TTranslationFileReader::Read(const QString& Section, const QString& ValueName, bool Comment) const {
    QString value;
    Read(Section, ValueName, value, Comment);
    return value;
}

void TTranslationFileReader::Write(const QString& Section, const QString& ValueName, const QString& Comment,
                                   const QString& Value) {
    TIniSection* section = FindSection(Section, true);
    const int index = KeyLine(*section, ValueName);
    // An empty value deletes the key's line. The section stays, even if just created, but
    // SaveToFile leaves out sections without lines.
    if (Value.isEmpty()) {
        if (index >= 0) section->Strings.Delete(index);
        return;
    }
    QString remark = Trim(Comment);
    // With no new comment the old one is carried over: writing "Datei" over "Open=File // menu"
    // gives "Open=Datei //menu".
    if (remark.isEmpty() && index >= 0)
        remark = Trim(ExtractComment(section->Strings.Strings(index).mid(ValueName.size() + 1)));
    QString line = ValueName + u'=' + Value;
    if (!remark.isEmpty()) line += QStringLiteral(" //") + remark;
    if (index >= 0)
        section->Strings.Put(index, line);
    else
        section->Strings.Add(line);
}

// Lines come out in the order of the lists, which after a load is sorted and not that of the file
// read.
bool TTranslationFileReader::SaveToFile(const QString& Filename) const {
    QString text;
    bool first = true;
    for (int i = 0; i < Sections.Count(); ++i) {
        const TIniSection* section = Section(i);
        if (section->Strings.IsEmpty()) continue;
        if (!first) text += QStringLiteral("\r\n");
        first = false;
        text += u'[' + Sections.Strings(i) + u']';
        if (!section->Comment.isEmpty()) text += QStringLiteral(" //") + section->Comment;
        text += QStringLiteral("\r\n");
        text += section->Strings.Text();
    }
    return WriteWholeFileAtomic(Filename, text.toUtf8());
}
