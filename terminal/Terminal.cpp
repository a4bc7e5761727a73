// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/Terminal.h"

#include "common/Global.h"
#include "terminal/TrackWildcards.h"
#include "saves/SaveReasons.h"

#include <QCoreApplication>

#ifdef PROGRAM_WINDOWS_MODULE
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#endif

bool IsRefusal(const CommandLine& line)
{
    return line.Asked == CommandLine::RefuseOption || line.Asked == CommandLine::RefuseUsage;
}

QString AnswerText(const TerminalProgram& program, const CommandLine& line, const QString& command)
{
    switch (line.Asked) {
    case CommandLine::ShowVersion: return VersionText(program.Name);
    case CommandLine::ShowHelp: return UsageText(program.Name, program.Summary, command, program.Batch.Help);
    case CommandLine::RefuseOption: return RefusalText(command, line.Argument);
    case CommandLine::RefuseUsage: return UsageRefusalText(command, line.Argument);
    default: return QString();
    }
}

TerminalAnswer RunWithoutWindow(int argc, char** argv, const TerminalProgram& program)
{
    KeepFailedWritesFromStopping();
    TerminalAnswer answer;
    const QStringList arguments = ProgramArguments(argc, argv);
    answer.Line = ReadCommandLine(arguments, program.Batch.ChoiceOption, program.Batch.ReplaceOption,
                                  ProgramTrackExpansion(), program.Batch.SecondOption);
    const CommandLine& line = answer.Line;
    if (line.Asked == CommandLine::OpenWindow)
        return answer;
    UseGivenConsole();
    const QString command = CommandName(arguments, program.Name);
    if (line.Asked == CommandLine::RunTracks) {
        // No window and no window system: the core application only.
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);
        SetApplicationTitle(program.Title);
        answer.ExitCode = RunBatch(program.Batch, line, command);
        return answer;
    }
    // An answer that the system refused to take (a full disk, a closed
    // pipe) is a failure, said on standard error; a refusal that cannot be
    // written has nowhere else to go, and keeps its exit code.
    const bool refused = IsRefusal(line);
    const QString text = AnswerText(program, line, command);
    const TerminalWrite written = WriteToTerminal(text, refused ? TerminalStream::Error : TerminalStream::Output);
    if (written.Result == TerminalWrite::Failed && !refused) {
        answer.ExitCode = SayOutputFailed(command, written);
    } else if (written.Result != TerminalWrite::NoTerminal) {
        answer.ExitCode = refused ? ExitBadUsage : ExitAnswered;
    }
    return answer;
}

#ifdef PROGRAM_WINDOWS_MODULE

int RunTerminalProgram(int argc, char** argv, const TerminalProgram& program, const char* module,
                       const char* entry)
{
    if (const TerminalAnswer answer = RunWithoutWindow(argc, argv, program); answer.ExitCode)
        return *answer.ExitCode;
    // The program's own folder, through the link that names it: a program
    // started through a link elsewhere still finds its module, and only the
    // one installed with it.
    const QDir folder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absoluteDir();
    const QString name = QString::fromLatin1(module) + QStringLiteral(".so");
    QString path = QDir::cleanPath(folder.filePath(QStringLiteral(PROGRAM_WINDOWS_MODULE "/") + name));
    if (const QString beside = folder.filePath(name); !QFileInfo::exists(path) && QFileInfo::exists(beside))
        path = beside;
    QLibrary library(path);
    using Entry = int (*)(int, char**);
    const auto run = reinterpret_cast<Entry>(library.resolve(entry));
    if (!run) {
        const QString command = CommandName(ProgramArguments(argc, argv), program.Name);
        const QString problem =
            QFileInfo::exists(path)
                ? QStringLiteral("el fichero '%1' está dañado o es de otra versión (%2)")
                      .arg(QDir::toNativeSeparators(path), library.errorString())
                : QStringLiteral("falta el fichero '%1', que se instala con el programa")
                      .arg(QDir::toNativeSeparators(path));
        WriteToTerminal(QStringLiteral("%1: no se puede abrir la ventana: %2.\n").arg(command, problem),
                        TerminalStream::Error);
        return ExitOutputFailed;
    }
    return run(argc, argv);
}

#endif
