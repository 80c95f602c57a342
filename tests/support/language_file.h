#pragma once
// Language files for tests, made to measure:
//
//   TLanguageFileSpec spec;
//   spec.Body = "[Misc]\n1=n/a\n";
//   spec.Size = 133120;                 // exact size in bytes, padded at the end
//   f.Machine.File(path, LanguageFileBytes(spec));
//
// Lines of Body are separated by "\n" and written with LineEnd. The header
// comes first unless Preface pushes it further into the file.
#include <QByteArray>
#include <QString>

struct TLanguageFileSpec {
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

inline QByteArray LanguageFileBytes(const TLanguageFileSpec& Spec) {
    const QByteArray end = Spec.LineEnd.toUtf8();
    QByteArray out;
    if (Spec.Bom) out += "\xEF\xBB\xBF";
    if (Spec.Preface > 0) {
        out += "[Preface]" + end;
        while (out.size() < Spec.Preface) out += "; " + QByteArray(60, '-') + end;
    }
    out += (Spec.Header ? QByteArray("[Header]") : QByteArray("[Head]")) + end;
    out += "ProgDef=" + Spec.ProgDef.toUtf8() + end;
    out += "ProgVersion=" + Spec.ProgVersion.toUtf8() + end;
    out += "LangVersion=" + Spec.LangVersion.toUtf8() + end;
    if (Spec.SyntaxVersion) out += "SyntaxVersion=1" + end;
    out += end + "[TranslationInfo]" + end + "Language=" + Spec.Language.toUtf8() + end;
    out += "Language2=" + Spec.Language.toUtf8() + end + "Version=1" + end;
    if (Spec.Separator) out += end + "[Special]" + end + "Sample=|||one|||two|||" + end;
    if (!Spec.Body.isEmpty()) {
        out += end;
        QByteArray body = Spec.Body.toUtf8();
        body.replace("\n", end);
        out += body;
        if (!body.endsWith(end)) out += end;
    }
    if (Spec.Size > 0) {
        const QByteArray open = end + "[Filler]" + end;
        if (out.size() + open.size() <= Spec.Size) {
            out += open;
            int n = 0;
            while (out.size() < Spec.Size) {
                QByteArray line = "F" + QByteArray::number(n++) + "=";
                const qint64 room = Spec.Size - out.size() - line.size() - end.size();
                if (room < 0) {
                    out += QByteArray(Spec.Size - out.size(), ' ');
                    break;
                }
                line += QByteArray(qMin<qint64>(room, 70), 'x');
                out += line + end;
            }
        }
    }
    return out;
}
