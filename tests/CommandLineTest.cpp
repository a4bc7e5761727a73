// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Reading goes left to right, and the first of --version, --help or an unknown option settles the
// answer: `--version --bogus` shows the version, `--bogus --version` is refused. Options that take
// a value do not settle it, so `--cada 2 a.plt --version` still shows the version. Faults in the
// whole line come after: `a.plt --carpeta` is refused for its missing value, not for lacking
// --cada.
TEST(CommandLine, FirstOptionDecidesAndDoubleDashEndsOptions)
{
    using R = CommandLine::Request;
    // `argument` depends on `asked`: the track to open, the refused option as typed, or the whole
    // sentence of a usage refusal. It is empty for the other requests, and for a window opened
    // without a track.
    const struct {
        QStringList arguments;  // after the program's own name
        R asked;
        const char* argument;
    } cases[] = {
        {{}, R::OpenWindow, ""},
        {{"/a b/ñ.plt"}, R::OpenWindow, "/a b/ñ.plt"},
        {{"uno.plt", "dos.plt"}, R::RefuseUsage,
         "la ventana abre un solo track; para tratar varios a la vez, indique --cada."},
        {{"--version"}, R::ShowVersion, ""},
        {{"--help"}, R::ShowHelp, ""},
        {{"ruta.plt", "--help"}, R::ShowHelp, ""},
        {{"--version", "--bogus"}, R::ShowVersion, ""},
        {{"--bogus", "--version"}, R::RefuseOption, "--bogus"},
        {{"-h"}, R::RefuseOption, "-h"},
        {{"-"}, R::RefuseOption, "-"},
        {{"--version=2"}, R::RefuseOption, "--version=2"},
        {{"--", "-ruta.plt"}, R::OpenWindow, "-ruta.plt"},
        {{"--", "--version"}, R::OpenWindow, "--version"},
        {{"--", "--"}, R::OpenWindow, "--"},
        {{"--"}, R::OpenWindow, ""},
        {{"--cada", "2", "a.plt", "b.plt"}, R::RunTracks, ""},
        {{"--cada"}, R::RefuseUsage, "falta el valor de --cada."},
        {{"a.plt", "--carpeta"}, R::RefuseUsage, "falta el valor de --carpeta."},
        {{"--cada", "2"}, R::RefuseUsage, "falta el track: indique uno o varios después de las opciones."},
        {{"--cada", "2", "--carpeta=", "a.plt"}, R::RefuseUsage, "falta la carpeta de --carpeta."},
        {{"--carpeta", "x", "a.plt"}, R::RefuseUsage, "--carpeta solo sirve junto con --cada."},
        {{"--sobrescribir", "a.plt"}, R::RefuseUsage, "--sobrescribir solo sirve junto con --cada."},
        {{"--puntos", "2", "a.plt"}, R::RefuseOption, "--puntos"},
        {{"--cada", "2", "--bogus", "--help"}, R::RefuseOption, "--bogus"},
        {{"--cada", "2", "a.plt", "--version"}, R::ShowVersion, ""},
    };
    // The checks are EXPECT, so a failing row does not hide those after it; `shown` tells which
    // row failed.
    for (const auto& c : cases) {
        // The `true` lets --sobrescribir be known here, so its row is refused for lacking --cada
        // and not as an unknown option.
        const CommandLine line = ReadCommandLine(QStringList{"hitovia"} + c.arguments, "--cada", true);
        const std::string shown = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(line.Asked, c.asked) << shown;
        // The expected texts hold letters such as ñ and é, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_EQ(line.Argument, QString::fromUtf8(c.argument)) << shown;
    }
}

// Where the program expands wildcards itself, every track argument is
// expanded, after "--" too, before the window's one-track rule; an
// option's value is not a track.
TEST(CommandLine, ExpandedTracksReplaceTheirPattern)
{
    // Stands in for the file system, so the result does not depend on the files in the working
    // folder. As with ExpandTrackWildcards, an argument that matches nothing comes back as it was.
    const TrackExpansion expand = [](const QString& argument) {
        if (argument == "*.plt")
            return QStringList{"a.plt", "b.plt"};
        if (argument == "u*.plt")
            return QStringList{"uno.plt"};
        return QStringList{argument};
    };
    // The same `*.plt` appears twice: after --carpeta it is the folder's value and stays as typed,
    // after "--" it is a track and becomes a.plt and b.plt in its own place, between c.plt and
    // -d.plt.
    const CommandLine run = ReadCommandLine(
        {"hitovia", "--cada", "2", "--carpeta", "*.plt", "c.plt", "--", "*.plt", "-d.plt"}, "--cada", true, expand);
    EXPECT_EQ(run.Asked, CommandLine::RunTracks);
    // The parentheses around the list are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(run.Tracks, (QStringList{"c.plt", "a.plt", "b.plt", "-d.plt"}));
    EXPECT_EQ(run.Folder, "*.plt");

    // One argument typed, but two tracks after expansion, so the window refuses it; `u*.plt` gives
    // one track, which opens.
    const CommandLine two = ReadCommandLine({"hitovia", "*.plt"}, "--cada", true, expand);
    EXPECT_EQ(two.Asked, CommandLine::RefuseUsage);
    const CommandLine one = ReadCommandLine({"hitovia", "u*.plt"}, "--cada", true, expand);
    EXPECT_EQ(one.Asked, CommandLine::OpenWindow);
    EXPECT_EQ(one.Argument, "uno.plt");
}

// What a run of tracks takes from its command line: the tracks in order,
// "--" ending the options, the choice and the folder with or without "=".
TEST(CommandLine, ARunOfTracksKeepsItsTracksInOrderAndItsOptions)
{
    // Tracks may stand before, between and after the options. Without the "--", `-tres.plt` would
    // be refused as an unknown option.
    const CommandLine line = ReadCommandLine(
        {"hitovia", "uno.plt", "--cada=0,5", "--carpeta", "/media/GPS", "dos.gpx", "--sobrescribir", "--", "-tres.plt"},
        "--cada", true);
    EXPECT_EQ(line.Asked, CommandLine::RunTracks);
    EXPECT_EQ(line.Tracks, (QStringList{"uno.plt", "dos.gpx", "-tres.plt"}));
    // The value stays text as typed, decimal comma included.
    EXPECT_EQ(line.Choice, "0,5");
    EXPECT_EQ(line.Folder, "/media/GPS");
    EXPECT_TRUE(line.Replace);
    // Partivia has no --sobrescribir: its parts replace earlier ones.
    EXPECT_EQ(ReadCommandLine({"partivia", "--puntos", "9", "--sobrescribir", "a.plt"}, "--puntos").Asked,
              CommandLine::RefuseOption);
}

// Partivia's --reducir runs tracks alone or with --puntos, and keeps its
// value apart from the choice's.
TEST(CommandLine, ASecondOptionRunsTracksAloneOrWithTheChoice)
{
    // Partivia's settings: no --sobrescribir, no expansion of wildcards, and --reducir as the
    // second option.
    const auto read = [](const QStringList& arguments) {
        return ReadCommandLine(QStringList{"partivia"} + arguments, "--puntos", false, nullptr, "--reducir");
    };
    const CommandLine alone = read({"--reducir", "500", "a.plt", "b.gpx"});
    EXPECT_EQ(alone.Asked, CommandLine::RunTracks);
    EXPECT_TRUE(alone.SecondGiven);
    EXPECT_FALSE(alone.ChoiceGiven);
    EXPECT_EQ(alone.Second, "500");
    EXPECT_EQ(alone.Tracks, (QStringList{"a.plt", "b.gpx"}));

    // An empty `--reducir=` still counts as given, unlike an empty `--carpeta=`, which is refused.
    // Code that asks whether the option was used must therefore read SecondGiven, not test Second
    // for being empty.
    const CommandLine both = read({"--puntos=50", "a.plt", "--reducir=", "--carpeta", "out"});
    EXPECT_EQ(both.Asked, CommandLine::RunTracks);
    EXPECT_TRUE(both.SecondGiven && both.ChoiceGiven);
    EXPECT_EQ(both.Second, "");
    EXPECT_EQ(both.Choice, "50");
    EXPECT_EQ(both.Folder, "out");

    const CommandLine choiceOnly = read({"--puntos", "50", "a.plt"});
    EXPECT_TRUE(choiceOnly.ChoiceGiven);
    EXPECT_FALSE(choiceOnly.SecondGiven);

    // This line lacks both a value and a track; the missing value is what gets reported.
    EXPECT_EQ(read({"--reducir"}).Argument, "falta el valor de --reducir.");
    EXPECT_EQ(read({"--reducir", "5"}).Argument, "falta el track: indique uno o varios después de las opciones.");
    EXPECT_EQ(read({"--carpeta", "x", "a.plt"}).Argument, "--carpeta solo sirve junto con --puntos o --reducir.");
    // Without the second option, it is an option like any unknown one.
    EXPECT_EQ(ReadCommandLine({"hitovia", "--reducir", "5", "a.plt"}, "--cada", true).Asked,
              CommandLine::RefuseOption);
}

TEST(CommandLine, TextsNameTheProgramAsTyped)
{
    // The folder is dropped from the program's path. With no arguments at all, the name falls back
    // to the title in small letters.
    EXPECT_EQ(CommandName({"/usr/bin/hitovia", "--help"}, "Hitovia"), "hitovia");
    EXPECT_EQ(CommandName({}, "Partivia"), "partivia");
    // PROGRAMS_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(VersionText("Partivia"), "Partivia " PROGRAMS_VERSION "\n");
    const QString usage = UsageText("Hitovia", "inserta un waypoint en un track GPX", "hitovia");
    EXPECT_TRUE(usage.startsWith("Hitovia " PROGRAMS_VERSION ": inserta un waypoint en un track GPX.\n"))
        << usage.toStdString();
    EXPECT_TRUE(usage.contains("Uso: hitovia [--] [TRACK]\n")) << usage.toStdString();
    // Where a fault is reported, the help's last line.
    EXPECT_TRUE(usage.endsWith("\n" PROGRAMS_BUGS_URL "\n")) << usage.toStdString();
    // Only the first line is compared, so the rest of the refusal can be reworded without breaking
    // this test.
    EXPECT_EQ(RefusalText("hitovia", "-x").section(u'\n', 0, 0),
              QStringLiteral("hitovia: opción desconocida: «-x»."));
}

TEST(CommandLine, BoxTextJoinsParagraphLinesAndKeepsTheOptionsList)
{
    EXPECT_FALSE(BoxText(RefusalText("Hitovia.exe", "-x")).contains(u'\n'));
    const QString usage = BoxText(UsageText("Hitovia", "Utilidad", "Hitovia.exe"));
    // Found only if no line break is left inside the phrase.
    EXPECT_TRUE(usage.contains("la ventana se abre con")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("Opciones:\n  --help")) << usage.toStdString();
    // In the options list the break and the two-space indent must survive, so that each option
    // starts its own line.
    EXPECT_TRUE(usage.contains("y termina\n  --version")) << usage.toStdString();
    // UsageText ends in a line break, as the test above checks, so BoxText has to remove it.
    EXPECT_FALSE(usage.endsWith(u'\n'));
}

}  // namespace
