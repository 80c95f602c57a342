/*
 * Turns readable INI text into sealed bytes and back. SealXdat first runs the source through
 * IniSourceToStoreText, which checks it line by line and rebuilds it through a TFastIniFileEx,
 * then encodes the result under the password chosen by the file kind. OpenXdat decodes with that
 * same lookup, so a file must be opened as the kind it was sealed as.
 */
#include "xdat_sealer.h"

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_envelope.h"
#include "foundation/fast_ini_file_format.h"

#include <QRegularExpression>

// File is written only on a match, so a caller must not read it after false.
bool XdatFileKind(const QString& Word, TProtectedIniFile& File) {
    if (Word.compare(QLatin1String("MetaDB"), Qt::CaseInsensitive) == 0) {
        File = pifMetaDB;
        return true;
    }
    if (Word.compare(QLatin1String("HistoryCleaner"), Qt::CaseInsensitive) == 0) {
        File = pifHistoryCleaner;
        return true;
    }
    return false;
}

bool IniSourceToStoreText(const QString& Source, QString& StoreText, QString& Error) {
    QString text;
    // "\r\n" comes first so that a Windows line end counts as one break; otherwise error line
    // numbers would double.
    const QStringList lines = Source.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.startsWith(u';')) continue;
        // The store's reader passes over lines it cannot use; a source must not.
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'[') && trimmed.indexOf(u'=') <= 0) {
            Error = QStringLiteral("line %1: neither a header nor a value: %2").arg(i + 1).arg(lines[i]);
            return false;
        }
        text += lines[i] + QStringLiteral("\r\n");
    }
    TFastIniFileEx store;
    int values = 0;
    ParseIniText(text, [&](const QString& Section, const QString& SubSection, const QString& Name,
                           const QString& Value) {
        store.AddData(Section, SubSection, Name, Value);
        ++values;
    });
    // Headers alone never reach the callback's count, so a source of bare sections is refused too.
    if (values == 0) {
        Error = QStringLiteral("the source holds no value");
        return false;
    }
    StoreText = store.Text();
    return true;
}

bool SealXdat(const QString& Source, TProtectedIniFile File, QByteArray& Sealed, QString& Error) {
    QString text;
    if (!IniSourceToStoreText(Source, text, Error)) return false;
    const int result = EncodeProtectedIniText(text, ProtectedIniFilePassword(File), true, Sealed);
    if (result != 0) {
        Error = QStringLiteral("sealing failed (%1)").arg(result);
        return false;
    }
    return true;
}

bool OpenXdat(const QByteArray& Sealed, TProtectedIniFile File, QString& StoreText, QString& Error) {
    const int result = DecodeProtectedIniText(Sealed, ProtectedIniFilePassword(File), StoreText);
    if (result != 0) {
        Error = QStringLiteral("the file does not open with its password (%1)").arg(result);
        return false;
    }
    return true;
}
