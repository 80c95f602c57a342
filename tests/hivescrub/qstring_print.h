#pragma once
// Texts in the failure messages of the registry engine's tests, readable.
#include <QString>
#include <QStringList>
#include <ostream>

inline std::ostream& operator<<(std::ostream& Out, const QString& Text) {
    return Out << Text.toStdString();
}
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}
inline void PrintTo(const QStringList& List, std::ostream* Out) {
    *Out << '{';
    for (qsizetype i = 0; i < List.size(); ++i) *Out << (i ? ", \"" : "\"") << List[i].toStdString() << '"';
    *Out << '}';
}
