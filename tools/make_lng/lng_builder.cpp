/*
 * Turns the readable text of a language source into the bytes of the finished file.
 * BuildLanguageFile reads the source line by line into an ordered list of TSection and stops at
 * the first line it cannot use; the keys of windows are coded on the way with KindTypeCode and the
 * component's hash. Section order, header size and the need for a "|||" are checked afterwards, on
 * what was collected. The text is then encoded and filled up, and the size limit is tested last,
 * on the final bytes.
 */
#include "lng_builder.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <vector>

#include "core/trans_handler.h"
#include "core/translation_interface.h"

namespace {

struct TSection {
    QString Name;
    QStringList Lines;
    // Holds the keys as they go into the file, window keys already coded, so a repeat is found
    // whatever its case; Lines keeps case and order for the output.
    QSet<QString> Keys;  // lower case
};

const QString kLineEnd = QStringLiteral("\r\n");

}  // namespace

QString KindTypeCode(const QString& Kind) {
    // Two words may share a code: listview and resultslist both give C, so one component named
    // under both in a window ends as a duplicate key.
    static const QHash<QString, QString> codes = {
        {"button", "7"},   {"label", "2"},       {"checkbox", "3"},  {"radio", "4"},     {"groupbox", "5"},
        {"menuitem", "6"}, {"statusbar", "A"},   {"panel", "H"},     {"listview", "C"},  {"resultslist", "C"},
        {"combobox", "E"}, {"pagecontrol", "F"}, {"imagetabs", "F"}, {"checklist", "G"},
    };
    return codes.value(Kind.toLower());
}

bool BuildLanguageFile(const QString& Source, const QString& SourceName, QByteArray& Out, QString& Error) {
    std::vector<TSection> sections;
    QSet<QString> names;
    bool window = false;
    // CR LF has to come first in the pattern: taken as CR and then LF it would give an extra empty
    // line and shift the line numbers in the errors.
    const QStringList lines = Source.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        auto fail = [&](const QString& What) {
            Error = SourceName + u':' + QString::number(n + 1) + QStringLiteral(": ") + What;
            return false;
        };
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        QString section;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) return fail(QStringLiteral("a section line ends with \"]\""));
            section = line.mid(1, line.size() - 2).trimmed();
            window = false;
        } else if (line.startsWith(QLatin1String("window "))) {
            section = line.mid(7).trimmed();
            window = true;
        }
        if (!section.isEmpty()) {
            if (names.contains(section.toLower()))
                return fail("section \"" + section + "\" is there already");
            names.insert(section.toLower());
            sections.push_back({section, {}, {}});
            continue;
        }
        if (sections.empty()) return fail(QStringLiteral("text before the first section"));
        // The first "=" divides key and text, so a text may hold further ones.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) return fail(QStringLiteral("a line \"key = text\" was expected"));
        QString key = line.left(equals).trimmed();
        const QString text = line.mid(equals + 1).trimmed();
        if (key.isEmpty()) return fail(QStringLiteral("the key is missing"));
        if (text.contains(QLatin1String("//"))) return fail(QStringLiteral("a text cannot hold \"//\""));
        // Key 0 stays as it is. Other keys of a window are coded: "button abc" becomes "7" and the
        // hash of abc, together 7670Xl.
        if (window && key != QLatin1String("0")) {
            const QStringList parts = key.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() != 2) return fail(QStringLiteral("\"kind Component = caption\" was expected"));
            const QString code = KindTypeCode(parts[0]);
            if (code.isEmpty()) return fail("unknown kind \"" + parts[0] + "\"");
            key = code + GetItemCodeVer2Hash(parts[1]);
        }
        TSection& current = sections.back();
        if (current.Keys.contains(key.toLower()))
            return fail("duplicate key \"" + key + "\" in section \"" + current.Name + "\"");
        current.Keys.insert(key.toLower());
        current.Lines.append(key + u'=' + text);
    }

    const char* const first[] = {"Header", "TranslationInfo", "Special"};
    for (int i = 0; i < 3; ++i)
        if (int(sections.size()) <= i || sections[std::size_t(i)].Name != QLatin1String(first[i])) {
            Error = SourceName + QStringLiteral(": section ") + QString::number(i + 1) +
                    QStringLiteral(" must be \"") + QLatin1String(first[i]) + u'"';
            return false;
        }

    QString text;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) text += kLineEnd;
        text += u'[' + sections[i].Name + u']' + kLineEnd;
        for (const QString& line : sections[i].Lines) text += line + kLineEnd;
        // At this point text holds just the header section. The 3 is the byte-order mark, added
        // later, and the size is taken in UTF-8 because the limit counts bytes, not characters.
        if (i == 0 && text.toUtf8().size() + 3 > 2000) {
            Error = SourceName + QStringLiteral(": the header must end within the first 2,000 bytes");
            return false;
        }
    }
    if (!text.contains(QLatin1String("|||"))) {
        Error = SourceName + QStringLiteral(": no text holds \"|||\"; a language file needs one");
        return false;
    }
    Out = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The filler brings the file to the size the program's checks expect.
    const QByteArray end = kLineEnd.toUtf8();
    const QByteArray open = end + "[Filler]" + end;
    // Fills only if the 12 bytes of open and 8 more still fit; a larger result keeps its size.
    if (Out.size() + open.size() + 8 <= kLanguageFilePaddedSize) {
        Out += open;
        for (int n = 1; Out.size() < kLanguageFilePaddedSize; ++n) {
            const QByteArray key = "F" + QByteArray::number(n) + "=";
            // What is left for dashes after key and line end. With 50 bytes to go and the key
            // "F900=" it is 43, and 5 + 43 + 2 meets the size exactly.
            const qint64 room = kLanguageFilePaddedSize - Out.size() - key.size() - end.size();
            // Too little is left for another line with text, so spaces take up the rest and the
            // size still comes out exact.
            if (room <= 0) {
                Out += QByteArray(kLanguageFilePaddedSize - Out.size(), ' ');
                break;
            }
            Out += key + QByteArray(qMin<qint64>(room, 72), '-') + end;
        }
    }
    if (Out.size() > kMaxLanguageFileSize) {
        Error = SourceName + QStringLiteral(": the result has ") + QString::number(Out.size()) +
                QStringLiteral(" bytes, more than a language file may have (") +
                QString::number(kMaxLanguageFileSize) + u')';
        return false;
    }
    return true;
}
