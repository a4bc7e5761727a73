// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString VersionOption = QStringLiteral("--version");
const QString HelpOption = QStringLiteral("--help");
const QString EndOfOptions = QStringLiteral("--");

}  // namespace

// An empty list, or one holding just the program's own name, skips the loop and yields OpenWindow
// with no track.
CommandLine ReadCommandLine(const QStringList& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // This test has to precede the one for a leading "-", which would refuse "--" as unknown.
        // Once the flag is set, a second "--" is taken as a track name.
        if (!optionsEnded && argument == EndOfOptions) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(u'-')) {
            // Returning here drops any track already read, so "a.plt --help" just shows the help.
            if (argument == VersionOption)
                return {CommandLine::ShowVersion, QString()};
            if (argument == HelpOption)
                return {CommandLine::ShowHelp, QString()};
            // A lone "-" ends up here too, as does "--version=1", since options are compared
            // whole.
            return {CommandLine::RefuseOption, argument};
        } else if (line.Argument.isEmpty()) {
            line.Argument = argument;
        }
    }
    return line;
}

QString CommandName(const QStringList& arguments, const QString& programName)
{
    // The folder is cut off, so "/usr/bin/hitovia" gives "hitovia"; a path ending in "/" leaves
    // nothing and falls back to the lower-cased program name.
    const QString typed = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return typed.isEmpty() ? programName.toLower() : typed;
}

QString VersionText(const QString& programName)
{
    return QStringLiteral("%1 %2\n").arg(programName, QStringLiteral(PROGRAMS_VERSION));
}

QString UsageText(const QString& programName, const QString& summary, const QString& command)
{
    return QStringLiteral(
               "%1 %2: %3.\n"
               "\n"
               "Uso: %4 [--] [TRACK]\n"
               "\n"
               "Abre la ventana del programa; si se da TRACK, un fichero .plt o .gpx, la\n"
               "ventana se abre con ese track ya indicado.\n"
               "\n"
               "Opciones:\n"
               "  --help     muestra esta ayuda y termina\n"
               "  --version  muestra la versión del programa y termina\n"
               "  --         lo que sigue es el track, incluso si su nombre empieza por «-»\n"
               "\n"
               "Para avisar de un fallo, indique la versión (--version) y, si puede, adjunte\n"
               "el track con el que ocurre:\n"
               "%5\n")
        .arg(programName, QStringLiteral(PROGRAMS_VERSION), summary, command,
             QStringLiteral(PROGRAMS_BUGS_URL));
}

QString RefusalText(const QString& command, const QString& option)
{
    // Both values go into one arg() call, which fills the places in a single pass: a typed option
    // such as "-%1" is shown as it is, not expanded.
    return QStringLiteral(
               "%1: opción desconocida: «%2».\n"
               "Use «%1 --help» para ver las opciones. Un track cuyo nombre empieza por «-»\n"
               "se escribe después de «--».\n")
        .arg(command, option);
}

QString OutputFailureText(const QString& command, const QString& reason)
{
    return QStringLiteral("%1: no se ha podido escribir en la salida estándar: %2.\n")
        .arg(command, reason);
}

QString BoxText(const QString& terminalText)
{
    // The lookarounds match the break alone, so its neighbours survive: "a\nb" becomes "a b",
    // while "a\n\nb" and "a\n  b" stay. A final break has nothing after it, does not match, and is
    // left to trimmed().
    static const QRegularExpression continuation(QStringLiteral("(?<=[^\\n])\\n(?=[^\\n ])"));
    return QString(terminalText).replace(continuation, QStringLiteral(" ")).trimmed();
}
