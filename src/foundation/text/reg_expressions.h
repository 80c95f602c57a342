#pragma once
// The program's one shared regular expression object, case-insensitive,
// created on first use and kept until the program ends. For the main thread.
#include <QRegularExpression>

QRegularExpression& GLOBAL_REGEXP();
