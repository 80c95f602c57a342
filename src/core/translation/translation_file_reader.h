#pragma once
// The reader of the program's language files (".lng"): UTF-8 text, with or
// without a byte-order mark, lines ending in CR LF, CR or LF.
//
//   [Section] // comment      opens (or continues) a section
//   key = value // remark     a key line, stored as "key=value // remark"
//
// Lines are trimmed, empty ones skipped, lines before the first section
// ignored ("[]" opens the section with the empty name). A line without "=" is
// kept but never matches a key. Section names
// and keys match ignoring A-Z case; a section keeps its lines sorted, and of
// two lines of one key the one that sorts first wins. A file is accepted only
// when its text holds "[Header]" and "|||".
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "foundation/fast_string_list.h"

// The text before the first C, or all of S.
QString ExtractToChar(const QString& S, QChar C);
// The text after the first "//", or empty.
QString ExtractComment(const QString& S);
// The text before the first "//", or all of S.
QString RemoveComment(const QString& S);

class TIniSection {
public:
    TIniSection();
    QString Comment;
    TFastStringList Strings;  // sorted, ignoring A-Z case, duplicates kept
};

class TTranslationFileReader {
public:
    explicit TTranslationFileReader(bool Sorted = true);
    ~TTranslationFileReader();
    TTranslationFileReader(const TTranslationFileReader&) = delete;
    TTranslationFileReader& operator=(const TTranslationFileReader&) = delete;

    void Clear();
    // False, and the reader as it was, for a missing file; otherwise the
    // reader is emptied first and false comes for a file that is not accepted.
    bool LoadFromFile(const QString& Filename);
    // The same for a file's bytes already read.
    bool LoadFromBytes(const QByteArray& Data);
    // Null when the section is missing and CreateNew is false.
    TIniSection* FindSection(const QString& SectionName, bool CreateNew);
    // The value of the key (before its "//", trimmed), or with Comment its
    // remark; empty when the section or key is missing.
    void Read(const QString& Section, const QString& ValueName, QString& Value, bool Comment) const;
    QString Read(const QString& Section, const QString& ValueName, bool Comment = false) const;
    // Sets or replaces the key's line (an existing remark stays when Comment
    // is empty); an empty Value deletes it.
    void Write(const QString& Section, const QString& ValueName, const QString& Comment,
               const QString& Value);
    // Every section with lines, in the order of Sections, as UTF-8.
    bool SaveToFile(const QString& Filename) const;

    int SectionCount() const { return Sections.Count(); }
    TIniSection* Section(int Index) const { return static_cast<TIniSection*>(Sections.Objects(Index)); }
    const QString& SectionName(int Index) const { return Sections.Strings(Index); }

private:
    TIniSection* LookUp(const QString& SectionName) const;
    // The index of the winning line of the key, or -1.
    static int KeyLine(const TIniSection& Section, const QString& ValueName);

    bool FSorted;
    mutable QString FLastSectionName;
    mutable TIniSection* FLastSectionResult = nullptr;
    mutable bool FLastValid = false;
    TFastStringList Sections;  // name -> its section
    std::vector<std::unique_ptr<TIniSection>> FOwned;
};
