/*
 * Cuts a command line into words, sorts them into action, product, log and properties, and builds
 * a removal line from what was found. ParseMsiexecCommand walks the words once and fills a
 * TMsiexecCommand, which is all that MsiexecRemovalCommand gets to work from; a line of another
 * program comes back with IsMsiexec false and yields an empty removal. The words keep their quotes
 * throughout, so they can be put into a new line unchanged, and are unquoted just for comparing.
 * The product code routines stand apart: one checks the braced form, the other reorders its
 * digits.
 */
#include "software/msiexec_command.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(QChar C) {
    return C == u' ' || C == u'\t';
}

// The words of a line: blanks split them, a double quote keeps blanks in until its mate (quotes kept).
QStringList Words(const QString& Line) {
    QStringList words;
    QString word;
    bool quoted = false, any = false;
    for (const QChar c : Line) {
        // The quote itself still goes into the word. Without a mate, the rest of the line becomes
        // one word.
        if (c == u'"') quoted = !quoted;
        if (!quoted && IsBlank(c)) {
            if (any) words << word;
            word.clear();
            any = false;
            continue;
        }
        word += c;
        any = true;
    }
    if (any) words << word;
    return words;
}

QString Unquoted(const QString& Word) {
    QString out = Word;
    out.remove(u'"');
    return out;
}

bool IsSwitch(const QString& Word) {
    return Word.size() > 1 && (Word[0] == u'/' || Word[0] == u'-');
}

bool IsProperty(const QString& Word) {
    // A quote before the equals sign marks a path: "C:\a=b.msi" in quotes is no property, while
    // DIR="C:\a b" is one.
    const qsizetype equals = Word.indexOf(u'=');
    return !IsSwitch(Word) && equals > 0 && !Word.left(equals).contains(u'"');
}

bool IsMsiexecProgram(const QString& Word) {
    QString name = Unquoted(Word);
    const qsizetype slash = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    name = name.mid(slash + 1).toLower();
    return name == u"msiexec" || name == u"msiexec.exe";
}

// Letters a switch may carry after its own: the repair modes of /F, the log kinds of /L.
qsizetype SkipLetters(const QString& Lower, qsizetype From, const char* Letters) {
    // strchr also finds the closing zero of Letters, so a null character is ruled out before the
    // call.
    while (From < Lower.size() && Lower[From].unicode() > 0 && Lower[From].unicode() < 0x80 &&
           std::strchr(Letters, char(Lower[From].unicode())))
        ++From;
    return From;
}

}  // namespace

bool IsProductCode(const QString& Text) {
    static const int groups[] = {8, 4, 4, 4, 12};
    if (Text.size() != 38 || Text[0] != u'{' || Text[37] != u'}') return false;
    // 32 digits, four dashes and two braces make the 38 characters, so the loops end with at on
    // the closing brace.
    qsizetype at = 1;
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < groups[g]; ++i, ++at) {
            const char16_t c = Text[at].unicode();
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
                return false;
        }
        if (g < 4 && Text[at++] != u'-') return false;
    }
    return true;
}

QString PackedProductCode(const QString& ProductCode) {
    if (!IsProductCode(ProductCode)) return QString();
    // Without braces and dashes 32 digits are left, so the groups start at 0, 8, 12, 16 and 20.
    const QString hex = ProductCode.mid(1, 36).remove(u'-').toUpper();
    QString packed;
    const auto reversed = [&](qsizetype From, qsizetype Count) {
        for (qsizetype i = From + Count - 1; i >= From; --i) packed += hex[i];
    };
    // A first group 12345678 becomes 87654321; from digit 16 on just the pairs are turned, 1A2B
    // becoming A1B2.
    reversed(0, 8);
    reversed(8, 4);
    reversed(12, 4);
    for (qsizetype i = 16; i < 32; i += 2) packed += QString(hex[i + 1]) + hex[i];
    return packed;
}

bool TMsiexecCommand::HasProductCode() const {
    return IsProductCode(Unquoted(Product));
}

TMsiexecCommand ParseMsiexecCommand(const QString& CommandLine) {
    TMsiexecCommand command;
    const QStringList words = Words(CommandLine);
    if (words.isEmpty() || !IsMsiexecProgram(words[0])) return command;
    command.IsMsiexec = true;
    command.Program = words[0];
    // The next word, when it is an argument (not a switch nor a property) of the switch before it.
    qsizetype at = 1;
    // Moves at on only when it takes the word, so a switch or property that follows is still read
    // by the main loop.
    const auto argument = [&]() -> QString {
        if (at < words.size() && !IsSwitch(words[at]) && !IsProperty(words[at])) return words[at++];
        return QString();
    };
    // The first action switch counts, as msiexec takes one action.
    const auto action = [&](TMsiexecAction Action, const QString& Glued) {
        // The argument is taken before the check for an earlier action, so a second action's
        // product is used up with its switch.
        const QString product = Glued.isEmpty() ? argument() : Glued;
        if (command.Action != maNone) return;
        command.Action = Action;
        command.Product = product;
    };
    while (at < words.size()) {
        const QString word = words[at++];
        if (IsProperty(word)) {
            // The removal restarts nothing: a property asking for a restart is left out.
            if (!Unquoted(word).startsWith(QLatin1String("REBOOT"), Qt::CaseInsensitive))
                command.Properties << word;
            continue;
        }
        if (!IsSwitch(word)) continue;  // a word of no switch: msiexec ignores it here
        // Choices are made on the unquoted lower-case form; rest keeps case and quotes for a
        // product glued to its switch.
        const QString lower = Unquoted(word).mid(1).toLower();
        const QString rest = word.mid(1);
        // Whole-word switches must be tested before single letters: /forcerestart would otherwise
        // be a repair of "rcerestart", as "o" passes for a repair letter.
        if (lower == u"uninstall") {
            action(maUninstall, QString());
        } else if (lower == u"package") {
            action(maInstall, QString());
        } else if (lower == u"log") {
            command.LogSwitch = word;
            command.LogFile = argument();
        } else if (lower == u"update") {
            argument();
            if (command.Action == maNone) command.Action = maOther;
        } else if (lower == u"passive" || lower == u"quiet" || lower == u"norestart" ||
                   lower == u"forcerestart" || lower == u"promptrestart" || lower == u"help" ||
                   lower == u"?" || lower.startsWith(u'q')) {
            // How it shows itself and restarts: the removal gives its own.
        } else if (lower.startsWith(u'i')) {
            action(maInstall, rest.mid(1));
        } else if (lower.startsWith(u'x')) {
            action(maUninstall, rest.mid(1));
        } else if (lower.startsWith(u'f')) {
            // /fomus{code} skips "omus" and leaves {code} as the product.
            action(maRepair, rest.mid(SkipLetters(lower, 1, "poedcaumsv")));
        } else if (lower.startsWith(u'l')) {
            command.LogSwitch = word;
            command.LogFile = argument();
        } else {
            // /A, /J, /P, /Y, /Z, ...: an action of no removal, or a switch of its own.
            if (lower.startsWith(u'a') || lower.startsWith(u'j') || lower.startsWith(u'p')) {
                argument();
                if (command.Action == maNone) command.Action = maOther;
            }
        }
    }
    return command;
}

QString MsiexecRemovalCommand(const TMsiexecCommand& Command, const QString& Extra) {
    if (!Command.IsMsiexec || Unquoted(Command.Product).trimmed().isEmpty()) return QString();
    if (Command.Action != maInstall && Command.Action != maUninstall && Command.Action != maRepair)
        return QString();
    QString line = Command.Program;
    // A code is glued on without quotes; a package follows as its own word, quotes kept, as its
    // path may hold blanks.
    line += Command.HasProductCode() ? QStringLiteral(" /X") + Unquoted(Command.Product)
                                     : QStringLiteral(" /X ") + Command.Product;
    if (!Command.LogSwitch.isEmpty() && !Command.LogFile.isEmpty())
        line += u' ' + Command.LogSwitch + u' ' + Command.LogFile;
    for (const QString& property : Command.Properties) line += u' ' + property;
    // Extra is joined as it stands and has to bring its own leading blank.
    return line + Extra;
}
