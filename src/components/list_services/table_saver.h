#pragma once
// A table of texts (column headings and rows) written to a file in one of
// fourteen formats: plain text, separated values, an Excel 97 workbook
// (BIFF8 in a compound document), HTML, XHTML, three XML layouts, an e-mail
// message, Base64 and Base16 values, SQL INSERT statements and raw values.
// Each file is built whole in memory and written at once through
// WriteWholeFileAtomic, so a failed write leaves an existing file as it was.
//
// Text goes out in the ANSI code page, every line ending with CR LF; the
// Excel sheet holds its cells in Unicode (a lone surrogate as U+FFFD). The
// markup formats declare iso-8859-1 and keep to it: a character outside it is
// written as a character reference (&#N;), and one the markup cannot hold at
// all (a control character, a lone surrogate, U+FFFE, U+FFFF) as U+FFFD.
// Comma-separated values are fields after RFC 4180; the tab-separated text
// quotes every value and doubles its quotes. The e-mail message declares the
// code page and, unless its body keeps to 7bit lines, goes quoted-printable.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/win_types.h"

class TAdvOutlookList;

// An abstract table; indices count from 0.
class TDataTableWrapper {
public:
    virtual ~TDataTableWrapper() = default;
    virtual QString GetColumnHeader(int columnIndex) const = 0;
    virtual QString GetValue(int rowIndex, int columnIndex) const = 0;
    virtual int GetColumnCount() const = 0;
    virtual int GetRowCount() const = 0;
};

// A results list as a table: one column per data column (list columns 1 to
// n; the group column is never exported) and one row per item row in list
// order (while the list filters, only rows that pass). The cells are read
// once, by the constructor.
class TAdvOutlookListTableWrapper : public TDataTableWrapper {
public:
    // SaveOnlySelected takes only ticked rows (selected ones in a list without tick boxes).
    TAdvOutlookListTableWrapper(TAdvOutlookList* listView, bool SaveOnlySelected);

    QString GetColumnHeader(int columnIndex) const override;
    // The cell text without its picture tag.
    QString GetValue(int rowIndex, int columnIndex) const override;
    int GetColumnCount() const override;
    int GetRowCount() const override { return int(FValueArray.size()); }

private:
    TAdvOutlookList* FAdvOutlookList;
    std::vector<QStringList> FValueArray;
    bool FSaveOnlySelected;

    void InitializeArray();
};

enum TBaseEncoding { beNone = 0, be64 = 1, be16 = 2 };

// Each SaveAs* writes the whole file, replacing an existing one; false when
// it could not, with the Win32 error code in LastError().
class TTableSaver {
public:
    // The rows and columns of the worksheet the Excel file holds (BIFF8).
    static constexpr int ExcelMaxRows = 65536;
    static constexpr int ExcelMaxColumns = 256;
    // The longest text, in characters, a LABEL record holds; a longer one goes
    // into the shared string table.
    static constexpr int ExcelMaxLabel = 255;

    explicit TTableSaver(const TDataTableWrapper* dataTableWrapper) : FTableWrapper(dataTableWrapper) {}

    bool SaveAsText(const QString& filePath, const QString& product);
    bool SaveAsCsv(const QString& filePath, const QString& valueSeparator, const QString& valueFormat,
                   bool includeHeaders);
    // Rows beyond ExcelMaxRows are left out (RowsLeftOut counts them), and columns beyond ExcelMaxColumns.
    bool SaveAsExcel97(const QString& filePath);
    bool SaveAsSqlInsert(const QString& filePath);
    bool SaveAsHtml(const QString& filePath, const QString& product, const QString& date, const QString& time,
                    const QString& timestamp, const QString& applicationTitle);
    bool SaveAsXhtml(const QString& filePath, const QString& product, const QString& date,
                     const QString& time, const QString& timestamp, const QString& applicationTitle);
    bool SaveAsXml1(const QString& filePath, const QString& product, const QString& date, const QString& time,
                    const QString& timestamp, const QString& applicationTitle);
    bool SaveAsXml2(const QString& filePath, const QString& product, const QString& date, const QString& time,
                    const QString& timestamp, const QString& applicationTitle);
    bool SaveAsXml3(const QString& filePath, const QString& product, const QString& date, const QString& time,
                    const QString& timestamp, const QString& applicationTitle);
    bool SaveAsEmail(const QString& filePath, const QString& product, const QString& dateTime);
    bool SaveAsBase64(const QString& filePath);
    bool SaveAsBase16(const QString& filePath);
    bool SaveAsRaw(const QString& filePath);

    DWORD LastError() const { return FLastError; }
    // Rows the last Excel file could not hold.
    int RowsLeftOut() const { return FRowsLeftOut; }
    // Characters the last HTML, XHTML or XML file could not hold, written as U+FFFD.
    int CharactersReplaced() const { return FReplaced; }

    // The separated values: headings (with includeHeaders) and rows, each
    // line followed by CR LF.
    QString GetCsv(const QString& valueSeparator, const QString& valueFormat, bool includeHeaders,
                   TBaseEncoding valueEncoding) const;

    // The file contents each format writes (what the SaveAs* calls store).
    QByteArray TextBytes(const QString& product) const;
    QByteArray CsvBytes(const QString& valueSeparator, const QString& valueFormat, bool includeHeaders,
                        TBaseEncoding valueEncoding = beNone) const;
    QByteArray Excel97Bytes(int* RowsLeftOut = nullptr) const;
    QByteArray SqlInsertBytes() const;
    // Replaced, when given, counts the characters written as U+FFFD.
    QByteArray HtmlBytes(const QString& product, const QString& date, const QString& time,
                         const QString& timestamp, const QString& applicationTitle,
                         int* Replaced = nullptr) const;
    QByteArray XhtmlBytes(const QString& product, const QString& date, const QString& time,
                          const QString& timestamp, const QString& applicationTitle,
                          int* Replaced = nullptr) const;
    // Layout 1, 2 or 3.
    QByteArray XmlBytes(int Layout, const QString& product, const QString& date, const QString& time,
                        const QString& timestamp, int* Replaced = nullptr) const;
    QByteArray EmailBytes(const QString& product, const QString& dateTime) const;
    QByteArray RawBytes() const;

private:
    const TDataTableWrapper* FTableWrapper;
    DWORD FLastError = 0;
    int FRowsLeftOut = 0;
    int FReplaced = 0;

    bool Store(const QString& filePath, const QByteArray& Data);
    QByteArray MarkupTableBytes(bool Xhtml, const QString& product, const QString& date, const QString& time,
                                const QString& timestamp, const QString& applicationTitle,
                                int* Replaced) const;
    bool IsValidNewRow(const QString& newRow) const;
    static QString RemoveSubstrings(const QString& s, const QString& subString);
    QStringList Headings() const;
};

// "&" "'" U+00B4 "`" '"' "<" ">" as entities (or, with b, deleted).
QString XMLEncode(const QString& s, bool b);
// The HTML entities of markup characters and a few symbols; blanks and grave accents stay.
QString HTMLEncode(const QString& s);
// Text with every character XML 1.0 (with Html, HTML 4) cannot hold as U+FFFD; Replaced counts them.
QString MarkupCharacters(const QString& Text, bool Html, int* Replaced = nullptr);
QString RemoveChars(const QString& s, const QList<QChar>& chars);
// The text's ANSI bytes in Base64 without line breaks, or in Base16 (0-9, A-F).
QString StrToBase64(const QString& text);
QString StrToBase16(const QString& text);
// ISO-8859-1 bytes, every character outside it as a character reference &#N;.
QByteArray Latin1WithCharacterReferences(const QString& Text);
// Whether Name may stand as an XML element name in an iso-8859-1 document.
bool IsValidXmlName(const QString& Name);
