// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Turns the argument list into one CommandLine request and builds the Spanish texts that answer
// it. ReadCommandLine makes a single pass over the arguments, then checks whether the options it
// gathered go together; a refusal comes back as data, with its wording in Argument. The text
// builders print nothing and share no state: they take the typed name that CommandName finds and
// return a QString for the caller to write.
const QString VersionOption = QStringLiteral("--version");
const QString HelpOption = QStringLiteral("--help");
const QString EndOfOptions = QStringLiteral("--");
const QString FolderOption = QStringLiteral("--carpeta");
const QString ReplaceOption = QStringLiteral("--sobrescribir");

// Starts from a fresh CommandLine, so tracks and options gathered before an early return are not
// in the answer.
CommandLine Asking(CommandLine::Request request, const QString& argument = QString())
{
    CommandLine line;
    line.Asked = request;
    line.Argument = argument;
    return line;
}

// `problem` ends up after "command: " in UsageRefusalText, which is why the texts passed here
// start in lower case and carry their own full stop.
CommandLine Refused(const QString& problem)
{
    return Asking(CommandLine::RefuseUsage, problem);
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments, const QString& choiceOption, bool replaceOption,
                            TrackExpansion expandTrack, const QString& secondOption)
{
    CommandLine line;
    bool optionsEnded = false;
    bool choiceGiven = false;
    bool folderGiven = false;
    QString missingValue;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // An empty argument counts as a track, while a lone "-" goes on to the option tests and is
        // refused as unknown.
        if (optionsEnded || !argument.startsWith(u'-')) {
            line.Tracks.append(expandTrack != nullptr ? expandTrack(argument) : QStringList{argument});
            continue;
        }
        if (argument == EndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (argument == VersionOption)
            return Asking(CommandLine::ShowVersion);
        if (argument == HelpOption)
            return Asking(CommandLine::ShowHelp);
        // An option with a value takes the next argument, or the text after
        // "=" in the same one.
        const QString name = argument.section(u'=', 0, 0);
        const bool second = !secondOption.isEmpty() && name == secondOption;
        const bool takesValue = (!choiceOption.isEmpty() && name == choiceOption) || name == FolderOption || second;
        if (replaceOption && argument == ReplaceOption) {
            line.Replace = true;
        } else if (takesValue) {
            QString value;
            if (argument.contains(u'=')) {
                value = argument.section(u'=', 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, so in "--carpeta --help" the
                // folder is "--help" and no help is shown. An option given twice keeps its last
                // value.
                value = arguments.at(++i);
            } else {
                // Reached only at the last argument. "--carpeta=" does not come here: its value is
                // given, but empty.
                missingValue = name;
                break;
            }
            if (name == FolderOption) {
                line.Folder = value;
                folderGiven = true;
            } else if (second) {
                line.Second = value;
                line.SecondGiven = true;
            } else {
                line.Choice = value;
                choiceGiven = true;
            }
        } else {
            return Asking(CommandLine::RefuseOption, argument);
        }
    }
    if (!missingValue.isEmpty())
        return Refused(QStringLiteral("falta el valor de %1.").arg(missingValue));
    line.ChoiceGiven = choiceGiven;
    if (choiceGiven || line.SecondGiven) {
        // Tracks are counted after expansion, so an `expandTrack` that returns an empty list for
        // the only argument ends here too.
        if (line.Tracks.isEmpty())
            return Refused(QStringLiteral("falta el track: indique uno o varios después de las opciones."));
        // An empty Folder in the result means "beside each track", so a folder explicitly given as
        // empty is refused rather than read as that default.
        if (folderGiven && line.Folder.isEmpty())
            return Refused(QStringLiteral("falta la carpeta de %1.").arg(FolderOption));
        line.Asked = CommandLine::RunTracks;
        return line;
    }
    const QString runOptions =
        secondOption.isEmpty() ? choiceOption : QStringLiteral("%1 o %2").arg(choiceOption, secondOption);
    // Tests folderGiven, not the value, so "--carpeta=" without a run is refused as well. With
    // both options present the message names the folder one.
    if (folderGiven || line.Replace)
        return Refused(QStringLiteral("%1 solo sirve junto con %2.")
                           .arg(folderGiven ? FolderOption : ReplaceOption, runOptions));
    if (line.Tracks.size() > 1)
        return Refused(QStringLiteral("la ventana abre un solo track; para tratar varios a la vez, "
                                      "indique %1.")
                           .arg(choiceOption));
    // value(0) gives an empty string when there is no track, which opens the window without one.
    // Asked still has its default, OpenWindow.
    line.Argument = line.Tracks.value(0);
    line.Tracks.clear();
    return line;
}

QString CommandName(const QStringList& arguments, const QString& programName)
{
    // "/usr/bin/hitovia" gives "hitovia"; a path ending in "/" has no file name and falls back to
    // the program's name in lower case.
    const QString typed = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return typed.isEmpty() ? programName.toLower() : typed;
}

QString VersionText(const QString& programName)
{
    return QStringLiteral("%1 %2\n").arg(programName, QStringLiteral(PROGRAMS_VERSION));
}

QString UsageText(const QString& programName, const QString& summary, const QString& command,
                  const BatchHelp& batch)
{
    // The four values go into one arg() call, which fills every place in a single pass: a "%1"
    // inside a value stays as text. Chained calls would replace it.
    QString text = QStringLiteral("%1 %2: %3.\n"
                                  "\n"
                                  "Uso: %4 [--] [TRACK]\n")
                       .arg(programName, QStringLiteral(PROGRAMS_VERSION), summary, command);
    if (!batch.Synopsis.isEmpty())
        text += QStringLiteral("     %1 %2\n").arg(command, batch.Synopsis);
    text += QStringLiteral("\n"
                           "Abre la ventana del programa; si se da TRACK, un fichero .plt, .gpx, .kml,\n"
                           ".kmz, .fit o .tcx, la ventana se abre con ese track ya indicado.\n");
    if (!batch.Description.isEmpty())
        text += u'\n' + batch.Description;
    text += QStringLiteral("\n"
                           "Opciones:\n");
    // The fixed option lines follow directly, so batch.Options has to end with its own line break;
    // Description and ExitStatus need one too for the blank line after them to appear.
    text += batch.Options;
    text += QStringLiteral("  --help     muestra esta ayuda y termina\n"
                           "  --version  muestra la versión del programa y termina\n"
                           "  --         lo que sigue es el track, incluso si su nombre empieza por «-»\n");
    if (!batch.ExitStatus.isEmpty())
        text += u'\n' + batch.ExitStatus;
    text += QStringLiteral("\n"
                           "Para avisar de un fallo, indique la versión (--version) y, si puede, adjunte\n"
                           "el track con el que ocurre:\n"
                           "%1\n")
                .arg(QStringLiteral(PROGRAMS_BUGS_URL));
    return text;
}

QString RefusalText(const QString& command, const QString& option)
{
    // `option` is whatever the user typed, so it shares one arg() call with `command`: an option
    // such as "--50%1" is shown unchanged.
    return QStringLiteral(
               "%1: opción desconocida: «%2».\n"
               "Use «%1 --help» para ver las opciones. Un track cuyo nombre empieza por «-»\n"
               "se escribe después de «--».\n")
        .arg(command, option);
}

QString UsageRefusalText(const QString& command, const QString& problem)
{
    return QStringLiteral("%1: %2\nUse «%1 --help» para ver las opciones.\n").arg(command, problem);
}

QString OutputFailureText(const QString& command, const QString& reason)
{
    return QStringLiteral("%1: no se ha podido escribir en la salida estándar: %2.\n")
        .arg(command, reason);
}

QString NoWindowText(const QString& command, const QString& choiceOption)
{
    return QStringLiteral("%1: no se puede abrir la ventana: no hay ninguna pantalla a la que conectarse.\n"
                          "Con %2, el programa trata los tracks sin ventana; use «%1 --help» para ver "
                          "las opciones.\n")
        .arg(command, choiceOption);
}

QString BoxText(const QString& terminalText)
{
    // Matches a line break only between a character that is not a line break and one that is
    // neither a line break nor a space. "a\nb" becomes "a b", while "a\n\nb" and "Opciones:\n
    // --help" stay as they are. The final line break has nothing after it, does not match, and is
    // removed by trimmed().
    static const QRegularExpression continuation(QStringLiteral("(?<=[^\\n])\\n(?=[^\\n ])"));
    return QString(terminalText).replace(continuation, QStringLiteral(" ")).trimmed();
}
