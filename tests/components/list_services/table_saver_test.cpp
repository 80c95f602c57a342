// The export formats: every format's bytes against a golden file for a
// 2-column, 3-row table and an empty one, the encoders, the Excel records
// read back, the results list read as a table, and the writes themselves.
#include <QFile>

#include "components/table_saver.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "results_list_fixture.h"
#include "support/machine_fixture.h"
#include "test_table.h"

#ifndef VEXLO_TEST_DATA
// Golden pastes this macro directly against another literal inside QStringLiteral, so a build that
// sets it has to pass a quoted string. The fallback looks for the golden files under the working
// directory.
#define VEXLO_TEST_DATA "."
#endif

namespace {

// Two columns, three rows: a comma, a tab, markup characters, an apostrophe,
// a blank row, é, €, and Ω, which the ANSI code page lacks.
TTestTable SmallTable() {
    TTestTable t;
    // The second heading starts with a digit and holds brackets, so layout 1 cannot turn it into
    // an element name and the golden files also cover the numbered fallback.
    t.Headers = {QStringLiteral("Reason for deletion"), QStringLiteral("2nd (value)")};
    t.Rows = {{QStringLiteral("a,b"), QStringLiteral("x\ty")},
              {QString(), QString()},
              {QStringLiteral("Caf\u00E9 <&> it's"), QStringLiteral("\u20AC 5 \u03A9")}};
    return t;
}

TTestTable EmptyTable() {
    TTestTable t;
    t.Headers = {QStringLiteral("Key"), QStringLiteral("Entry"), QStringLiteral("Value")};
    return t;
}

// Date, time and stamp are passed in as fixed text, so the output does not depend on the clock and
// can be compared byte for byte.
const QString kProduct = QStringLiteral("Vexlo");
const QString kDate = QStringLiteral("27.05.2013");
const QString kTime = QStringLiteral("14:05:09");
const QString kStamp = QStringLiteral("41421.5868");

// One export format. Name serves both as the trace label and as the extension of the golden file;
// Bytes takes the saver as an argument so that the same case can run over several tables.
struct TFormatCase {
    const char* Name;
    std::function<QByteArray(const TTableSaver&)> Bytes;
};

// The arguments of CsvBytes are the separator, the pattern put around each value (an empty one
// quotes only where needed), whether a heading line comes first, and the encoding of the values.
std::vector<TFormatCase> FormatCases() {
    return {
        {"txt", [](const TTableSaver& s) { return s.TextBytes(kProduct); }},
        {"csv", [](const TTableSaver& s) { return s.CsvBytes(QStringLiteral(","), QString(), true); }},
        {"tsv",
         [](const TTableSaver& s) {
             return s.CsvBytes(QStringLiteral("\t"), QStringLiteral("\"%s\""), false);
         }},
        {"xls", [](const TTableSaver& s) { return s.Excel97Bytes(); }},
        {"html", [](const TTableSaver& s) { return s.HtmlBytes(kProduct, kDate, kTime, kStamp, kProduct); }},
        {"xhtml",
         [](const TTableSaver& s) { return s.XhtmlBytes(kProduct, kDate, kTime, kStamp, kProduct); }},
        {"xml1", [](const TTableSaver& s) { return s.XmlBytes(1, kProduct, kDate, kTime, kStamp); }},
        {"xml2", [](const TTableSaver& s) { return s.XmlBytes(2, kProduct, kDate, kTime, kStamp); }},
        {"xml3", [](const TTableSaver& s) { return s.XmlBytes(3, kProduct, kDate, kTime, kStamp); }},
        {"eml", [](const TTableSaver& s) { return s.EmailBytes(kProduct, kDate); }},
        {"b64",
         [](const TTableSaver& s) {
             return s.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be64);
         }},
        {"b16",
         [](const TTableSaver& s) {
             return s.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be16);
         }},
        {"sql", [](const TTableSaver& s) { return s.SqlInsertBytes(); }},
        {"raw", [](const TTableSaver& s) { return s.RawBytes(); }},
    };
}

// The file is read without text translation, so its line breaks count in the comparison. If it
// cannot be opened, the result is a message holding its name: the comparison then fails with a
// readable reason instead of setting the output against empty bytes.
QByteArray Golden(const QString& Name) {
    QFile f(QStringLiteral(VEXLO_TEST_DATA "/table_saver/") + Name);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("missing golden file ") + Name.toUtf8();
    return f.readAll();
}

TEST(TableSaverGolden, EveryFormatMatchesItsGoldenFileByteForByte) {
    const TTestTable small = SmallTable();
    const TTestTable empty = EmptyTable();
    for (const TFormatCase& f : FormatCases()) {
        // Each format runs over both tables, and label and format together name the golden file:
        // "small" with "csv" reads small.csv, "empty" with "xml2" reads empty.xml2.
        for (const auto& [label, table] : {std::pair{"small", &small}, std::pair{"empty", &empty}}) {
            SCOPED_TRACE(std::string(f.Name) + " " + label);
            const TTableSaver saver(table);
            const QString name = QString::fromLatin1(label) + u'.' + QString::fromLatin1(f.Name);
            EXPECT_EQ(f.Bytes(saver), Golden(name));
        }
    }
}

TEST(TableSaverFormats, SeparatedValuesFollowTheirEdgeCases) {
    TTestTable t;
    t.Headers = {QStringLiteral("A"), QStringLiteral("B")};
    t.Rows = {{QStringLiteral("a,b"), QStringLiteral("line one\r\nline two\nthree\rfour")}};
    // The saver is given the table's address and reads the rows when it is asked for bytes. That
    // is why t.Rows can be replaced further down and the same saver then exports the new rows; the
    // table has to outlive it.
    const TTableSaver s(&t);
    // Comma-separated fields holding a comma or a line break are quoted and keep them.
    EXPECT_EQ(s.GetCsv(QStringLiteral(","), QString(), true, beNone),
              QStringLiteral("A,B\r\n\"a,b\",\"line one\r\nline two\nthree\rfour\"\r\n"));
    // The tab-separated values keep their commas and quote each value as it stands.
    EXPECT_EQ(s.GetCsv(QStringLiteral("\t"), QStringLiteral("\"%s\""), false, beNone),
              QStringLiteral("\"a,b\"\t\"line one line two three four\"\r\n"));
    // Encoded values keep their commas.
    EXPECT_EQ(s.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be64),
              QByteArray("\"YSxi\",\"") + QByteArray("line one\r\nline two\nthree\rfour").toBase64() +
                  "\"\r\n\r\n");
    // The raw format puts each cell on its own line without headings. A line break inside a cell
    // becomes one blank, and CR LF counts as a single break, since otherwise two blanks would
    // follow "line one".
    EXPECT_EQ(s.RawBytes(), QByteArray("a,b\r\nline one line two three four\r\n"));
    // Between quotes the separator is removed regardless of letter case; a bare
    // field is quoted only when it holds the separator as it is written.
    t.Rows = {{QStringLiteral("xSEPySepz"), QStringLiteral("b")}};
    // Taking SEP and Sep out of "xSEPySepz" leaves "xyz". The separator written between the two
    // values is the one passed in, in its own letter case.
    EXPECT_EQ(s.GetCsv(QStringLiteral("sep"), QStringLiteral("\"%s\""), false, beNone),
              QStringLiteral("\"xyz\"sep\"b\"\r\n"));
    // With no quoting pattern the search is exact: "xSEPySepz" does not hold "sep" in small
    // letters, so the field goes out unquoted and unchanged.
    EXPECT_EQ(s.GetCsv(QStringLiteral("sep"), QString(), false, beNone), QStringLiteral("xSEPySepzsepb\r\n"));
}

TEST(TableSaverFormats, HostileCellsKeepTheirTextInEachFormat) {
    struct TCellCase {
        const char* Label;
        QString Cell;
        QString Csv;   // the comma-separated field
        QString Tab;   // the tab-separated value
        QString Sql;   // the string literal
        QString Xml;   // the layout 2 element's content
        QString Html;  // the HTML cell's content
    } cases[] = {
        {"comma", "tidy.exe,1", "\"tidy.exe,1\"", "\"tidy.exe,1\"", "'tidy.exe,1'", "tidy.exe,1",
         "tidy.exe,1"},
        {"leading quote", "\"q", "\"\"\"q\"", "\"\"\"q\"", "'\"q'", "&quot;q", "&quot;q"},
        {"unbalanced quote", "a\"b", "\"a\"\"b\"", "\"a\"\"b\"", "'a\"b'", "a&quot;b", "a&quot;b"},
        {"apostrophe", "it's", "it's", "\"it's\"", "'it''s'", "it&apos;s", "it&#39;s"},
        {"line break", "x\r\ny", "\"x\r\ny\"", "\"x y\"", "'x\r\ny'", "x&#13;\ny", "x&#13;\ny"},
        {"blanks and grave", "a  b`", "a  b`", "\"a  b`\"", "'a  b`'", "a  b&apos;", "a  b`"},
        {"control",
         QStringLiteral("a\x01"
                        "b\x7F"),
         QStringLiteral("a\x01"
                        "b\x7F"),
         QStringLiteral("\"a\x01"
                        "b\x7F\""),
         QStringLiteral("'a\x01"
                        "b\x7F'"),
         QStringLiteral("a&#65533;b\x7F"), QStringLiteral("a&#65533;b&#65533;")},
        {"lone surrogate", QString(QChar(0xD800)) + u'z', "?z", "\"?z\"", "'?z'", "&#65533;z", "&#65533;z"},
        {"not characters", QString(QChar(0xFFFE)) + QChar(0xFFFF), "?\?", "\"?\?\"", "'?\?'",
         "&#65533;&#65533;", "&#65533;&#65533;"},
    };
    for (const TCellCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTestTable t;
        t.Headers = {QStringLiteral("A")};
        t.Rows = {{c.Cell}};
        const TTableSaver s(&t);
        // The expected text goes through the same ANSI conversion as the output, so the case also
        // holds for characters the code page lacks. The heading line is there because the third
        // argument is true, and CsvBytes ends with one more line break than GetCsv.
        EXPECT_EQ(s.CsvBytes(QStringLiteral(","), QString(), true),
                  AnsiFromUnicode(QStringLiteral("A\r\n") + c.Csv + QStringLiteral("\r\n\r\n")));
        // Here a value is quoted whatever it holds, an inner quote is doubled, and a line break
        // shrinks to one blank, so "x\r\ny" comes out as "x y" between quotes.
        EXPECT_EQ(s.CsvBytes(QStringLiteral("\t"), QStringLiteral("\"%s\""), false),
                  AnsiFromUnicode(c.Tab + QStringLiteral("\r\n\r\n")));
        // Only the apostrophe is doubled in the SQL literal; double quotes and line breaks go
        // through as they are, so one INSERT can run over several lines of the file.
        EXPECT_EQ(s.SqlInsertBytes(), AnsiFromUnicode(QStringLiteral("INSERT INTO [table] VALUES (") + c.Sql +
                                                      QStringLiteral(");\r\n")));
        // The count starts at -1 so that the saver has to set it even when nothing was replaced; a
        // count left untouched would fail against the expected 0.
        int replaced = -1;
        const QByteArray xml = s.XmlBytes(2, kProduct, kDate, kTime, kStamp, &replaced);
        // A carriage return is expected as &#13; because an XML parser turns a plain CR LF into
        // LF, and the cell would lose a character when read back.
        EXPECT_TRUE(xml.contains("<data id=\"0\">" + c.Xml.toLatin1() + "</data>")) << xml.toStdString();
        // Heading, product and dates hold nothing that needs replacing, so the count for the whole
        // document equals the number of &#65533; in this one cell: 2 for the pair of
        // noncharacters, 0 for the comma.
        EXPECT_EQ(replaced, c.Xml.count(QStringLiteral("&#65533;")));
        const QByteArray html = s.HtmlBytes(kProduct, kDate, kTime, kStamp, kProduct);
        // HTML differs from XML in three of these cases: the apostrophe is written as a number,
        // the grave accent stays, and 7F is replaced as well as 01.
        EXPECT_TRUE(html.contains("<td>" + c.Html.toLatin1() + "</td>")) << html.toStdString();
        // Base64 and Base16 encode the whole cell.
        EXPECT_EQ(s.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be16),
                  "\"" + AnsiFromUnicode(c.Cell).toHex().toUpper() + "\"\r\n\r\n");
    }
}

TEST(TableSaverFormats, TheMailDeclaresItsCodePageAndEncoding) {
    TTestTable t;
    t.Headers = {QStringLiteral("A")};
    t.Rows = {{QStringLiteral("plain")}};
    const TTableSaver s(&t);
    // A short ASCII row needs no encoding, so the mail can be sent as 7bit. The charset is still
    // declared, which ties this expectation to an ANSI code page of 1252.
    const QByteArray plain = s.EmailBytes(kProduct, kDate);
    EXPECT_TRUE(plain.contains("\r\nContent-Type: text/plain; charset=\"windows-1252\"\r\n"));
    EXPECT_TRUE(plain.contains("\r\nContent-Transfer-Encoding: 7bit\r\n"));
    // The blank line before "Data fields are" ends what comes ahead of the field list, and another
    // separates the list from the rows. Unlike CsvBytes, the mail adds no extra line break after
    // the last row.
    EXPECT_TRUE(plain.endsWith("\r\n\r\nData fields are: A\r\n\r\nplain\r\n"));
    // Bytes above 127, a line break in a cell and a long line go quoted-printable.
    t.Rows = {{QStringLiteral("Caf\u00E9 = \u20AC\r\nnext ") + QString(80, u'x')}};
    const QByteArray coded = s.EmailBytes(kProduct, kDate);
    EXPECT_TRUE(coded.contains("\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
    // The equals sign is itself coded as =3D since it introduces the codes, and the break inside
    // the cell becomes =0D=0A, so it stays distinct from the line break that ends a row.
    EXPECT_TRUE(coded.contains("\r\nCaf=E9 =3D =80=0D=0Anext xxx")) << coded.toStdString();
    // Quoted-printable allows 76 characters a line. Splitting at LF leaves the CR on each piece,
    // which makes 77 the largest size here; the 80 letters x force at least one soft break.
    for (const QByteArray& line : coded.split('\n')) EXPECT_LE(line.size(), 77);
}

TEST(TableSaverFormats, TextLeavesOutBlankRowsAndEmailKeepsThem) {
    TTestTable t;
    t.Headers = {QStringLiteral("A"), QStringLiteral("B")};
    // The first row holds no text but a blank, row tags and a comma. The text format treats such a
    // row as blank and drops it, while a row with one filled cell stays and keeps its trailing
    // separator, as in "x, ".
    t.Rows = {{QStringLiteral(" "), QStringLiteral("<TR>,</tr>")}, {QStringLiteral("x"), QString()}};
    const TTableSaver s(&t);
    EXPECT_EQ(s.TextBytes(QStringLiteral("P")), QByteArray("P\r\n\r\nData fields are: A, B\r\n\r\nx, \r\n"));
    EXPECT_TRUE(s.EmailBytes(QStringLiteral("P"), QStringLiteral("d"))
                    .endsWith("Data fields are: A, B\r\n\r\n ,\x20<TR>,</tr>\r\nx, \r\n"));
}

TEST(TableSaverFormats, XmlNamesComeFromHeadingsOrTheColumnNumber) {
    // A heading is used twice: nearly as written in the column list, and reduced to a lower-case
    // element name in layout 1. If what is left is no usable name, the element is called data plus
    // the column's number, which is 0 for the single column here.
    struct TNameCase {
        const char* Label;
        QString Heading;
        QString Column;   // in the column list
        QString Element;  // in layout 1
    } cases[] = {
        {"blanks", QStringLiteral("Reason for deletion"), QStringLiteral("Reasonfordeletion"),
         QStringLiteral("reasonfordeletion")},
        {"brackets and colon", QStringLiteral("Size (MB): total"), QStringLiteral("Size(MB):total"),
         QStringLiteral("sizembtotal")},
        {"markup deleted", QStringLiteral("A&B"), QStringLiteral("AB"), QStringLiteral("ab")},
        {"empty", QString(), QString(), QStringLiteral("data0")},
        {"leading digit", QStringLiteral("1st"), QStringLiteral("1st"), QStringLiteral("data0")},
        {"slash", QStringLiteral("Key/Value"), QStringLiteral("Key/Value"), QStringLiteral("data0")},
        {"outside latin-1", QStringLiteral("\u03A9mega"), QStringLiteral("&#937;mega"),
         QStringLiteral("data0")},
        {"accented", QStringLiteral("\u00C9tat"), QStringLiteral("\u00C9tat"), QStringLiteral("\u00E9tat")},
    };
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTestTable t;
        t.Headers = {c.Heading};
        t.Rows = {{QStringLiteral("v")}};
        const TTableSaver s(&t);
        const QByteArray xml = s.XmlBytes(1, kProduct, kDate, kTime, kStamp);
        // The expected line is compared as ISO-8859-1 bytes: É fits and stands as one byte, while
        // Ω needs the reference &#937;. An element name cannot hold a reference, so that heading
        // falls back to data0.
        const QByteArray column = "  <column id=\"0\">" + c.Column.toLatin1() + "</column>\r\n";
        EXPECT_TRUE(xml.contains(column)) << xml.toStdString();
        // The column_id attribute repeats the id of the column list, so a value can still be
        // matched to its heading when the element is only called data0.
        const QByteArray element =
            "    <" + c.Element.toLatin1() + " column_id=\"0\">v</" + c.Element.toLatin1() + ">\r\n";
        EXPECT_TRUE(xml.contains(element)) << xml.toStdString();
    }
}

TEST(TableSaverEncoders, EncodeAsTheirTablesSay) {
    EXPECT_EQ(XMLEncode(QStringLiteral("a&b'c\u00B4d`e\"f<g>h"), false),
              QStringLiteral("a&amp;b&apos;c&apos;d&apos;e&quot;f&lt;g&gt;h"));
    // With the second argument true the characters are deleted instead of encoded, which is how a
    // column heading "A&B" becomes "AB".
    EXPECT_EQ(XMLEncode(QStringLiteral("a&b'c\u00B4d`e\"f<g>h"), true), QStringLiteral("abcdefgh"));
    // Blanks and grave accents stay as they are.
    EXPECT_EQ(HTMLEncode(QStringLiteral("a b&'\u00B4`\"<>")),
              QStringLiteral("a b&amp;&#39;&acute;`&quot;&lt;&gt;"));
    EXPECT_EQ(HTMLEncode(
                  QStringLiteral("\u02C6\u00A9\u00AE\u2019\u2018\u201C\u201D\u20AC\u00A2\u00A3\u00A5\u00A7")),
              QStringLiteral("&circ;&copy;&reg;&rsquo;&lsquo;&ldquo;&rdquo;&euro;&cent;&pound;&yen;&sect;"));
    EXPECT_EQ(RemoveChars(QStringLiteral("a(b)c:d"), {u'(', u')', u':'}), QStringLiteral("abcd"));
    // The ANSI bytes: é is E9, € is 80, Ω has no byte and becomes "?".
    EXPECT_EQ(StrToBase16(QStringLiteral("\u00E9\u20AC\u03A9z")), QStringLiteral("E9803F7A"));
    // The bytes E9 80 are 16 bits, which fill two full groups of six and part of a third: 6, Y and
    // A, then one "=" as padding. Encoding UTF-8 or UTF-16 bytes instead would give a longer
    // result.
    EXPECT_EQ(StrToBase64(QStringLiteral("\u00E9\u20AC")), QStringLiteral("6YA="));
    EXPECT_EQ(StrToBase64(QString()), QString());
    // The face lies outside the 16-bit range and is stored as two surrogates, which have to be
    // joined into one reference, 128512, and not written as two.
    EXPECT_EQ(Latin1WithCharacterReferences(QStringLiteral("\u00E9\u20AC\u03A9") +
                                            QString::fromUcs4(U"\U0001F600")),
              QByteArray("\xE9&#8364;&#937;&#128512;"));
}

// ---- Excel records read back

struct TRecord {
    quint16 Type = 0;
    // The record's contents without the 4-byte header of type and length.
    QByteArray Body;
    qsizetype Offset = 0;  // of its header in the stream
};

quint16 Word(const QByteArray& B, qsizetype At) {
    // The bytes are stored low byte first. They go through quint8 because a plain char may be
    // signed, and a byte such as D0 would then spill ones into the high half. Both bytes have to
    // lie inside B; the callers check sizes where the data could be too short.
    return quint16(quint8(B[At]) | (quint8(B[At + 1]) << 8));
}

quint32 DWord(const QByteArray& B, qsizetype At) {
    // The low word comes first: the bytes 00 10 00 00 give 0x1000 from the first word and 0 from
    // the second, together 4096.
    return quint32(Word(B, At)) | (quint32(Word(B, At + 2)) << 16);
}

// The records of a workbook stream up to the EOF of its Substreams-th
// substream; what follows must be zeros.
std::vector<TRecord> Records(const QByteArray& Data, bool& Ok, int Substreams = 2) {
    std::vector<TRecord> out;
    // Ok stays false on each early return, so a header or body that runs past the data is reported
    // as a failure even though the records read so far are handed back.
    Ok = false;
    qsizetype at = 0;
    while (Substreams > 0) {
        if (at + 4 > Data.size()) return out;
        TRecord r;
        r.Offset = at;
        r.Type = Word(Data, at);
        const quint16 length = Word(Data, at + 2);
        if (at + 4 + length > Data.size()) return out;
        r.Body = Data.mid(at + 4, length);
        out.push_back(r);
        at += 4 + length;
        // 0x000A is the EOF record that closes a substream. A workbook with one sheet has two of
        // them, the globals' and the sheet's, hence the default of 2; a caller that starts at the
        // sheet passes 1.
        if (r.Type == 0x000A) --Substreams;
    }
    // The rest may be empty. Otherwise it must be the zeros that fill a short stream up, so the
    // number of zero bytes has to equal the number of bytes left.
    Ok = Data.mid(at).count('\0') == Data.size() - at;
    return out;
}

// The "Workbook" stream of a compound document of 512-byte sectors, followed
// through its FAT; empty when the document does not hold one.
QByteArray WorkbookStream(const QByteArray& File) {
    constexpr quint32 kEnd = 0xFFFFFFFE;
    if (File.size() < 512 || !File.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return {};
    // FFFE marks little-endian order and 9 is the sector size as a power of two, 512. The fixed
    // offsets below hold only for that size, so other documents are turned away here.
    if (Word(File, 28) != 0xFFFE || Word(File, 30) != 9) return {};
    // The header takes the first 512 bytes, so sector 0 starts at 512 and sector 1 at 1024. A
    // sector past the end of the file comes back shorter or empty.
    const auto sector = [&](quint32 S) { return File.mid(512 + qsizetype(S) * 512, 512); };
    const quint32 fatSectors = DWord(File, 44);
    std::vector<quint32> fatList;
    // The header has room for 109 FAT sector numbers, from byte 76 to its end at 512. When there
    // are fewer, the loop stops at the stated count and unused slots are not taken for sectors.
    for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i) fatList.push_back(DWord(File, 76 + 4 * i));
    // Further FAT sector numbers stand in a chain of DIFAT sectors, each holding 127 numbers and,
    // at byte 508, the number of the next one. The stated count also ends the loop, so a chain
    // that runs in a circle cannot go on forever.
    for (quint32 d = DWord(File, 68); d != kEnd && fatList.size() < fatSectors;) {
        const QByteArray s = sector(d);
        if (s.size() != 512) return {};
        for (int i = 0; i < 127 && fatList.size() < fatSectors; ++i) fatList.push_back(DWord(s, 4 * i));
        d = DWord(s, 508);
    }
    // With the FAT sectors joined in list order, the entry for sector s stands at byte 4 * s and
    // holds the number of the sector that follows it.
    QByteArray fatBytes;
    for (quint32 f : fatList) fatBytes += sector(f);
    const auto chain = [&](quint32 Start) {
        QByteArray out;
        // The check in the body runs before the step reads the FAT, so a number outside the table
        // never gets looked up. n counts the sectors taken: more than the file has means the chain
        // loops, and the result is empty.
        for (quint32 s = Start, n = 0; s != kEnd; s = DWord(fatBytes, 4 * qsizetype(s))) {
            if (4 * qsizetype(s) + 4 > fatBytes.size() || ++n > quint32(File.size() / 512))
                return QByteArray();
            out += sector(s);
        }
        return out;
    };
    const QByteArray directory = chain(DWord(File, 48));
    // A directory entry is 128 bytes: the name in UTF-16, its length in bytes at 64, the kind at
    // 66, the first sector at 116 and the size at 120. The length includes the closing zero, so
    // "Workbook" has 18, and 18 / 2 - 1 gives its 8 characters.
    for (qsizetype e = 0; e + 128 <= directory.size(); e += 128) {
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.constData() + e),
                                                std::max(0, Word(directory, e + 64) / 2 - 1));
        // Kind 2 is a stream, so a storage of the same name is passed over. The chain yields whole
        // sectors, and the size from the entry cuts off the filling of the last one.
        if (name == QStringLiteral("Workbook") && directory[e + 66] == 2)
            return chain(DWord(directory, e + 116)).left(DWord(directory, e + 120));
    }
    return {};
}

std::vector<TRecord> ExcelRecords(const QByteArray& File, bool& Ok) {
    // When no workbook stream is found, Records gets empty data, finds no header and leaves Ok
    // false, so callers need to check only Ok.
    return Records(WorkbookStream(File), Ok);
}

// A BIFF8 string of two-byte length: one byte a character, or UTF-16 when its flags say so.
QString BiffString(const QByteArray& B, qsizetype At) {
    // At points at the length, which counts characters and not bytes; the flags follow at At + 2
    // and the text at At + 3. The string has to lie whole in B, as text that goes on in a further
    // record is not followed.
    const quint16 n = Word(B, At);
    if (B[At + 2] == 0) return QString::fromLatin1(B.mid(At + 3, n));
    QString s;
    for (quint16 i = 0; i < n; ++i) s += QChar(Word(B, At + 3 + 2 * i));
    return s;
}

// Gives the first record of the type, or null. The pointer leads into the caller's vector, so it
// holds only while that vector lives and is not changed.
const TRecord* Find(const std::vector<TRecord>& Records, quint16 Type) {
    for (const TRecord& r : Records)
        if (r.Type == Type) return &r;
    return nullptr;
}

TEST(TableSaverExcel, AWorkbookInACompoundDocumentWhoseSheetHoldsTheCellsColumnByColumn) {
    TTestTable t;
    t.Headers = {QStringLiteral("A"), QStringLiteral("B")};
    t.Rows = {{QStringLiteral("abc"), QStringLiteral("\u00E9")},
              {QString(), QStringLiteral("\u20AC\u03A9")},
              {QStringLiteral("x"), QStringLiteral("yz")}};
    TTableSaver s(&t);
    const QByteArray file = s.Excel97Bytes();
    // The stream is long enough never to go into a mini stream.
    const QByteArray stream = WorkbookStream(file);
    // 4096 is the cutoff the header states at byte 56. A smaller stream would belong in the mini
    // stream, which WorkbookStream does not read.
    ASSERT_GE(stream.size(), 4096);
    EXPECT_EQ(file.size() % 512, 0);
    EXPECT_EQ(DWord(file, 56), 4096u);
    bool ok = false;
    const std::vector<TRecord> records = Records(stream, ok);
    ASSERT_TRUE(ok);
    // The globals: a BIFF8 workbook BOF, then the code page UTF-16.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].Type, 0x0809);
    ASSERT_EQ(records[0].Body.size(), 16);
    EXPECT_EQ(Word(records[0].Body, 0), 0x0600);
    // 5 marks the workbook's globals; the sheet's own BOF carries 0x0010 in the same place.
    EXPECT_EQ(Word(records[0].Body, 2), 0x0005);
    EXPECT_EQ(records[1].Type, 0x0042);
    EXPECT_EQ(records[1].Body, QByteArray("\xB0\x04", 2));
    // The sheet's entry points at its BOF.
    const TRecord* sheetEntry = Find(records, 0x0085);
    ASSERT_NE(sheetEntry, nullptr);
    // The sheet's entry begins with the position of the sheet's BOF, counted from the start of the
    // stream and not of the file. The size check that follows keeps the reads at sheetAt inside
    // the stream.
    const quint32 sheetAt = DWord(sheetEntry->Body, 0);
    ASSERT_LT(qsizetype(sheetAt) + 8, stream.size());
    EXPECT_EQ(Word(stream, sheetAt), 0x0809);
    // Four bytes of record header and two of version come before the substream's kind, hence the
    // offset 6.
    EXPECT_EQ(Word(stream, sheetAt + 6), 0x0010);
    // The cells: one XF for each, the 16th, after the 15 style XFs.
    int xfs = 0;
    for (const TRecord& r : records) xfs += r.Type == 0x00E0;
    EXPECT_EQ(xfs, 16);
    std::vector<TRecord> sheet;
    // Collecting starts at the dimensions record 0x0200, so the sheet's BOF is left out. What
    // remains is dimensions, window settings, six cells and EOF, nine in all.
    for (const TRecord& r : records)
        if (!sheet.empty() || r.Type == 0x0200) sheet.push_back(r);
    ASSERT_EQ(sheet.size(), 9u);
    // The limits are first row 0, row end 3, first column 0 and column end 2; the ends lie one
    // past the last cell. Three rows means the headings take no row of their own.
    EXPECT_EQ(sheet[0].Body, QByteArray("\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x02\x00\x00\x00", 14));
    EXPECT_EQ(sheet[1].Type, 0x023E);
    // The cells come column by column, and the empty one in row 1, column 0 still gets a record.
    const int expected[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (int i = 0; i < 6; ++i) {
        const TRecord& r = sheet[std::size_t(i) + 2];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Type, 0x0204);
        const int row = expected[i][0], col = expected[i][1];
        EXPECT_EQ(Word(r.Body, 0), row);
        EXPECT_EQ(Word(r.Body, 2), col);
        // XF numbers start at 0, so 15 is the 16th, the one cell format after the style formats.
        EXPECT_EQ(Word(r.Body, 4), 15);
        EXPECT_EQ(BiffString(r.Body, 6), t.Rows[std::size_t(row)][col]);
    }
    // A cell of three letters: its length, the one-byte flags, those bytes.
    EXPECT_EQ(sheet[2].Body, QByteArray("\x00\x00\x00\x00\x0F\x00\x03\x00\x00"
                                        "abc",
                                        12));
    // Text outside ISO-8859-1 goes as UTF-16.
    EXPECT_EQ(sheet[6].Body.mid(6), QByteArray("\x02\x00\x01\xAC\x20\xA9\x03", 7));
    EXPECT_EQ(sheet[8].Type, 0x000A);
    EXPECT_TRUE(sheet[8].Body.isEmpty());
}

TEST(TableSaverExcel, StopsAtTheSheetsRowLimitAndKeepsLongTextsInTheSharedStrings) {
    EXPECT_EQ(TTableSaver::ExcelMaxRows, 65536);
    EXPECT_EQ(TTableSaver::ExcelMaxColumns, 256);
    struct TLimitCase {
        int Rows;
        int LeftOut;
    } cases[] = {{TTableSaver::ExcelMaxRows, 0}, {TTableSaver::ExcelMaxRows + 2, 2}};
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(c.Rows);
        TTestTable t;
        t.Headers = {QStringLiteral("A")};
        for (int r = 0; r < c.Rows; ++r) t.Rows.push_back({QString::number(r)});
        // 305 characters are too long for a cell record of its own, and the Ω forces UTF-16. The
        // 610 bytes still fit one record, so BiffString can read the text in one piece.
        const QString longText = QString(300, u'w') + QStringLiteral("\u03A9 end");
        t.Rows[0][0] = longText;
        TTableSaver s(&t);
        int leftOut = -1;
        bool ok = false;
        const std::vector<TRecord> records = ExcelRecords(s.Excel97Bytes(&leftOut), ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(leftOut, c.LeftOut);
        const TRecord* dimensions = Find(records, 0x0200);
        ASSERT_NE(dimensions, nullptr);
        // The row end is 65536 in both cases: the two extra rows are counted in leftOut but do not
        // widen the sheet.
        EXPECT_EQ(DWord(dimensions->Body, 4), 65536u);
        // The long text stands whole in the shared strings, its cell refers to it.
        const TRecord* sst = Find(records, 0x00FC);
        ASSERT_NE(sst, nullptr);
        // The table starts with two counts, the cells that refer to it and the strings it holds;
        // the first string follows at byte 8.
        EXPECT_EQ(DWord(sst->Body, 0), 1u);
        EXPECT_EQ(DWord(sst->Body, 4), 1u);
        EXPECT_EQ(BiffString(sst->Body, 8), longText);
        const TRecord* labelSst = Find(records, 0x00FD);
        ASSERT_NE(labelSst, nullptr);
        // The cell record holds row 0, column 0, format 15 and then the string's number in four
        // bytes, here 0.
        EXPECT_EQ(labelSst->Body, QByteArray("\x00\x00\x00\x00\x0F\x00\x00\x00\x00\x00", 10));
        int labels = 0;
        for (const TRecord& r : records) labels += r.Type == 0x0204;
        // Row 0 is stored by reference, so one cell fewer than the row limit is a plain label:
        // 65535.
        EXPECT_EQ(labels, TTableSaver::ExcelMaxRows - 1);
        // The very last record is the sheet's EOF, so the last cell is the one before it.
        const TRecord& last = records[records.size() - 2];
        ASSERT_EQ(last.Type, 0x0204);
        EXPECT_EQ(Word(last.Body, 0), 65535);
        EXPECT_EQ(BiffString(last.Body, 6), QStringLiteral("65535"));
    }
}

TEST(TableSaverExcel, SharedStringsGoOnInContinueRecordsAndTheirIndexFindsThem) {
    TTestTable t;
    t.Headers = {QStringLiteral("A")};
    // Texts of one byte a character and of UTF-16 around the 8,224 bytes of a record.
    for (int round = 0; round < 2; ++round)
        for (int n : {256, 4000, 8219, 8220, 8224, 9000, 20000, 257, 258, 259})
            for (QChar c : {QChar(u'w'), QChar(0x03A9)}) t.Rows.push_back({QString(n, c)});
    TTableSaver s(&t);
    const QByteArray stream = WorkbookStream(s.Excel97Bytes());
    bool ok = false;
    const std::vector<TRecord> records = Records(stream, ok);
    ASSERT_TRUE(ok);
    int continues = 0;
    std::vector<const TRecord*> table;
    const TRecord* index = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // 8224 bytes is the most a BIFF8 record body may hold, and it applies to the pieces of a
        // split string as well.
        EXPECT_LE(records[i].Body.size(), 8224);
        if (records[i].Type == 0x00FC) table.push_back(&records[i]);
        if (records[i].Type == 0x00FF) index = &records[i];
        if (records[i].Type != 0x003C) continue;
        ++continues;
        table.push_back(&records[i]);
        EXPECT_TRUE(records[i - 1].Type == 0x00FC || records[i - 1].Type == 0x003C);
    }
    EXPECT_GT(continues, 5);
    // The index follows the table; each entry points at the length of every 8th string.
    ASSERT_NE(index, nullptr);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(index->Offset, table.back()->Offset + 4 + table.back()->Body.size());
    ASSERT_EQ(Word(index->Body, 0), 8);
    // Forty rows give 40 / 8 = 5 entries of 8 bytes after the leading word. The second round
    // repeats the first one's texts, so the size also shows that repeats are stored again and not
    // merged.
    ASSERT_EQ(index->Body.size(), 2 + 8 * 5);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const quint32 at = DWord(index->Body, 2 + 8 * k);
        const quint16 inRecord = Word(index->Body, 6 + 8 * k);
        bool inTable = false;
        // The offset inside the record is counted from its header, not its body, so header
        // position plus offset must give the same place as the position in the stream.
        for (const TRecord* r : table) inTable |= r->Offset + inRecord == at;
        EXPECT_TRUE(inTable);
        // For k = 1 the entry must lead to the string of row 8, the fifth length in its w form, so
        // the word read there is 8224.
        EXPECT_EQ(Word(stream, at), t.Rows[std::size_t(8 * k)][0].size());
    }
}

TEST(TableSaverExcel, CellsKeepTheirTextButLoneSurrogatesAndWhatACellCannotHold) {
    TTestTable t;
    t.Headers = {QStringLiteral("A")};
    t.Rows = {{QChar(0xD800) + QStringLiteral("a") + QChar(0xDC00)},
              {QString::fromUcs4(U"\U0001F600") + QChar(0xFFFE)},
              {QString(40000, u'z')}};
    TTableSaver s(&t);
    bool ok = false;
    const std::vector<TRecord> records = ExcelRecords(s.Excel97Bytes(), ok);
    ASSERT_TRUE(ok);
    std::vector<QString> labels;
    for (const TRecord& r : records)
        if (r.Type == 0x0204) labels.push_back(BiffString(r.Body, 6));
    ASSERT_EQ(labels.size(), 2u);
    // A surrogate without its partner becomes U+FFFD. The paired ones in the next row stay, and so
    // does U+FFFE, which the XML export would replace.
    EXPECT_EQ(labels[0], QStringLiteral("\uFFFDa\uFFFD"));
    EXPECT_EQ(labels[1], QString::fromUcs4(U"\U0001F600") + QChar(0xFFFE));
    const TRecord* sst = Find(records, 0x00FC);
    ASSERT_NE(sst, nullptr);
    // The third text is cut from 40000 to 32767 characters, the most an Excel cell holds. Only its
    // length is read because the text itself runs over several records.
    EXPECT_EQ(Word(sst->Body, 8), 32767);
}

TEST(TableSaverExcel, AnEmptyTableGivesASheetWithoutCells) {
    const TTestTable t = EmptyTable();
    TTableSaver s(&t);
    bool ok = false;
    const std::vector<TRecord> records = ExcelRecords(s.Excel97Bytes(), ok);
    ASSERT_TRUE(ok);
    std::vector<quint16> sheet;
    const TRecord* entry = Find(records, 0x0085);
    ASSERT_NE(entry, nullptr);
    const QByteArray stream = WorkbookStream(s.Excel97Bytes());
    bool sheetOk = false;
    // The data starts at the sheet here, so a single EOF ends it. With the default of 2 the reader
    // would run on through the zeros to the end and leave sheetOk false.
    for (const TRecord& r : Records(stream.mid(DWord(entry->Body, 0)), sheetOk, 1)) sheet.push_back(r.Type);
    EXPECT_TRUE(sheetOk);
    EXPECT_EQ(sheet, (std::vector<quint16>{0x0809, 0x0200, 0x023E, 0x000A}));
    EXPECT_EQ(Find(records, 0x00FC), nullptr);
    // The table has three headings, yet the dimensions are all zero: headings do not count as
    // cells.
    EXPECT_EQ(Find(records, 0x0200)->Body, QByteArray(14, '\0'));
}

TEST(TableSaverExcel, AStreamPastTheHeadersFatListGoesOnInDifatSectors) {
    TTestTable t;
    t.Headers = {QStringLiteral("A")};
    // About 8 MB: more FAT sectors than the header's 109 list.
    for (int r = 0; r < 60000; ++r) t.Rows.push_back({QString(130, QChar(u'a' + r % 26))});
    TTableSaver s(&t);
    const QByteArray file = s.Excel97Bytes();
    // One FAT sector covers 128 sectors, 64 KB, so 109 reach about 7.1 MB. Each of the 60000 cells
    // takes 143 bytes, 13 of them header and fields, about 8.6 MB together.
    EXPECT_GT(DWord(file, 44), 109u);
    EXPECT_GE(DWord(file, 72), 1u);
    bool ok = false;
    const std::vector<TRecord> records = ExcelRecords(file, ok);
    ASSERT_TRUE(ok);
    const TRecord& last = records[records.size() - 2];
    ASSERT_EQ(last.Type, 0x0204);
    EXPECT_EQ(Word(last.Body, 0), 59999);
    EXPECT_EQ(BiffString(last.Body, 6), QString(130, QChar(u'a' + 59999 % 26)));
}

// ---- Writing files

class TableSaverFileTest : public ::testing::Test {
public:
    TMachineFixture M;
    // Only C:\Out is set up, and the test of failed writes counts on C:\Missing not being there.
    void SetUp() override {
        M.Folder(QStringLiteral("C:\\Out"));
        M.Open();
    }
};

TEST_F(TableSaverFileTest, EveryWriterStoresItsBytesAndReplacesTheFile) {
    const TTestTable t = SmallTable();
    TTableSaver s(&t);
    // Expected comes from the matching bytes method of the same saver, so this checks that a
    // writer passes its arguments on and stores the result; the contents themselves are held
    // against the golden files.
    struct TWriterCase {
        const char* Label;
        std::function<bool(const QString&)> Save;
        QByteArray Expected;
    } cases[] = {
        {"text", [&](const QString& f) { return s.SaveAsText(f, kProduct); }, s.TextBytes(kProduct)},
        {"csv", [&](const QString& f) { return s.SaveAsCsv(f, QStringLiteral(","), QString(), true); },
         s.CsvBytes(QStringLiteral(","), QString(), true)},
        {"excel", [&](const QString& f) { return s.SaveAsExcel97(f); }, s.Excel97Bytes()},
        {"sql", [&](const QString& f) { return s.SaveAsSqlInsert(f); }, s.SqlInsertBytes()},
        {"html", [&](const QString& f) { return s.SaveAsHtml(f, kProduct, kDate, kTime, kStamp, kProduct); },
         s.HtmlBytes(kProduct, kDate, kTime, kStamp, kProduct)},
        {"xhtml",
         [&](const QString& f) { return s.SaveAsXhtml(f, kProduct, kDate, kTime, kStamp, kProduct); },
         s.XhtmlBytes(kProduct, kDate, kTime, kStamp, kProduct)},
        {"xml1", [&](const QString& f) { return s.SaveAsXml1(f, kProduct, kDate, kTime, kStamp, kProduct); },
         s.XmlBytes(1, kProduct, kDate, kTime, kStamp)},
        {"xml2", [&](const QString& f) { return s.SaveAsXml2(f, kProduct, kDate, kTime, kStamp, kProduct); },
         s.XmlBytes(2, kProduct, kDate, kTime, kStamp)},
        {"xml3", [&](const QString& f) { return s.SaveAsXml3(f, kProduct, kDate, kTime, kStamp, kProduct); },
         s.XmlBytes(3, kProduct, kDate, kTime, kStamp)},
        {"email", [&](const QString& f) { return s.SaveAsEmail(f, kProduct, kDate); },
         s.EmailBytes(kProduct, kDate)},
        {"base64", [&](const QString& f) { return s.SaveAsBase64(f); },
         s.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be64)},
        {"base16", [&](const QString& f) { return s.SaveAsBase16(f); },
         s.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be16)},
        {"raw", [&](const QString& f) { return s.SaveAsRaw(f); }, s.RawBytes()},
    };
    for (const TWriterCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const QString file = QStringLiteral("C:\\Out\\list.") + QString::fromLatin1(c.Label);
        // The old file is longer than some of the new ones, so a write that did not replace it
        // whole would leave a tail behind and fail the comparison.
        ASSERT_TRUE(WriteWholeFileAtomic(file, QByteArray("old contents, longer than some of the new ones")));
        ASSERT_TRUE(c.Save(file));
        EXPECT_EQ(s.LastError(), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(M.ReadHost(file), c.Expected);
    }
}

TEST_F(TableSaverFileTest, AFailedWriteKeepsTheOldFileAndGivesTheReason) {
    const TTestTable t = SmallTable();
    TTableSaver s(&t);
    EXPECT_FALSE(s.SaveAsRaw(QStringLiteral("C:\\Missing\\list.dat")));
    EXPECT_EQ(s.LastError(), DWORD(ERROR_PATH_NOT_FOUND));
    const QString file = QStringLiteral("C:\\Out\\kept.csv");
    ASSERT_TRUE(WriteWholeFileAtomic(file, "old"));
    // The folder exists and the file can be read, so the read-only attribute is what has to stop
    // the replacement.
    ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(s.SaveAsCsv(file, QStringLiteral(","), QString(), true));
    EXPECT_EQ(s.LastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(M.ReadHost(file), QByteArray("old"));
}

TEST_F(TableSaverFileTest, MarkupWithoutATableWritesNothing) {
    TTableSaver s(nullptr);
    // Without a table the call reports success but creates no file, so a true result alone does
    // not mean that there is something to open.
    EXPECT_TRUE(s.SaveAsHtml(QStringLiteral("C:\\Out\\none.html"), kProduct, kDate, kTime, kStamp, kProduct));
    EXPECT_FALSE(M.HostExists(QStringLiteral("C:\\Out\\none.html")));
}

// ---- A results list as a table

class ListTableTest : public ResultsListTest {};

TEST_F(ListTableTest, ReadsItemRowsInListOrderWithoutTheGroupColumn) {
    RegistryColumns();
    Group(QStringLiteral("First"), {QStringLiteral("HKCU\\A|x|1|old"), QStringLiteral("HKCU\\B")});
    Group(QStringLiteral("Second"),
          {QStringLiteral("<img src=\"warn.png\">pic</img>HKLM\\C|y|2|gone|extra|strings")});
    const TAdvOutlookListTableWrapper w(L.get(), false);
    // The second argument false takes the rows whether or not they are ticked. Row numbers run on
    // across the groups, so the one row of the second group is row 2.
    ASSERT_EQ(w.GetColumnCount(), 4);
    EXPECT_EQ(w.GetColumnHeader(0), QStringLiteral("Key"));
    EXPECT_EQ(w.GetColumnHeader(3), QStringLiteral("Reason for deletion"));
    ASSERT_EQ(w.GetRowCount(), 3);
    EXPECT_EQ(w.GetValue(0, 0), QStringLiteral("HKCU\\A"));
    EXPECT_EQ(w.GetValue(0, 3), QStringLiteral("old"));
    // Cells beyond a row's strings are empty.
    EXPECT_EQ(w.GetValue(1, 0), QStringLiteral("HKCU\\B"));
    EXPECT_EQ(w.GetValue(1, 2), QString());
    // The picture tag is gone; strings beyond the columns are never read.
    EXPECT_EQ(w.GetValue(2, 0), QStringLiteral("HKLM\\C"));
    // Column 4 is the first one past the headings. The row does have a string there, "extra", but
    // the column count decides.
    EXPECT_EQ(w.GetValue(2, 4), QString());
}

TEST_F(ListTableTest, ExportsOnlyTheRowsThatPassTheFilter) {
    SoftwareColumns();
    Group(QStringLiteral("G"), {QStringLiteral("Abacus"), QStringLiteral("Xylo"), QStringLiteral("Abba")});
    Show();
    L->SetInFilterModeEx(true, QString());
    // The match ignores letter case, so "ab" finds Abacus and Abba; the row between them drops out
    // and Abba moves up to row 1.
    L->SetFilterText(QStringLiteral("ab"));
    const TAdvOutlookListTableWrapper w(L.get(), false);
    ASSERT_EQ(w.GetRowCount(), 2);
    EXPECT_EQ(w.GetValue(0, 0), QStringLiteral("Abacus"));
    EXPECT_EQ(w.GetValue(1, 0), QStringLiteral("Abba"));
}

TEST_F(ListTableTest, ReadsEveryRowOfAListWithManyGroups) {
    SoftwareColumns();
    for (int g = 0; g < 150; ++g) Group(QStringLiteral("Group %1").arg(g), {QStringLiteral("Row %1").arg(g)});
    const TAdvOutlookListTableWrapper w(L.get(), false);
    ASSERT_EQ(w.GetRowCount(), 150);
    EXPECT_EQ(w.GetValue(149, 0), QStringLiteral("Row 149"));
}

TEST_F(ListTableTest, SavingOnlySelectedTakesTickedRows) {
    SoftwareColumns();
    TOutlookGroup* G =
        Group(QStringLiteral("G"), {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    L->CheckItem(Child(G, 1), true);
    const TAdvOutlookListTableWrapper w(L.get(), true);
    ASSERT_EQ(w.GetRowCount(), 1);
    EXPECT_EQ(w.GetValue(0, 0), QStringLiteral("two"));
    // Without tick boxes the selection counts.
    // (a cleared selection takes the ticked rows, so the tick goes first)
    L->CheckItem(Child(G, 1), false);
    L->SetCheckBoxes(false);
    // The selection is cleared first so that the third row is the only one that can count.
    L->UnselectAll();
    L->SelectItem(Child(G, 2));
    const TAdvOutlookListTableWrapper s(L.get(), true);
    ASSERT_EQ(s.GetRowCount(), 1);
    EXPECT_EQ(s.GetValue(0, 0), QStringLiteral("three"));
}

}  // namespace
