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
#define VEXLO_TEST_DATA "."
#endif

namespace {

// Two columns, three rows: a comma, a tab, markup characters, an apostrophe,
// a blank row, é, €, and Ω, which the ANSI code page lacks.
TTestTable SmallTable() {
    TTestTable t;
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

const QString kProduct = QStringLiteral("Vexlo");
const QString kDate = QStringLiteral("27.05.2013");
const QString kTime = QStringLiteral("14:05:09");
const QString kStamp = QStringLiteral("41421.5868");

struct TFormatCase {
    const char* Name;
    std::function<QByteArray(const TTableSaver&)> Bytes;
};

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

QByteArray Golden(const QString& Name) {
    QFile f(QStringLiteral(VEXLO_TEST_DATA "/table_saver/") + Name);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("missing golden file ") + Name.toUtf8();
    return f.readAll();
}

TEST(TableSaverGolden, EveryFormatMatchesItsGoldenFileByteForByte) {
    const TTestTable small = SmallTable();
    const TTestTable empty = EmptyTable();
    for (const TFormatCase& f : FormatCases()) {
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
    EXPECT_EQ(s.RawBytes(), QByteArray("a,b\r\nline one line two three four\r\n"));
    // Between quotes the separator is removed regardless of letter case; a bare
    // field is quoted only when it holds the separator as it is written.
    t.Rows = {{QStringLiteral("xSEPySepz"), QStringLiteral("b")}};
    EXPECT_EQ(s.GetCsv(QStringLiteral("sep"), QStringLiteral("\"%s\""), false, beNone),
              QStringLiteral("\"xyz\"sep\"b\"\r\n"));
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
        EXPECT_EQ(s.CsvBytes(QStringLiteral(","), QString(), true),
                  AnsiFromUnicode(QStringLiteral("A\r\n") + c.Csv + QStringLiteral("\r\n\r\n")));
        EXPECT_EQ(s.CsvBytes(QStringLiteral("\t"), QStringLiteral("\"%s\""), false),
                  AnsiFromUnicode(c.Tab + QStringLiteral("\r\n\r\n")));
        EXPECT_EQ(s.SqlInsertBytes(), AnsiFromUnicode(QStringLiteral("INSERT INTO [table] VALUES (") + c.Sql +
                                                      QStringLiteral(");\r\n")));
        int replaced = -1;
        const QByteArray xml = s.XmlBytes(2, kProduct, kDate, kTime, kStamp, &replaced);
        EXPECT_TRUE(xml.contains("<data id=\"0\">" + c.Xml.toLatin1() + "</data>")) << xml.toStdString();
        EXPECT_EQ(replaced, c.Xml.count(QStringLiteral("&#65533;")));
        const QByteArray html = s.HtmlBytes(kProduct, kDate, kTime, kStamp, kProduct);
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
    const QByteArray plain = s.EmailBytes(kProduct, kDate);
    EXPECT_TRUE(plain.contains("\r\nContent-Type: text/plain; charset=\"windows-1252\"\r\n"));
    EXPECT_TRUE(plain.contains("\r\nContent-Transfer-Encoding: 7bit\r\n"));
    EXPECT_TRUE(plain.endsWith("\r\n\r\nData fields are: A\r\n\r\nplain\r\n"));
    // Bytes above 127, a line break in a cell and a long line go quoted-printable.
    t.Rows = {{QStringLiteral("Caf\u00E9 = \u20AC\r\nnext ") + QString(80, u'x')}};
    const QByteArray coded = s.EmailBytes(kProduct, kDate);
    EXPECT_TRUE(coded.contains("\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
    EXPECT_TRUE(coded.contains("\r\nCaf=E9 =3D =80=0D=0Anext xxx")) << coded.toStdString();
    for (const QByteArray& line : coded.split('\n')) EXPECT_LE(line.size(), 77);
}

TEST(TableSaverFormats, TextLeavesOutBlankRowsAndEmailKeepsThem) {
    TTestTable t;
    t.Headers = {QStringLiteral("A"), QStringLiteral("B")};
    t.Rows = {{QStringLiteral(" "), QStringLiteral("<TR>,</tr>")}, {QStringLiteral("x"), QString()}};
    const TTableSaver s(&t);
    EXPECT_EQ(s.TextBytes(QStringLiteral("P")), QByteArray("P\r\n\r\nData fields are: A, B\r\n\r\nx, \r\n"));
    EXPECT_TRUE(s.EmailBytes(QStringLiteral("P"), QStringLiteral("d"))
                    .endsWith("Data fields are: A, B\r\n\r\n ,\x20<TR>,</tr>\r\nx, \r\n"));
}

TEST(TableSaverFormats, XmlNamesComeFromHeadingsOrTheColumnNumber) {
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
        const QByteArray column = "  <column id=\"0\">" + c.Column.toLatin1() + "</column>\r\n";
        EXPECT_TRUE(xml.contains(column)) << xml.toStdString();
        const QByteArray element =
            "    <" + c.Element.toLatin1() + " column_id=\"0\">v</" + c.Element.toLatin1() + ">\r\n";
        EXPECT_TRUE(xml.contains(element)) << xml.toStdString();
    }
}

TEST(TableSaverEncoders, EncodeAsTheirTablesSay) {
    EXPECT_EQ(XMLEncode(QStringLiteral("a&b'c\u00B4d`e\"f<g>h"), false),
              QStringLiteral("a&amp;b&apos;c&apos;d&apos;e&quot;f&lt;g&gt;h"));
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
    EXPECT_EQ(StrToBase64(QStringLiteral("\u00E9\u20AC")), QStringLiteral("6YA="));
    EXPECT_EQ(StrToBase64(QString()), QString());
    EXPECT_EQ(Latin1WithCharacterReferences(QStringLiteral("\u00E9\u20AC\u03A9") +
                                            QString::fromUcs4(U"\U0001F600")),
              QByteArray("\xE9&#8364;&#937;&#128512;"));
}

// ---- Excel records read back

struct TRecord {
    quint16 Type = 0;
    QByteArray Body;
};

std::vector<TRecord> Records(const QByteArray& Data, bool& Ok) {
    std::vector<TRecord> out;
    Ok = true;
    qsizetype at = 0;
    const auto word = [&](qsizetype p) { return quint16(quint8(Data[p]) | (quint8(Data[p + 1]) << 8)); };
    while (at < Data.size()) {
        if (at + 4 > Data.size()) return Ok = false, out;
        TRecord r;
        r.Type = word(at);
        const quint16 length = word(at + 2);
        if (at + 4 + length > Data.size()) return Ok = false, out;
        r.Body = Data.mid(at + 4, length);
        out.push_back(r);
        at += 4 + length;
    }
    return out;
}

quint16 Word(const QByteArray& B, int At) {
    return quint16(quint8(B[At]) | (quint8(B[At + 1]) << 8));
}

TEST(TableSaverExcel, RecordsReadBackColumnByColumn) {
    TTestTable t;
    t.Headers = {QStringLiteral("A"), QStringLiteral("B")};
    t.Rows = {{QStringLiteral("abc"), QStringLiteral("\u00E9")},
              {QString(), QStringLiteral("\u20AC\u03A9")},
              {QStringLiteral("x"), QStringLiteral("yz")}};
    TTableSaver s(&t);
    bool ok = false;
    const std::vector<TRecord> records = Records(s.Excel97Bytes(), ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(records.size(), 9u);
    // A BIFF4 worksheet, then the code page of its labels (1252).
    EXPECT_EQ(records[0].Type, 0x0409);
    EXPECT_EQ(records[0].Body, QByteArray("\x00\x00\x10\x00\x00\x00", 6));
    EXPECT_EQ(records[1].Type, 0x0042);
    EXPECT_EQ(records[1].Body, QByteArray("\xE4\x04", 2));
    const int expected[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (int i = 0; i < 6; ++i) {
        const TRecord& r = records[std::size_t(i) + 2];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Type, 0x0204);
        const int row = expected[i][0], col = expected[i][1];
        EXPECT_EQ(Word(r.Body, 0), row);
        EXPECT_EQ(Word(r.Body, 2), col);
        EXPECT_EQ(Word(r.Body, 4), 0);
        const QByteArray text = AnsiFromUnicode(t.Rows[std::size_t(row)][col]);
        EXPECT_EQ(Word(r.Body, 6), text.size());
        EXPECT_EQ(r.Body.mid(8), text);
    }
    // A cell of three letters: length 11, ending in those bytes.
    EXPECT_EQ(records[2].Body.size(), 11);
    EXPECT_TRUE(records[2].Body.endsWith("abc"));
    EXPECT_EQ(records[8].Type, 0x000A);
    EXPECT_TRUE(records[8].Body.isEmpty());
}

TEST(TableSaverExcel, StopsAtTheSheetsRowLimitAndClipsLongLabels) {
    TTestTable t;
    t.Headers = {QStringLiteral("A")};
    for (int r = 0; r < TTableSaver::ExcelMaxRows + 2; ++r) t.Rows.push_back({QString::number(r)});
    t.Rows[0][0] = QString(300, u'w');
    TTableSaver s(&t);
    int leftOut = -1;
    bool ok = false;
    const std::vector<TRecord> records = Records(s.Excel97Bytes(&leftOut), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(leftOut, 2);
    ASSERT_EQ(records.size(), std::size_t(TTableSaver::ExcelMaxRows) + 3);
    EXPECT_EQ(Word(records[2].Body, 6), 255);
    EXPECT_EQ(records[2].Body.size(), 255 + 8);
    const TRecord& last = records[records.size() - 2];
    EXPECT_EQ(TTableSaver::ExcelMaxRows, 16384);
    EXPECT_EQ(Word(last.Body, 0), 16383);
    EXPECT_EQ(last.Body.mid(8), QByteArray("16383"));
}

TEST(TableSaverExcel, AnEmptyTableHoldsBofAndEofOnly) {
    const TTestTable t = EmptyTable();
    TTableSaver s(&t);
    EXPECT_EQ(s.Excel97Bytes(), QByteArray("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00"
                                           "\x42\x00\x02\x00\xE4\x04\x0A\x00\x00\x00",
                                           20));
}

// ---- Writing files

class TableSaverFileTest : public ::testing::Test {
public:
    TMachineFixture M;
    void SetUp() override {
        M.Folder(QStringLiteral("C:\\Out"));
        M.Open();
    }
};

TEST_F(TableSaverFileTest, EveryWriterStoresItsBytesAndReplacesTheFile) {
    const TTestTable t = SmallTable();
    TTableSaver s(&t);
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
    ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(s.SaveAsCsv(file, QStringLiteral(","), QString(), true));
    EXPECT_EQ(s.LastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(M.ReadHost(file), QByteArray("old"));
}

TEST_F(TableSaverFileTest, MarkupWithoutATableWritesNothing) {
    TTableSaver s(nullptr);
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
    EXPECT_EQ(w.GetValue(2, 4), QString());
}

TEST_F(ListTableTest, ExportsOnlyTheRowsThatPassTheFilter) {
    SoftwareColumns();
    Group(QStringLiteral("G"), {QStringLiteral("Abacus"), QStringLiteral("Xylo"), QStringLiteral("Abba")});
    Show();
    L->SetInFilterModeEx(true, QString());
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
    L->UnselectAll();
    L->SelectItem(Child(G, 2));
    const TAdvOutlookListTableWrapper s(L.get(), true);
    ASSERT_EQ(s.GetRowCount(), 1);
    EXPECT_EQ(s.GetValue(0, 0), QStringLiteral("three"));
}

}  // namespace
