#pragma once
// Language files for tests, made to measure:
//
//   TLanguageFile lng;
//   lng.Body = "[Misc]\n1=n/a\n";
//   lng.Size = 133120;                 // exact size in bytes, padded at the end
//   f.Machine.File(path, LanguageFileBytes(lng));
//
// Lines of Body are separated by "\n" and written with LineEnd. The header
// comes first unless Preface pushes it further into the file.
#include <QByteArray>
#include <QString>

struct TLanguageFile {
    QString ProgDef = QStringLiteral("zq88/HXLite");
    QString ProgVersion = QStringLiteral("2.1");
    QString LangVersion = QStringLiteral("3.4");
    bool SyntaxVersion = true;
    bool Header = true;     // the "[Header]" line
    bool Separator = true;  // a "|||" in section "Special"
    bool Bom = true;
    QString LineEnd = QStringLiteral("\r\n");
    QString Language = QStringLiteral("English");
    // Bytes of comment lines before the header section.
    int Preface = 0;
    QString Body;
    // The whole file's size; 0 leaves it unpadded.
    qint64 Size = 140000;
};

inline QByteArray LanguageFileBytes(const TLanguageFile& Lng) {
    const QByteArray end = Lng.LineEnd.toUtf8();
    QByteArray out;
    if (Lng.Bom) out += "\xEF\xBB\xBF";
    if (Lng.Preface > 0) {
        out += "[Preface]" + end;
        while (out.size() < Lng.Preface) out += "; " + QByteArray(60, '-') + end;
    }
    out += (Lng.Header ? QByteArray("[Header]") : QByteArray("[Head]")) + end;
    out += "ProgDef=" + Lng.ProgDef.toUtf8() + end;
    out += "ProgVersion=" + Lng.ProgVersion.toUtf8() + end;
    out += "LangVersion=" + Lng.LangVersion.toUtf8() + end;
    if (Lng.SyntaxVersion) out += "SyntaxVersion=1" + end;
    out += end + "[TranslationInfo]" + end + "Language=" + Lng.Language.toUtf8() + end;
    out += "Language2=" + Lng.Language.toUtf8() + end + "Version=1" + end;
    if (Lng.Separator) out += end + "[Special]" + end + "Sample=|||one|||two|||" + end;
    if (!Lng.Body.isEmpty()) {
        out += end;
        QByteArray body = Lng.Body.toUtf8();
        body.replace("\n", end);
        out += body;
        if (!body.endsWith(end)) out += end;
    }
    if (Lng.Size > 0) {
        const QByteArray open = end + "[Filler]" + end;
        if (out.size() + open.size() <= Lng.Size) {
            out += open;
            int n = 0;
            while (out.size() < Lng.Size) {
                QByteArray line = "F" + QByteArray::number(n++) + "=";
                const qint64 room = Lng.Size - out.size() - line.size() - end.size();
                if (room < 0) {
                    out += QByteArray(Lng.Size - out.size(), ' ');
                    break;
                }
                line += QByteArray(qMin<qint64>(room, 70), 'x');
                out += line + end;
            }
        }
    }
    return out;
}
