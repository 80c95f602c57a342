// The export formats read back by real readers: a table of hostile cells
// (quotes, commas, line breaks, control characters, lone surrogates,
// non-Latin text) over 2,000 rows goes through each format into a file of a
// temporary folder, and Python's csv, email, html and XML modules, xmllint,
// sqlite3 and xlrd read it. Every cell must come back as written, or as the
// format's documented replacement: the ANSI code page's "?" in the text
// formats, U+FFFD in markup (and apostrophes for the accents in XML) and
// for the Excel sheet's lone surrogates, the tab-separated text's removed
// tabs and blanks for line breaks. A reader that is not installed skips its
// format.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "components/table_saver.h"
#include "platform/codepage.h"
#include "support/machine_fixture.h"
#include "test_table.h"

namespace {

// Each text is awkward for at least one format. The tests compute what they expect from these
// cells, so a new one needs no expected text of its own, but its number matters to HostileTable.
QStringList HostileCells() {
    return {
        QStringLiteral("\"starts with a quote"),
        QStringLiteral("an unbalanced \" quote"),
        QStringLiteral("tidy.exe,1"),
        QStringLiteral("it's"),
        QStringLiteral("line one\r\nline two"),
        QStringLiteral("line feed\nonly"),
        QStringLiteral("return\ronly"),
        QStringLiteral("tab\there"),
        QStringLiteral("controls \x01\x08\x0B\x0C\x1F\x7F end"),
        QString(QChar(0xD800)) + QStringLiteral(" lone high"),
        QStringLiteral("lone low ") + QChar(0xDC01),
        QStringLiteral("not characters ") + QChar(0xFFFE) + QChar(0xFFFF),
        QStringLiteral("\u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5\u672C\u8A9E ") +
            QString::fromUcs4(U"\U0001F600"),
        QStringLiteral("Caf\u00E9 \u20AC 5 \u00A9"),
        QStringLiteral("grave ` and acute \u00B4"),
        QStringLiteral("<b>&amp; markup</b>"),
        QStringLiteral("  two  blanks  "),
        QString(),
        QStringLiteral("=1+1"),
        QStringLiteral("C:\\Windows\\ 100% %s"),
        QStringLiteral("'); DROP TABLE x; --"),
        QStringLiteral("\"\""),
    };
}

// Columns: the row number, then hostile cells in turn.
TTestTable HostileTable() {
    TTestTable t;
    // The second heading has a comma and quotes and the third a Greek letter, so the headings are
    // put to the same trial as the cells.
    t.Headers = {QStringLiteral("Row"), QStringLiteral("Name, \"first\""), QStringLiteral("Value\u03A9"),
                 QStringLiteral("Reason")};
    const QStringList cells = HostileCells();
    // Each row takes three cells in turn, and the index wraps round: with 22 cells, row 7 takes
    // 21, 0 and 1. Since 3 and 22 have no common factor, each cell comes up in each of the three
    // columns. With a count divisible by 3, a column would see only a third of them.
    for (int r = 0; r < 2000; ++r)
        t.Rows.push_back({QStringLiteral("row %1").arg(r), cells[(r * 3) % cells.size()],
                          cells[(r * 3 + 1) % cells.size()], cells[(r * 3 + 2) % cells.size()]});
    return t;
}

// What the ANSI code page gives back of a text.
QString Ansi(const QString& Text) {
    // The expected text goes to the code page and back, so it loses what the page cannot hold: an
    // omega is expected as "?", while an e with acute stays.
    return UnicodeFromAnsi(AnsiFromUnicode(Text));
}

QString LinesAsBlanks(QString Text) {
    // The pair has to go first. Otherwise "line one\r\nline two" would get two blanks where one is
    // expected.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Text.replace(u'\r', u' ');
    Text.replace(u'\n', u' ');
    return Text;
}

// Exit stays -1 for a program that did not start, and is also -1 for one that crashed, so an Exit
// of 0 can't come from either.
struct TRun {
    bool Started = false;
    int Exit = -1;
    QByteArray Out, Err;
};

// Runs a program without a shell, so the file names and scripts need no quoting. It waits for the
// program and hands back its output and errors.
TRun RunReader(const QString& Program, const QStringList& Arguments, const QByteArray& Input = {}) {
    TRun run;
    QProcess p;
    p.start(Program, Arguments);
    if (!p.waitForStarted(10000)) return run;
    run.Started = true;
    p.write(Input);
    // Ends the program's input. A reader that takes its commands from there, as sqlite3 does,
    // would otherwise wait for more.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // The exit code means nothing after a crash, so -1 stands in for it.
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = p.readAllStandardOutput();
    run.Err = p.readAllStandardError();
    return run;
}

// A Python 3 that has the module (Debian's, where pyenv or a venv shadows it).
QString PythonWith(const char* Module) {
    // Tries the system's Python before the one on the search path. An absolute path is only
    // checked for existence; a bare name is looked up.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        const QString path = candidate.startsWith(u'/') ? (QFile::exists(candidate) ? candidate : QString())
                                                        : QStandardPaths::findExecutable(candidate);
        if (path.isEmpty()) continue;
        // Importing the module is the test: a Python that is there but lacks it exits with an
        // error, and the next candidate gets its turn.
        const TRun r =
            RunReader(path, {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(Module))});
        if (r.Started && r.Exit == 0) return path;
    }
    // An empty path tells the calling test to skip.
    return {};
}

// The rows a reader printed as JSON: a list of lists of texts.
std::vector<QStringList> JsonRows(const QByteArray& Json) {
    std::vector<QStringList> rows;
    // Output that is not JSON gives an empty array and so no rows, which the callers then report
    // as a wrong row count.
    for (const QJsonValue& row : QJsonDocument::fromJson(Json).array()) {
        QStringList cells;
        // Only JSON strings give their text here. A cell that a reader took for a number arrives
        // empty and fails the comparison, so digits have to come back as text.
        for (const QJsonValue& cell : row.toArray()) cells << cell.toString();
        rows.push_back(cells);
    }
    return rows;
}

// Decodes Windows-1252 as the program writes it; the five bytes the code page
// leaves unused come back as the control characters Windows maps them to.
const char* const kPythonAnsi = R"(
import codecs
def _unused(e):
    return (''.join(chr(b) for b in e.object[e.start:e.end]), e.end)
codecs.register_error('unused', _unused)
def ansi(b):
    return b.decode('cp1252', 'unused')
)";

// Each test gets its own table and its own folder, which is deleted with the fixture. Write puts
// the exported bytes into a file, PythonRows lets a script read it, and ExpectRows compares the
// result with the table.
class TableSaverReadersTest : public ::testing::Test {
public:
    TTestTable Table = HostileTable();
    QTemporaryDir Dir;

    // Gives an empty path when the file can't be opened or is not written in full; the tests check
    // for that before they start a reader. The file is closed on return, so the reader finds all
    // the bytes.
    QString Write(const QString& Name, const QByteArray& Bytes) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size()) return {};
        return path;
    }
    // Runs a Python reader on File; it prints the rows as JSON.
    std::vector<QStringList> PythonRows(const QString& Python, const QString& Script, const QString& File) {
        // The decoder is put in front of the script, so a script can call ansi() without defining
        // it. With -c, the file name is what the script sees as sys.argv[1].
        const TRun r = RunReader(Python, {QStringLiteral("-c"), QLatin1String(kPythonAnsi) + Script, File});
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // After a failure the rows come back empty or wrong and the comparison fails as well.
        EXPECT_TRUE(r.Started);
        EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
        return JsonRows(r.Out);
    }
    // Compares with the fixture's own table only; tests that export other tables compare by
    // themselves. Expected turns a cell as written into the cell that the format should give back.
    void ExpectRows(const std::vector<QStringList>& Got,
                    const std::function<QString(const QString&)>& Expected, int FirstColumn = 0) {
        // The counts are checked before the cells, so the loops below can't reach past the rows
        // that were read.
        ASSERT_EQ(Got.size(), Table.Rows.size());
        for (std::size_t r = 0; r < Got.size(); ++r) {
            const QStringList& row = Table.Rows[r];
            // Got lacks the first FirstColumn columns, so table column c stands at c -
            // FirstColumn. With 0 all four columns are compared.
            ASSERT_EQ(Got[r].size(), row.size() - FirstColumn) << "row " << r;
            for (qsizetype c = FirstColumn; c < row.size(); ++c)
                ASSERT_EQ(Got[r][c - FirstColumn], Expected(row[c]))
                    << "row " << r << " column " << c << ": " << row[c].toStdString();
        }
    }
};

TEST_F(TableSaverReadersTest, SeparatedValuesReadBackThroughPythonsCsvModule) {
    const QString python = PythonWith("csv");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    const TTableSaver saver(&Table);
    // DELIMITER and DECODE are placeholders that are filled in for each case. The empty newline
    // setting keeps CR and LF inside the cells as they are in the file. Empty rows at the end are
    // dropped, and with None for DECODE the decoding step is passed over.
    const QString reader = QStringLiteral(R"(
import csv, io, json, sys, base64
text = ansi(open(sys.argv[1], 'rb').read())
rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=DELIMITER))
while rows and rows[-1] == []: rows.pop()
if DECODE: rows = [[ansi(DECODE(cell)) for cell in row] for row in rows]
print(json.dumps(rows))
)");
    // Delimiter and Decode are pieces of Python source, which is why the delimiter carries its own
    // quotes. Headings has to agree with the last flag given to CsvBytes, since it tells the test
    // to expect a first row that is not in Table.Rows.
    struct TCsvCase {
        const char* Label;
        QByteArray Bytes;
        const char* Delimiter;
        const char* Decode;
        bool Headings;
        std::function<QString(const QString&)> Expected;
    } cases[] = {
        {"comma-separated", saver.CsvBytes(QStringLiteral(","), QString(), true), "','", "None", true,
         [](const QString& v) { return Ansi(v); }},
        // Tabs are removed and line breaks become blanks; quotes come back.
        {"tab-separated", saver.CsvBytes(QStringLiteral("\t"), QStringLiteral("\"%s\""), false), "'\\t'",
         "None", false, [](const QString& v) { return Ansi(LinesAsBlanks(QString(v).remove(u'\t'))); }},
        {"base64", saver.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be64), "','",
         "base64.b64decode", false, [](const QString& v) { return Ansi(v); }},
        {"base16", saver.CsvBytes(QStringLiteral(","), QStringLiteral("\"%s\""), false, be16), "','",
         "base64.b16decode", false, [](const QString& v) { return Ansi(v); }},
    };
    for (const TCsvCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const QString file = Write(QString::fromLatin1(c.Label), c.Bytes);
        ASSERT_FALSE(file.isEmpty());
        // A fresh copy for each case, as the replacing below uses up the placeholders.
        QString script = reader;
        script.replace(QStringLiteral("DELIMITER"), QLatin1String(c.Delimiter));
        script.replace(QStringLiteral("DECODE"), QLatin1String(c.Decode));
        std::vector<QStringList> rows = PythonRows(python, script, file);
        // The heading row is checked by itself and then taken out, so that row r of the file lines
        // up with row r of the table.
        if (c.Headings) {
            ASSERT_FALSE(rows.empty());
            QStringList headings;
            for (const QString& h : Table.Headers) headings << Ansi(h);
            EXPECT_EQ(rows.front(), headings);
            rows.erase(rows.begin());
        }
        ExpectRows(rows, c.Expected);
    }
}

TEST_F(TableSaverReadersTest, MarkupIsWellFormedForXmllintAndReadsBackInPython) {
    const QString python = PythonWith("xml.etree.ElementTree");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    const TTableSaver saver(&Table);
    const QString p = QStringLiteral("Vexlo"), d = QStringLiteral("27.05.2013"),
                  t = QStringLiteral("14:05:09"), s = QStringLiteral("41421.5");
    // The XML encoder writes grave and acute accents as apostrophes.
    const auto markup = [](const QString& v) {
        return MarkupCharacters(v, false).replace(u'`', u'\'').replace(u'\u00B4', u'\'');
    };
    // Cells picks the rows out of each layout: it leaves out the datacount element where a layout
    // has one, and the first table row of the page, which holds the headings. ElementTree gives
    // None for an empty element, so "or ''" turns it back into an empty text.
    struct TXmlCase {
        const char* Label;
        QByteArray Bytes;
        int Replaced;
        const char* Cells;  // Python: the rows of the parsed document's root
    } cases[] = {
        {"layout1.xml",
         {},
         0,
         "[[e.text or '' for e in item if e.tag != 'datacount'] for item in root.find('items')]"},
        {"layout2.xml", {}, 0, "[[e.text or '' for e in item] for item in root.find('items')]"},
        {"layout3.xml",
         {},
         0,
         "[[e.text or '' for e in item if e.tag != 'datacount'] for item in root.find('items')]"},
        {"page.xhtml",
         {},
         0,
         "[[e.text or '' for e in tr] for tr in root.iter('{http://www.w3.org/1999/xhtml}tr')][1:]"},
    };
    // The bytes are made after the array, because each call writes its count of replaced
    // characters into the entry that also takes its bytes.
    cases[0].Bytes = saver.XmlBytes(1, p, d, t, s, &cases[0].Replaced);
    cases[1].Bytes = saver.XmlBytes(2, p, d, t, s, &cases[1].Replaced);
    cases[2].Bytes = saver.XmlBytes(3, p, d, t, s, &cases[2].Replaced);
    cases[3].Bytes = saver.XhtmlBytes(p, d, t, s, p, &cases[3].Replaced);
    // Adds up the replacements of the single cells, each with a counter of its own. All four
    // documents must report this same total.
    int expectedReplaced = 0;
    for (const QStringList& row : Table.Rows)
        for (const QString& cell : row) {
            int n = 0;
            MarkupCharacters(cell, false, &n);
            expectedReplaced += n;
        }
    // Makes sure that the table does hold characters to replace; with none, the counts would agree
    // at 0 and show nothing.
    ASSERT_GT(expectedReplaced, 0);
    for (const TXmlCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Replaced, expectedReplaced);
        const QString file = Write(QString::fromLatin1(c.Label), c.Bytes);
        ASSERT_FALSE(file.isEmpty());
        // xmllint only checks here: it prints no document and fetches nothing from the network.
        const TRun lint = RunReader(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), file});
        ASSERT_TRUE(lint.Started);
        EXPECT_EQ(lint.Exit, 0) << lint.Err.left(2000).toStdString();
        // Warnings go to the error output without changing the exit code, so that has to be empty
        // too.
        EXPECT_TRUE(lint.Err.isEmpty()) << lint.Err.left(2000).toStdString();
        const QString script = QStringLiteral(R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(json.dumps(%1))
)")
                                   .arg(QLatin1String(c.Cells));
        ExpectRows(PythonRows(python, script, file), markup);
    }
}

TEST_F(TableSaverReadersTest, HtmlReadsBackInPythonsHtmlParser) {
    const QString python = PythonWith("html.parser");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    const TTableSaver saver(&Table);
    int replaced = 0;
    const QString file =
        Write(QStringLiteral("page.html"),
              saver.HtmlBytes(QStringLiteral("Vexlo"), QStringLiteral("d"), QStringLiteral("t"),
                              QStringLiteral("s"), QStringLiteral("Vexlo"), &replaced));
    ASSERT_FALSE(file.isEmpty());
    // Only shows that something was replaced; which characters is settled by comparing the cells
    // below.
    EXPECT_GT(replaced, 0);
    // The parser may hand over the text of one cell in several pieces, so they are joined until
    // the cell ends. Text outside a td is passed over. Reading as Latin-1 can't fail on any byte,
    // so a wrong character shows up as a wrong cell and not as an error. The first row, with the
    // headings, is dropped.
    const QString script = QStringLiteral(R"(
import json, sys
from html.parser import HTMLParser
class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag == 'td': self.cell = ''
    def handle_endtag(self, tag):
        if tag == 'td': self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = Cells()
p.feed(open(sys.argv[1], 'rb').read().decode('latin-1'))
p.close()
print(json.dumps(p.rows[1:]))
)");
    // Blanks and grave accents stay; what HTML 4 cannot hold is U+FFFD.
    ExpectRows(PythonRows(python, script, file), [](const QString& v) { return MarkupCharacters(v, true); });
}

TEST_F(TableSaverReadersTest, SqlStatementsRunInSqlite) {
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) GTEST_SKIP() << "sqlite3 is not installed";
    const TTableSaver saver(&Table);
    const QString file = Write(QStringLiteral("list.sql"), saver.SqlInsertBytes());
    ASSERT_FALSE(file.isEmpty());
    // The table must exist before the exported statements run; its columns have no type, so SQLite
    // keeps the texts as they are. The cells are asked for in hex because they hold line breaks
    // and code page bytes, which would upset splitting the output at line ends and bars. The order
    // by rowid is the order of insertion.
    const QByteArray input =
        "CREATE TABLE [table] (c0, c1, c2, c3);\n.read " + QFile::encodeName(file) +
        "\n.separator |\nSELECT hex(c0), hex(c1), hex(c2), hex(c3) FROM [table] ORDER BY "
        "rowid;\n";
    const TRun r = RunReader(sqlite, {QStringLiteral(":memory:")}, input);
    ASSERT_TRUE(r.Started);
    EXPECT_EQ(r.Exit, 0);
    // A statement that SQLite rejects is reported on the error output, and comparing rows would
    // then say little, so the test stops here.
    ASSERT_TRUE(r.Err.isEmpty()) << r.Err.left(2000).toStdString();
    std::vector<QStringList> rows;
    for (const QByteArray& line : r.Out.split('\n')) {
        // The output ends with a line break, which leaves one empty piece after the last row.
        if (line.isEmpty()) continue;
        QStringList cells;
        // Undoes the hex first and then the code page, which gives the text that the statement
        // stored.
        for (const QByteArray& hex : line.split('|')) cells << UnicodeFromAnsi(QByteArray::fromHex(hex));
        rows.push_back(cells);
    }
    // The shell reads its input by lines and drops the CR of a CR LF, also inside a literal.
    ExpectRows(
        rows, [](const QString& v) { return Ansi(v).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); });
}

TEST_F(TableSaverReadersTest, TheMailDeclaresWhatItsBodyHolds) {
    const QString python = PythonWith("email");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    // The payload is decoded by the transfer encoding and the character set that the mail itself
    // names, so a header that does not fit the body gives a wrong text or an error. The four
    // answers come as one row so that PythonRows can read them.
    const QString script = QStringLiteral(R"(
import email, json, sys
m = email.message_from_bytes(open(sys.argv[1], 'rb').read())
body = m.get_payload(decode=True).decode(m.get_content_charset())
print(json.dumps([[m.get_content_charset(), m['Content-Transfer-Encoding'], body, m['X-Generator']]]))
)");
    // Plain ASCII with short lines, which can go out as 7bit; the hostile table needs
    // quoted-printable.
    TTestTable plain;
    plain.Headers = {QStringLiteral("A"), QStringLiteral("B")};
    plain.Rows = {{QStringLiteral("ascii"), QStringLiteral("only")}};
    struct TMailCase {
        const char* Label;
        const TTestTable* Table;
        const char* Encoding;
    } cases[] = {{"hostile", &Table, "quoted-printable"}, {"plain", &plain, "7bit"}};
    for (const TMailCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TTableSaver saver(c.Table);
        const QString file = Write(QString::fromLatin1(c.Label) + QStringLiteral(".eml"),
                                   saver.EmailBytes(QStringLiteral("Vexlo"), QStringLiteral("27.05.2013")));
        ASSERT_FALSE(file.isEmpty());
        const std::vector<QStringList> got = PythonRows(python, script, file);
        // Both counts are checked before got[0] and its four entries are used.
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].size(), 4);
        EXPECT_EQ(got[0][0], QStringLiteral("windows-1252"));
        EXPECT_EQ(got[0][1], QLatin1String(c.Encoding));
        EXPECT_EQ(got[0][3], QStringLiteral("Vexlo"));
        // For the plain table this is "Data fields are: A, B", an empty line, and "ascii, only",
        // each closed by CR LF. The cells are joined without quoting, so their own commas and line
        // breaks stay in the text.
        QString body = QStringLiteral("Data fields are: ") + c.Table->Headers.join(QStringLiteral(", ")) +
                       QStringLiteral("\r\n\r\n");
        for (const QStringList& row : c.Table->Rows)
            body += row.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
        EXPECT_EQ(got[0][2], Ansi(body));
        // Every line of the file keeps to the 76 characters of quoted-printable.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Splitting at LF leaves the CR on each line, so 76 characters may show as 77.
        for (const QByteArray& line : f.readAll().split('\n')) EXPECT_LE(line.size(), 77);
    }
}

// A text as an Excel cell holds it: every lone surrogate as U+FFFD, at most 32,767 characters.
QString ExcelCell(const QString& Text) {
    // Qt's UTF-32 takes every lone surrogate as U+FFFD.
    const QList<uint> points = Text.left(32767).toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

TEST_F(TableSaverReadersTest, TheExcelFileOpensInXlrd) {
    const QString python = PythonWith("xlrd");
    if (python.isEmpty()) GTEST_SKIP() << "xlrd (python3-xlrd) is not installed";
    const QString script = QStringLiteral(R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
print(json.dumps([[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]))
)");
    // Texts longer than a LABEL record, some past a record of the shared strings.
    TTestTable longTexts;
    longTexts.Headers = {QStringLiteral("Short"), QStringLiteral("Long")};
    const QStringList cells = HostileCells();
    // The lengths repeat every 10 rows and the cells every 22, so 300 rows bring many pairings of
    // the two. The length of 40000 is above what a cell holds and must come back cut to 32,767.
    for (int r = 0; r < 300; ++r) {
        const int length = QList<int>{255, 256, 300, 4111, 8219, 8224, 9000, 20000, 32767, 40000}[r % 10];
        const QString cell = cells[r % cells.size()];
        // Repeats the cell until the text is long enough and then cuts it to the exact length. The
        // blank added each time also lets the loop end for the empty cell, which gives a text of
        // blanks.
        QString text = cell;
        while (text.size() < length) text += u' ' + cell;
        longTexts.Rows.push_back({cell, text.left(length)});
    }
    TTestTable limit, pastLimit;
    limit.Headers = pastLimit.Headers = {QStringLiteral("Row")};
    // One table fills the sheet exactly and the other has a single row more, so both sides of the
    // limit are tried.
    for (int r = 0; r < TTableSaver::ExcelMaxRows; ++r) limit.Rows.push_back({QString::number(r)});
    pastLimit.Rows = limit.Rows;
    pastLimit.Rows.push_back({QStringLiteral("left out")});
    // About 8 MB, past the FAT sectors the compound document's header lists.
    TTestTable large;
    large.Headers = {QStringLiteral("Text")};
    for (int r = 0; r < 60000; ++r) large.Rows.push_back({QString(130, QChar(u'a' + r % 26))});
    // Rows is how many rows the sheet should hold. The sheet has no heading row, so its row r is
    // row r of the table.
    struct TSheetCase {
        const char* Label;
        TTestTable* Table;
        int Rows;
    } cases[] = {{"hostile", &Table, int(Table.Rows.size())},
                 {"long texts", &longTexts, int(longTexts.Rows.size())},
                 {"a full sheet", &limit, TTableSaver::ExcelMaxRows},
                 {"one row past it", &pastLimit, TTableSaver::ExcelMaxRows},
                 {"large", &large, int(large.Rows.size())}};
    for (const TSheetCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TTableSaver saver(c.Table);
        // Starts at a value that can't be right, so a call that leaves it alone is noticed even
        // where 0 is expected.
        int leftOut = -1;
        const QString file =
            Write(QString::fromLatin1(c.Label) + QStringLiteral(".xls"), saver.Excel97Bytes(&leftOut));
        ASSERT_FALSE(file.isEmpty());
        // For the table one row past the limit this is 1, and for the others 0.
        EXPECT_EQ(leftOut, int(c.Table->Rows.size()) - c.Rows);
        const std::vector<QStringList> got = PythonRows(python, script, file);
        ASSERT_EQ(got.size(), std::size_t(c.Rows));
        // Goes over the rows that fit. A row past the limit is not looked for, as the counts above
        // have already accounted for it.
        for (int r = 0; r < c.Rows; ++r) {
            const QStringList& row = c.Table->Rows[std::size_t(r)];
            ASSERT_EQ(got[std::size_t(r)].size(), row.size()) << "row " << r;
            for (qsizetype col = 0; col < row.size(); ++col)
                ASSERT_EQ(got[std::size_t(r)][col], ExcelCell(row[col]))
                    << "row " << r << " column " << col << ": " << row[col].left(80).toStdString();
        }
    }
}

}  // namespace
