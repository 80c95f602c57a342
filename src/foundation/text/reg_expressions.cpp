/*
 * Returns a mutable reference, so one caller's pattern stays set for the next.
 */
#include "foundation/reg_expressions.h"

QRegularExpression& GLOBAL_REGEXP() {
    static QRegularExpression RegExp(QString(), QRegularExpression::CaseInsensitiveOption);
    return RegExp;
}
