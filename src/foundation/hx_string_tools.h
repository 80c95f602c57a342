#pragma once
#include <QString>
#include <QStringView>

// SHA-1 of the ANSI bytes of Data, as 40 lower-case hexadecimal digits.
QString SHA1(QStringView Data);
