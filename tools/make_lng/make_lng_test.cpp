/*
 * Tests the language file builder and the English.lng kept in the source tree. The MakeLng tests
 * feed small sources to BuildLanguageFile and look at the bytes or the error text that come back.
 * The EnglishLngTest tests load the finished file through the program's own readers, so they show
 * whether builder and program agree on keys, header and list texts. The last of them searches the
 * program's sources for the texts they use and looks each one up in the file.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "core/safety_net.h"
#include "core/trans_handler.h"
#include "core/translation_file_reader.h"
#include "core/translation_interface.h"
#include "foundation/fast_ini_file.h"
#include "lng_builder.h"
#include "platform/message_box.h"
#include "support/core_fixture.h"
#include "support/test_env.h"

namespace {

const QString kHead = QStringLiteral(
    "[Header]\nProgDef = zq88/HXLite\nProgVersion = 2.1\nLangVersion = 3.4\nSyntaxVersion = 1\n"
    "[TranslationInfo]\nLanguage = English\n[Special]\nShowMessage =\n");

// A file that cannot be opened gives an empty array, so the caller has to test for that.
QByteArray ReadSourceFile(const char* Relative) {
    QFile file(QStringLiteral(VEXLO_SOURCE_DIR "/") + QLatin1String(Relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(MakeLng, BuildsTextsWindowsAndTheFiller) {
    QByteArray out;
    QString error;
    // The text of the combo box also supplies the "|||" without which the build would fail.
    ASSERT_TRUE(BuildLanguageFile(kHead + "# a remark\n[Misc]\n1 = n/a\n\nwindow TestForm\n0 = Caption\n"
                                          "button abc = Start\ncombobox ComboBox1 = |||a|||b|||\n",
                                  "test.txt", out, error))
        << error.toStdString();
    EXPECT_TRUE(out.startsWith("\xEF\xBB\xBF[Header]\r\nProgDef=zq88/HXLite\r\n"));
    EXPECT_EQ(out.size(), kLanguageFilePaddedSize);
    EXPECT_TRUE(out.contains("\r\n[TestForm]\r\n0=Caption\r\n7670Xl=Start\r\nE" +
                             GetItemCodeVer2Hash("ComboBox1").toUtf8() + "=|||a|||b|||\r\n"));
    // The pattern finds a line feed that follows anything but a CR.
    EXPECT_FALSE(QString::fromUtf8(out).contains(QRegularExpression("[^\r]\n")))
        << "every line ends with CR LF";
    TTranslationFileReader reader(true);
    ASSERT_TRUE(reader.LoadFromBytes(out));
    EXPECT_EQ(reader.Read("Misc", "1"), "n/a");
    EXPECT_EQ(reader.Read("Special", "ShowMessage"), "");
}

// The whole message is compared, so a change of wording or of line counting in BuildLanguageFile
// shows here. The error about section order names no line, because it is found after the lines
// have been read.
TEST(MakeLng, StopsWithFileAndLine) {
    struct TCase {
        const char* Label;
        QString Source;
        const char* Error;
    };
    const TCase cases[] = {
        {"duplicate key", kHead + "[Misc]\n1 = a\n1 = b\n",
         "t.txt:12: duplicate key \"1\" in section \"Misc\""},
        {"duplicate control", kHead + "window W\nbutton abc = a\nlabel x = y\nbutton abc = b\n",
         "t.txt:13: duplicate key \"7670Xl\" in section \"W\""},
        {"unknown kind", kHead + "window W\nknob abc = a\n", "t.txt:11: unknown kind \"knob\""},
        {"no kind", kHead + "window W\nabc = a\n", "t.txt:11: \"kind Component = caption\" was expected"},
        {"no equals sign", kHead + "[Misc]\njust text\n", "t.txt:11: a line \"key = text\" was expected"},
        {"text before a section", "1 = a\n" + kHead, "t.txt:1: text before the first section"},
        {"a section twice", kHead + "[Misc]\n[misc]\n", "t.txt:11: section \"misc\" is there already"},
        {"a remark mark in a text", kHead + "[Misc]\n1 = see http://x\n",
         "t.txt:11: a text cannot hold \"//\""},
        {"sections out of order", "[TranslationInfo]\n[Header]\n[Special]\n",
         "t.txt: section 1 must be \"Header\""},
    };
    for (const TCase& c : cases) {
        QByteArray out;
        QString error;
        EXPECT_FALSE(BuildLanguageFile(c.Source, "t.txt", out, error)) << c.Label;
        EXPECT_EQ(error, QString::fromUtf8(c.Error)) << c.Label;
    }

    QString big = kHead + "[Misc]\n1 = |||\n";
    for (int i = 2; i < 3200; ++i) big += QStringLiteral("%1 = %2\n").arg(i).arg(QString(100, u'x'));
    QByteArray out;
    QString error;
    EXPECT_FALSE(BuildLanguageFile(big, "t.txt", out, error));
    EXPECT_TRUE(error.contains("more than a language file may have")) << error.toStdString();

    // Forty lines of 65 or 66 bytes, the section line and the byte-order mark make 2,643 bytes.
    QString longHeader = "[Header]\n";
    for (int i = 0; i < 40; ++i) longHeader += QStringLiteral("K%1 = %2\n").arg(i).arg(QString(60, u'h'));
    EXPECT_FALSE(
        BuildLanguageFile(longHeader + "[TranslationInfo]\n[Special]\n1 = |||\n", "t.txt", out, error));
    EXPECT_EQ(error, "t.txt: the header must end within the first 2,000 bytes");
}

// Places the tree's English.lng on the fixture's machine before that is opened. A failed ASSERT in
// SetUp makes GoogleTest leave out the test body, so the tests can count on Bytes not being empty.
class EnglishLngTest : public testing::Test {
protected:
    void SetUp() override {
        Bytes = ReadSourceFile("data/Languages/English.lng");
        ASSERT_FALSE(Bytes.isEmpty());
        F.Machine.File(File, Bytes);
        F.Open();
    }
    const QString File = TCoreFixture::App("Languages\\English.lng");
    QByteArray Bytes;
    TCoreFixture F;
};

TEST_F(EnglishLngTest, IsALanguageFileOfThisProgram) {
    EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF[Header]\r\n"));
    // The builder holds the header to these first 2,000 bytes, so the mark has to be found within
    // them.
    EXPECT_TRUE(Bytes.left(2000).contains("zq88"));
    EXPECT_TRUE(IsValidTranslation(File, "zq88/HXLite", "2.1", "3.4"));
    // The update window reads the language's version with the INI store.
    TFastIniFile ini(File);
    EXPECT_EQ(ini.GetData(QStringLiteral("TranslationInfo"), QStringLiteral("Language"), QString()),
              "English");
    EXPECT_EQ(ini.GetData(QStringLiteral("TranslationInfo"), QStringLiteral("Version"), QString()), "1.0");

    TTranslator translator(4);
    ASSERT_TRUE(translator.LoadFile(File, "3.4"));
    EXPECT_EQ(translator.ReadTranslation("HiveScrubForm", "0"), "Registry Cleaner");
    // The section is asked for in lower case and must still be found. SkipEmptyParts drops the
    // empty pieces at both ends: "|||a|||b|||" would count as 2.
    EXPECT_EQ(translator.ReadTranslation("hivescrubform", "GH6rx4").split("|||", Qt::SkipEmptyParts).size(),
              14);
    EXPECT_EQ(translator.ReadMultiItemTranslation("HiveScrubForm", "GH6rx4", 13),
              "ActiveX/COM/DCOM/OLE/DDE scan");
    EXPECT_EQ(translator.ReadTranslation("Error Messages", "39"),
              "The file \"{1}\" is for another version of Vexlo, it might not work in this version.");
}

// The safety net's question says which key or value it is about.
TEST_F(EnglishLngTest, TheSafetyNetsQuestionNamesTheItem) {
    TTranslator translator(4);
    ASSERT_TRUE(translator.LoadFile(File, "3.4"));
    TSafetyNet net(translator.ReadTranslation("Confirmations", "2"));
    TestMessageBox().Clear();
    // The answer has to be waiting before the call, which shows the box; a No must come back as
    // false.
    TestMessageBox().QueueAnswer(IDNO);
    EXPECT_FALSE(net.CanRegEntryBeRemoved(QStringLiteral("HKEY_CURRENT_USER\\Software"),
                                          QStringLiteral("Acme"), true));
    // An ASSERT, because the next check reads element 0.
    ASSERT_EQ(TestMessageBox().ShownTexts().size(), 1);
    EXPECT_TRUE(
        TestMessageBox().ShownTexts()[0].startsWith(QStringLiteral("\"hkey_current_user\\software : acme\"")))
        << TestMessageBox().ShownTexts()[0].toStdString();
    // The box's records live outside the fixture, so they are cleared for later tests.
    TestMessageBox().Clear();
}

// Every element of L that the program's code names with a number has a text.
TEST_F(EnglishLngTest, EveryTextTheProgramUsesIsThere) {
    TTranslationFileReader reader(true);
    ASSERT_TRUE(reader.LoadFromBytes(Bytes));
    QHash<QString, TTranslationField> fields;
    for (const TTranslationField& field : TranslationFields())
        fields.insert(QLatin1String(field.Field), field);

    // Group 1 is the field's name and group 3 the number in brackets. "L.Name[39]" gives Name and
    // 39; for "L.Name[i]" the optional bracket part does not match, and group 3 stays empty.
    const QRegularExpression use(QStringLiteral("\\bL\\.([A-Za-z_][A-Za-z_0-9]*)(\\[\\s*(\\d+)\\s*\\])?"));
    int uses = 0;
    // Gathered over the whole search, so that one run names each missing text and not just the
    // first.
    QStringList missing;
    QDirIterator files(QStringLiteral(VEXLO_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = use.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const auto field = fields.constFind(m.captured(1));
            if (field == fields.constEnd()) continue;  // a member of something else called L
            const QString where =
                path.mid(QStringLiteral(VEXLO_SOURCE_DIR).size() + 1) + ": " + m.captured(0);
            QString section = field->Section, key;
            if (field->IsGroup()) {
                if (m.captured(3).isEmpty()) continue;  // an index the code computes
                key = m.captured(3);
                const int index = key.toInt();
                // First and Last both belong to the group.
                if (index < field->First || index > field->Last) {
                    missing.append(where + " is outside the group");
                    continue;
                }
            } else {
                // For a single text, Section holds section and key joined by its last dot: "A.B.C"
                // means key C in section A.B. The key must be taken before section is cut short.
                key = section.mid(section.lastIndexOf(u'.') + 1);
                section = section.left(section.lastIndexOf(u'.'));
            }
            ++uses;
            // A text that is there but empty counts as missing too.
            if (reader.Read(section, key).isEmpty()) missing.append(where);
        }
    }
    // Guards against a search that finds nothing, for instance after a change of folder or
    // pattern: missing would then be empty and the test would pass without a check.
    EXPECT_GT(uses, 0);
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}

}  // namespace
