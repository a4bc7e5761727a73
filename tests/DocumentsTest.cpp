// SPDX-License-Identifier: GPL-3.0-or-later
// What the documents tell users, held against the programs themselves and
// against one another: the README, LÉEME.txt, the manual pages as man shows
// them, the desktop entries, the AppStream data, the Debian package's
// description and --help say the same version, options, file names, lists
// and starting values as the code, each in its own language; the examples
// they give run as written, and name the files that are written.
#include "FitCases.h"
#include "TcxCases.h"
#include "WindowTestSupport.h"

#include "common/Global.h"
#include "desktop/DesktopStartup.h"
#include "divider/Main.h"
#include "waypoints/Main.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

const QString Version = QStringLiteral(PROGRAMS_VERSION);

QString ReadText(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Line breaks, indentation and a justified line's extra blanks are not part
// of what a sentence says.
QString OneLine(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" "));
}

QString Source(const char* path)
{
    return ReadText(QStringLiteral(DOCS_SOURCE_DIR "/") + QString::fromUtf8(path));
}

// The guide as the zip carries it: the version put in.
QString Guide()
{
    return OneLine(Source("packaging/LÉEME.txt").replace(QStringLiteral("@PROJECT_VERSION@"), Version));
}

// The contributors' documents: the README and what it sends to docs/.
QString Readme()
{
    QString text = Source("README.md");
    QDirIterator pages(QStringLiteral(DOCS_SOURCE_DIR "/docs"), {QStringLiteral("*.md")}, QDir::Files);
    while (pages.hasNext())
        text += u'\n' + ReadText(pages.next());
    return OneLine(text);
}

// What a program writes on its standard output; it must succeed.
QString Run(const QString& program, const QStringList& arguments, const QStringList& environment = {})
{
    QProcess process;
    QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment)
        settings.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    process.setProcessEnvironment(settings);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Run() as a test body can call it: a test's own Run() hides the name there.
QString Output(const QString& program, const QStringList& arguments)
{
    return Run(program, arguments);
}

// The manual page as man shows it, with its sections by title.
struct ManualPage {
    QString Whole;
    QString Section(const QString& title, const QString& next) const
    {
        const qsizetype from = Whole.indexOf(u'\n' + title + u'\n');
        const qsizetype to = Whole.indexOf(u'\n' + next + u'\n', from);
        EXPECT_GE(from, 0) << title.toStdString();
        EXPECT_GT(to, from) << next.toStdString();
        return OneLine(Whole.mid(from, to - from));
    }
};

ManualPage Manual(const QString& program)
{
    return {Run(QStringLiteral("man"), {QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                                        QStringLiteral(DOCS_BUILD_DIR "/%1.1").arg(program)},
                {QStringLiteral("MANWIDTH=200")})};
}

QString Usage(const QString& program)
{
    const QString path = program == QLatin1String("hitovia") ? QStringLiteral(HITOVIA_PROGRAM)
                                                             : QStringLiteral(PARTIVIA_PROGRAM);
    return Run(path, {QStringLiteral("--help")},
               {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
}

// The options that --help lists, each at the start of an indented line.
QSet<QString> UsageOptions(const QString& usage)
{
    QSet<QString> options;
    static const QRegularExpression option(QStringLiteral("^  (--[a-z]*)"), QRegularExpression::MultilineOption);
    for (auto match = option.globalMatch(usage); match.hasNext();)
        options.insert(match.next().captured(1));
    return options;
}

QSet<QString> OptionsIn(const QString& text)
{
    QSet<QString> options;
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z]*)"));
    for (auto match = option.globalMatch(text); match.hasNext();)
        options.insert(match.next().captured(1));
    return options;
}

// What an AppStream file holds: its keywords, media types, texts and links
// ("homepage=https://...").
struct AppStreamData {
    QStringList Keywords, MediaTypes, Text, Urls;
};

AppStreamData AppStream(const QString& program)
{
    AppStreamData data;
    QXmlStreamReader xml(
        ReadText(QStringLiteral(DOCS_BUILD_DIR "/" APPSTREAM_ID_PREFIX ".%1.metainfo.xml").arg(program)));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("keyword"))
            data.Keywords << xml.readElementText();
        else if (name == QLatin1String("mediatype"))
            data.MediaTypes << xml.readElementText();
        else if (name == QLatin1String("summary") || name == QLatin1String("p"))
            data.Text << OneLine(xml.readElementText());
        else if (name == QLatin1String("url")) {
            // The attribute first: reading the text moves past the element.
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            data.Urls << type + u'=' + xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return data;
}

QString DesktopKey(const QString& program, const QString& key)
{
    const QString entry = ReadText(QStringLiteral(DOCS_SOURCE_DIR "/desktop/%1.desktop").arg(program));
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

// A list as a sentence says it: "a, b o c" in Spanish, with the decimal
// comma and ";" between items when an item has a comma of its own.
QString SpokenList(QStringList items, const QString& conjunction, bool spanish)
{
    QString separator = QStringLiteral(", ");
    if (spanish) {
        for (QString& item : items)
            item.replace(u'.', u',');
        if (items.join(QString()).contains(u','))
            separator = QStringLiteral("; ");
    }
    const QString last = items.takeLast();
    return items.join(separator) + u' ' + conjunction + u' ' + last;
}

QStringList Items(const TFlatComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// Each document states a fact in its own words; `where` says which.
void ExpectSaid(const QString& document, const QString& where, const QStringList& anyOf)
{
    for (const QString& phrase : anyOf) {
        if (document.contains(phrase))
            return;
    }
    ADD_FAILURE() << where.toStdString() << " does not say \"" << anyOf.join(QStringLiteral("\" or \"")).toStdString()
                  << "\"";
}

TEST(Documents, TheListsAndTheirStartingValuesAreTheWindowsOwn)
{
    TfrmGenerateWPT hitovia;
    TfrmDivideTrack partivia;
    const QStringList spacings = Items(hitovia.lbKm);
    const QStringList sizes = Items(partivia.lbPuntos);
    const QString spacing = hitovia.lbKm->Text();
    const QString size = partivia.lbPuntos->Text();
    const QString firstSpacing = spacings.first(), lastSpacing = spacings.last();
    const QString spanishRange = QString(firstSpacing).replace(u'.', u',') + QStringLiteral(" a ") + lastSpacing;
    const QString englishRange = firstSpacing + QStringLiteral(" to ") + lastSpacing;
    const QString hitoviaPage = OneLine(Manual(QStringLiteral("hitovia")).Whole);
    const QString partiviaPage = OneLine(Manual(QStringLiteral("partivia")).Whole);
    const AppStreamData hitoviaData = AppStream(QStringLiteral("hitovia"));
    const AppStreamData partiviaData = AppStream(QStringLiteral("partivia"));
    const QString control = OneLine(Source("debian/control"));

    const struct {
        QString document, where;
        QStringList anyOf;
    } facts[] = {
        // Every spacing and every part size, and the value each list starts at.
        {Guide(), "LÉEME.txt", {SpokenList(spacings, "o", true) + " km", SpokenList(spacings, "y", true) + " km"}},
        {Guide(), "LÉEME.txt", {"la lista tiene elegido " + spacing + " km"}},
        {Guide(), "LÉEME.txt", {SpokenList(sizes, "o", true) + " puntos"}},
        {Guide(), "LÉEME.txt", {"la lista tiene elegido " + size + ")"}},
        {hitoviaPage, "hitovia.1", {SpokenList(spacings, "y", true) + " km", SpokenList(spacings, "o", true) + " km"}},
        {hitoviaPage, "hitovia.1", {"la lista tiene elegido " + spacing + " km"}},
        {partiviaPage, "partivia.1", {SpokenList(sizes, "y", true) + " puntos"}},
        {partiviaPage, "partivia.1", {"la lista tiene elegido " + size + "."}},
        {Readme(), "README.md", {SpokenList(spacings, "or", false) + ", with " + spacing + " chosen when the window opens"}},
        {Readme(), "README.md", {SpokenList(sizes, "or", false) + " points, with " + size + " chosen when the window opens"}},
        // Where only the range or the sizes fit.
        {hitoviaData.Text.join(u' '), "hitovia's AppStream data", {englishRange + " kilometres"}},
        {hitoviaData.Text.join(u' '), "hitovia's AppStream data", {spanishRange + " kilómetros"}},
        {control, "debian/control", {englishRange + " km"}},
        {partiviaData.Text.join(u' '), "partivia's AppStream data", {SpokenList(sizes, "or", false) + " points"}},
        {partiviaData.Text.join(u' '), "partivia's AppStream data", {SpokenList(sizes, "o", true) + " puntos"}},
        {control, "debian/control", {SpokenList(sizes, "or", false)}},
    };
    for (const auto& fact : facts)
        ExpectSaid(fact.document, fact.where, fact.anyOf);
}

TEST(Documents, OutputNamesAreTheOnesTheProgramsWrite)
{
    const auto posix = PathSeparators::Posix;
    const QString hitoviaPage = OneLine(Manual(QStringLiteral("hitovia")).Section("FICHEROS", "ESTADO DE SALIDA"));
    const QString partiviaPage = OneLine(Manual(QStringLiteral("partivia")).Section("FICHEROS", "ESTADO DE SALIDA"));
    const QString plt = QStringLiteral("ida.plt"), gpx = QStringLiteral("ida.gpx");
    const QString pagePlt = QStringLiteral("carpeta/nombre.plt"), pageGpx = QStringLiteral("carpeta/nombre.gpx");
    // The temporary names: "~hp", five letters or digits, ".tmp".
    static const QRegularExpression temporary(QStringLiteral("~hp[0-9a-z]{5}\\.tmp"));

    const struct {
        QString document, where, name;
    } facts[] = {
        {Guide(), "LÉEME.txt", WaypointFilePath(plt, posix)},
        {Guide(), "LÉEME.txt", GpxWaypointFilePath(gpx, posix)},
        {Guide(), "LÉEME.txt", PartFilePath(plt, 1, posix)},
        {Guide(), "LÉEME.txt", GpxPartFilePath(gpx, 2, posix)},
        {Readme(), "README.md", GpxWaypointFilePath(gpx, posix)},
        {Readme(), "README.md", PartFilePath(plt, 2, posix)},
        {Readme(), "README.md", GpxPartFilePath(gpx, 2, posix)},
        {hitoviaPage, "hitovia.1", WaypointFilePath(pagePlt, posix)},
        {hitoviaPage, "hitovia.1", GpxWaypointFilePath(pageGpx, posix)},
        {partiviaPage, "partivia.1", PartFilePath(QStringLiteral("nombre.plt"), 1, posix)},
        {hitoviaPage, "hitovia.1", QStringLiteral("~hpXXXXX.tmp")},
        {partiviaPage, "partivia.1", QStringLiteral("~hpXXXXX.tmp")},
    };
    for (const auto& fact : facts)
        ExpectSaid(fact.document, fact.where, {fact.name});

    // The temporary files, said the same way: an example of the true pattern
    // where there is one, five letters or digits, and when one can stay.
    for (const auto& [document, where] : {std::pair{Guide(), "LÉEME.txt"}, std::pair{Readme(), "README.md"}})
        EXPECT_TRUE(temporary.match(document).hasMatch()) << where << " gives no temporary name like ~hp0k3za.tmp";
    ExpectSaid(Guide(), "LÉEME.txt", {"cinco letras o cifras"});
    ExpectSaid(hitoviaPage, "hitovia.1", {"cinco letras o cifras"});
    ExpectSaid(partiviaPage, "partivia.1", {"cinco letras o cifras"});
    ExpectSaid(Readme(), "README.md", {"five letters or digits"});
    // What stays after removal: the very key that Qt's dialog writes on
    // Windows, so that a user can remove it without looking for it.
    ExpectSaid(Guide(), "LÉEME.txt", {"HKEY_CURRENT_USER\\Software\\QtProject\\OrganizationDefaults\\FileDialog"});
    ExpectSaid(Readme(), "README.md", {"HKEY_CURRENT_USER\\Software\\QtProject\\OrganizationDefaults\\FileDialog"});
    ExpectSaid(Readme(), "README.md", {"~/.config/QtProject.conf"});
    ExpectSaid(hitoviaPage, "hitovia.1", {"~/.config/QtProject.conf"});
    ExpectSaid(partiviaPage, "partivia.1", {"~/.config/QtProject.conf"});
}

TEST(Documents, OptionsAndVersionAreTheProgramsOwn)
{
    const QString readme = Readme();
    QSet<QString> everyOption;
    for (const QString& program : {QStringLiteral("hitovia"), QStringLiteral("partivia")}) {
        const QString usage = Usage(program);
        const QSet<QString> options = UsageOptions(usage);
        everyOption.unite(options);
        EXPECT_TRUE(options.contains(QStringLiteral("--help")) && options.contains(QStringLiteral("--version")))
            << usage.toStdString();
        const ManualPage page = Manual(program);
        EXPECT_EQ(OptionsIn(page.Section("OPCIONES", "FICHEROS")), options) << program.toStdString() << ".1";
        EXPECT_EQ(OptionsIn(page.Section("SINOPSIS", "DESCRIPCIÓN")), options) << program.toStdString() << ".1";
        for (const QString& option : options)
            ExpectSaid(readme, "README.md", {QStringLiteral("`%1`").arg(option)});
    }
    // The guide's command lines, for the Windows command prompt, use the
    // programs' own options.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z]+"));
    for (auto match = option.globalMatch(Guide()); match.hasNext();) {
        const QString named = match.next().captured(0);
        EXPECT_TRUE(everyOption.contains(named)) << "LÉEME.txt names " << named.toStdString();
    }
    for (const char* said : {"hitovia.com", "partivia.com", "hitovia --cada", "partivia --puntos"})
        ExpectSaid(Guide(), "LÉEME.txt", {QString::fromUtf8(said)});

    // A version in the README is this one: a download name or a --version
    // answer of another version is a stale one.
    static const QRegularExpression named(
        QStringLiteral("(?:Hitovia-Partivia-|hitovia-partivia[-_]|Hitovia |Partivia )(\\d+\\.\\d+\\.\\d+)"));
    for (auto match = named.globalMatch(readme); match.hasNext();) {
        const auto found = match.next();
        EXPECT_EQ(found.captured(1), Version) << "README.md: " << found.captured(0).toStdString();
    }
    ExpectSaid(readme, "README.md", {QStringLiteral("`Hitovia %1`").arg(Version)});
    // The guide takes its version from the release, never a written one.
    static const QRegularExpression written(QStringLiteral("\\d+\\.\\d+\\.\\d+"));
    EXPECT_FALSE(written.match(Source("packaging/LÉEME.txt")).hasMatch()) << "LÉEME.txt writes a version out";
}

TEST(Documents, GpxIsNamedWhereverTheProgramsAreDescribed)
{
    for (const QString& program : {QStringLiteral("hitovia"), QStringLiteral("partivia")}) {
        const std::string name = program.toStdString();
        EXPECT_TRUE(Usage(program).section(u'\n', 0, 0).contains(QStringLiteral("GPX"))) << name << " --help";
        EXPECT_TRUE(Manual(program).Section("NOMBRE", "SINOPSIS").contains(QStringLiteral("GPX"))) << name << ".1";
        EXPECT_TRUE(DesktopKey(program, "Comment").contains(QStringLiteral("GPX"))) << name << ".desktop";
        EXPECT_TRUE(DesktopKey(program, "Keywords").split(u';').contains(QStringLiteral("GPX"))) << name << ".desktop";
        const AppStreamData data = AppStream(program);
        EXPECT_GE(data.Keywords.count(QStringLiteral("GPX")), 2) << name << ": GPX in both languages";
        // Both programs offer themselves for both file types, in the menu
        // and in the software centre alike.
        const QStringList desktopTypes = DesktopKey(program, "MimeType").split(u';', Qt::SkipEmptyParts);
        EXPECT_EQ(desktopTypes, data.MediaTypes) << name;
        EXPECT_TRUE(desktopTypes.contains(QStringLiteral("application/gpx+xml"))) << name;
    }
    const QString control = Source("debian/control");
    const QString description = control.mid(control.indexOf(QStringLiteral("\nDescription:")));
    EXPECT_TRUE(description.section(u'\n', 1, 1).contains(QStringLiteral("GPX"))) << "the Debian synopsis";
}

// The one way to report a fault, and the project's home, as CMakeLists.txt
// declares them: the generated documents take them from there, and the
// written ones must say the same.
TEST(Documents, EveryDocumentSendsFaultsToTheOneTracker)
{
    const QString bugs = QStringLiteral(PROJECT_BUGS_URL);
    const QString home = QStringLiteral(PROJECT_HOMEPAGE_URL);
    const QString repository = QString(bugs).remove(QRegularExpression(QStringLiteral("/issues$")));
    ASSERT_NE(repository, bugs) << "the tracker is not a repository's issues";
    const QString control = Source("debian/control");
    const QString copyright = Source("debian/copyright");
    const QString installer = Source("packaging/instalador.nsi");
    const struct {
        QString document, where, phrase;
    } facts[] = {
        {Guide(), "LÉEME.txt", bugs},
        {Guide(), "LÉEME.txt", home},
        {Source("packaging/LEEME-primero.txt"), "LEEME-primero.txt", bugs},
        {Readme(), "README.md", bugs},
        {Readme(), "README.md", home},
        {Manual(QStringLiteral("hitovia")).Section("ERRORES", "VÉASE TAMBIÉN"), "hitovia.1", bugs},
        {Manual(QStringLiteral("hitovia")).Section("ERRORES", "VÉASE TAMBIÉN"), "hitovia.1", home},
        {Manual(QStringLiteral("partivia")).Section("ERRORES", "VÉASE TAMBIÉN"), "partivia.1", bugs},
        {Manual(QStringLiteral("partivia")).Section("ERRORES", "VÉASE TAMBIÉN"), "partivia.1", home},
        {AppStream(QStringLiteral("hitovia")).Urls.join(u' '), "hitovia's AppStream data", "bugtracker=" + bugs},
        {AppStream(QStringLiteral("hitovia")).Urls.join(u' '), "hitovia's AppStream data", "homepage=" + home},
        {AppStream(QStringLiteral("partivia")).Urls.join(u' '), "partivia's AppStream data", "bugtracker=" + bugs},
        {AppStream(QStringLiteral("partivia")).Urls.join(u' '), "partivia's AppStream data", "homepage=" + home},
        {control, "debian/control", "\nHomepage: " + home + "\n"},
        {control, "debian/control", "\nVcs-Browser: " + repository + "\n"},
        {copyright, "debian/copyright", "\nUpstream-Contact: " + bugs + "\n"},
        {copyright, "debian/copyright", "\nSource: " + repository + "\n"},
        // The installer's entry in "Aplicaciones", from the links that
        // packaging/windows_installer.py reads (checked below).
        {installer, "instalador.nsi", "\"URLInfoAbout\" \"${PROJECT_URL}\""},
        {installer, "instalador.nsi", "\"HelpLink\" \"${BUGS_URL}\""},
    };
    for (const auto& fact : facts)
        ExpectSaid(fact.document, fact.where, {fact.phrase});

    // The links as the release scripts read them from CMakeLists.txt,
    // without configuring, are the ones this build was configured with.
    EXPECT_EQ(Output(QStringLiteral("cmake"), {QStringLiteral("-DFACTS=links"), QStringLiteral("-P"),
                                               QStringLiteral(DOCS_SOURCE_DIR "/cmake/Release.cmake")}),
              home + u' ' + bugs + u'\n');

    // --help ends with the tracker, and the guide says what a report needs.
    for (const QString& program : {QStringLiteral("hitovia"), QStringLiteral("partivia")})
        EXPECT_TRUE(Usage(program).endsWith(u'\n' + bugs + u'\n')) << program.toStdString() << " --help";
    ExpectSaid(Guide(), "LÉEME.txt", {"Propiedades, pestaña Detalles, «Versión del producto»"});
    ExpectSaid(Readme(), "README.md", {"`hitovia --version`"});
}

// No reserved example address (RFC 2606 and 6761: example.com, .org and
// .net, and the .example, .test and .invalid names) in what is shipped or
// packaged: an address there would send reports nowhere. The tests' own GPX
// data may use example namespaces; they are not shipped.
TEST(Documents, NoExampleAddressIsShipped)
{
    static const QRegularExpression exampleAddress(QStringLiteral(
        "(?:@|://)(?:[\\w-]+\\.)*(?:example\\.(?:com|org|net)|[\\w-]+\\.(?:example|test|invalid))(?![\\w-]|\\.\\w)"));
    QStringList shipped = {QStringLiteral("README.md"), QStringLiteral("CHANGELOG.md"),
                           QStringLiteral("NOTICES.txt"), QStringLiteral("CMakeLists.txt")};
    for (const QString& folder : {QStringLiteral("debian"), QStringLiteral("desktop"), QStringLiteral("packaging"),
                                  QStringLiteral("cmake"), QStringLiteral("docs")}) {
        QDirIterator files(QStringLiteral(DOCS_SOURCE_DIR "/") + folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            shipped << files.next().mid(QStringLiteral(DOCS_SOURCE_DIR "/").size());
    }
    shipped.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".png")); });
    ASSERT_GT(shipped.size(), 20);
    const auto checked = [](const QString& text, const QString& where) {
        const auto found = exampleAddress.match(text);
        EXPECT_FALSE(found.hasMatch()) << where.toStdString() << ": " << found.captured(0).toStdString();
    };
    for (const QString& name : shipped)
        checked(ReadText(QStringLiteral(DOCS_SOURCE_DIR "/") + name), name);
    for (const QString& program : {QStringLiteral("hitovia"), QStringLiteral("partivia")}) {
        checked(Manual(program).Whole, program + ".1");
        checked(Usage(program), program + " --help");
    }
    // The pattern finds what it is meant to find.
    for (const char* address : {"hitovia-partivia@example.org", "https://www.example.com/x", "x@y.invalid"})
        EXPECT_TRUE(exampleAddress.match(QString::fromLatin1(address)).hasMatch()) << address;
    EXPECT_FALSE(exampleAddress.match(QStringLiteral("https://examples.org.es/")).hasMatch());
}

// --help opens with what the manual page's NAME line says the program does.
TEST(Documents, TheHelpOpensWithTheManualPagesName)
{
    static const QRegularExpression nameLine(QStringLiteral("^NOMBRE (\\w+) \\S (.+)$"));
    for (const QString& program : {QStringLiteral("hitovia"), QStringLiteral("partivia")}) {
        const auto name = nameLine.match(Manual(program).Section("NOMBRE", "SINOPSIS").trimmed());
        ASSERT_TRUE(name.hasMatch()) << program.toStdString();
        EXPECT_EQ(name.captured(1), program);
        const QString programName = program.left(1).toUpper() + program.mid(1);
        EXPECT_EQ(Usage(program).section(u'\n', 0, 0),
                  programName + u' ' + Version + QStringLiteral(": ") + name.captured(2) + u'.');
        // The menu says what the window does: the line's first part, where
        // the rest is the command line's alone.
        const QString comment = DesktopKey(program, "Comment");
        EXPECT_TRUE(!comment.isEmpty() && name.captured(2).startsWith(comment.left(1).toLower() + comment.mid(1)))
            << program.toStdString() << ".desktop: " << comment.toStdString();
    }
}

// What the documents once said and is not so, each with the reason; none
// may say it again.
TEST(Documents, NoDocumentSaysWhatIsNotSo)
{
    const QString hitoviaPage = OneLine(Manual(QStringLiteral("hitovia")).Whole);
    const QString partiviaPage = OneLine(Manual(QStringLiteral("partivia")).Whole);
    const struct {
        QString document, where, phrase, why;
    } falsehoods[] = {
        {Guide(), "LÉEME.txt", "junto a este zip", "the installer installs the guide too"},
        {Guide(), "LÉEME.txt", "empieza en", "reads as the list's first item; say which is chosen"},
        {hitoviaPage, "hitovia.1", "empieza en", "reads as the list's first item; say which is chosen"},
        {partiviaPage, "partivia.1", "empieza en", "reads as the list's first item; say which is chosen"},
        {Readme(), "README.md", "starting at", "reads as the list's first item; say which is chosen"},
        {Guide(), "LÉEME.txt", "recuerda la última carpeta", "given a folder, Qt's dialog opens there"},
        {hitoviaPage, "hitovia.1", "recuerda aquí la última", "given a folder, Qt's dialog opens there"},
        {Guide(), "LÉEME.txt", "OziExplorer y el GPS", "most handheld units read GPX, not .plt or .wpt"},
        {partiviaPage, "partivia.1", "OziExplorer y el GPS", "most handheld units read GPX, not .plt or .wpt"},
        {Readme(), "README.md", "needs only Qt and a compiler", "it needs expat and CMake 3.25 too"},
        {Guide(), "LÉEME.txt", "el máximo que", "said of a list of three sizes"},
        {Guide(), "LÉEME.txt", "abre la carpeta en que está el programa.",
         "an installed program opens the user's Documents"},
        {Readme(), "README.md", "is stopped by SIGPIPE", "a write into a closed pipe fails with its reason"},
        {hitoviaPage, "hitovia.1", "recibe SIGTERM, SIGINT o SIGHUP",
         "every signal whose default ends the program removes the temporary files"},
        {partiviaPage, "partivia.1", "recibe SIGTERM, SIGINT o SIGHUP",
         "every signal whose default ends the program removes the temporary files"},
        // The one-line descriptions, shown everywhere.
        {hitoviaPage, "hitovia.1", "inserta un waypoint", "Hitovia writes a file of its own; the track is untouched"},
        {Guide(), "LÉEME.txt", "inserta un waypoint", "Hitovia writes a file of its own; the track is untouched"},
        {Source("packaging/instalador.nsi"), "instalador.nsi", "inserta un waypoint",
         "Hitovia writes a file of its own; the track is untouched"},
        {partiviaPage, "partivia.1", "en partes de 250, 500 o 750 puntos",
         "the window's choices; the command line takes 2 to 1,000,000"},
        {Source("packaging/instalador.nsi"), "instalador.nsi", "en partes de 250, 500 o 750 puntos",
         "the window's choices; the command line takes 2 to 1,000,000"},
        {hitoviaPage, "hitovia.1", "Todo se hace en una pequeña ventana", "the command line needs no window"},
        {partiviaPage, "partivia.1", "Todo se hace en una pequeña ventana", "the command line needs no window"},
        {OneLine(Source("debian/control")), "debian/control", "answer --version and --help.",
         "both run tracks from a terminal too"},
        {Readme(), "README.md", "takes a track's path as its only argument", "a command takes many tracks"},
        {Readme(), "README.md", "with nothing beside it:", "a terminal needs the console companion beside it"},
        {Guide(), "LÉEME.txt", "los mismos programas para el Símbolo",
         "hitovia.com and partivia.com start the .exe beside them"},
        {hitoviaPage, "hitovia.1", "Nunca se escribe sobre un track", "say what a command replaces"},
        {partiviaPage, "partivia.1", "Nunca se escribe sobre un track", "say what a command replaces"},
    };
    for (const auto& f : falsehoods)
        EXPECT_FALSE(f.document.contains(f.phrase))
            << f.where.toStdString() << " says \"" << f.phrase.toStdString() << "\": " << f.why.toStdString();

    // What the guide promises instead.
    ExpectSaid(Guide(), "LÉEME.txt", {"no pasa a las partes: ni sus waypoints sueltos ni sus datos generales"});
    ExpectSaid(Guide(), "LÉEME.txt", {"seguido del número de la parte, como los tracks"});
    ExpectSaid(Guide(), "LÉEME.txt", {"están desactivados mientras «Fichero del track» no indique un fichero que existe"});
    ExpectSaid(Guide(), "LÉEME.txt", {"en su carpeta Documentos, si el programa está instalado"});
    ExpectSaid(Guide(), "LÉEME.txt", {"Los dos solo leen el track; nunca lo cambian."});
}

// Every way a run from a terminal can end has its exit status on the
// manual pages: a window refused where there is no screen, and a stop by a
// signal.
TEST(Documents, TheManualPagesGiveEveryExitStatus)
{
    for (const QString& program : {QStringLiteral("hitovia"), QStringLiteral("partivia")}) {
        const QString statuses = OneLine(Manual(program).Section("ESTADO DE SALIDA", "EJEMPLOS"));
        const QString page = program + QStringLiteral(".1");
        ExpectSaid(statuses, page, {"no hay ninguna pantalla en la que abrir la ventana"});
        ExpectSaid(statuses, page, {"128 + N"});
        ExpectSaid(statuses, page, {"130 para SIGINT (Ctrl+C)"});
    }
}

// The installed copy is told by the uninstaller beside it: the name that
// the track chooser looks for is the one the installer writes.
TEST(Documents, TheTrackChooserKnowsTheInstallersUninstaller)
{
    ExpectSaid(Source("packaging/instalador.nsi"), "instalador.nsi",
               {QStringLiteral("!define UNINSTALLER \"%1\"").arg(QString::fromLatin1(InstallersUninstaller))});
}

// --- the examples and the names they give -------------------------------------------

// A track of `count` points in the format its name's extension says, as
// the tests of each format write one.
QByteArray TrackIn(const QString& name, int count = 40)
{
    const QString extension = name.section(u'.', -1).toLower();
    const kmlcases::Line walk = kmlcases::Walk(count, 42.1, -3.7, true, true);
    if (extension == QLatin1String("plt")) {
        QByteArray text = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
                          "Reserved 3\r\n0,2,255,Ida,0,0,2,8421376\r\n" +
                          QByteArray::number(walk.size()) + "\r\n";
        for (const kmlcases::Point& point : walk)
            text += point.Lat + "," + point.Lon + ",0,2100,45000.0000000,17-03-2023,10:00:00\r\n";
        return text;
    }
    if (extension == QLatin1String("gpx"))
        return kmlcases::Gpx({{"Ida", {walk}}});
    if (extension == QLatin1String("kml"))
        return kmlcases::Kml(kmlcases::Placemark("Ida", kmlcases::LineString(walk)));
    if (extension == QLatin1String("kmz"))
        return kmlcases::Zip({{QStringLiteral("doc.kml"), TrackIn(QStringLiteral("doc.kml"), count)}});
    if (extension == QLatin1String("fit"))
        return fitcases::LongActivity(count);
    EXPECT_EQ(extension, QLatin1String("tcx")) << name.toStdString();
    return tcxcases::Tcx("<Activities>" +
                         tcxcases::Activity("2023-03-17T06:10:10Z", tcxcases::Lap(tcxcases::TrackOf(walk))) +
                         "\n</Activities>");
}

void WriteTrack(const QString& folder, const QString& name)
{
    QFile file(folder + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(TrackIn(name));
}

QStringList FileNamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// What a command line does in `folder`, with the programs just built first
// on the path.
struct Ran {
    int ExitCode = -1;
    QString Errors;
};

Ran RunIn(const QString& folder, const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
    settings.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(HITOVIA_PROGRAM)).absolutePath() + u':' +
                                                settings.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(settings);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// The examples of a manual page, each as its source writes it between .EX
// and .EE, with roff's escapes read as man shows them.
QStringList ManualExamples(const QString& program)
{
    const QString page = ReadText(QStringLiteral(DOCS_SOURCE_DIR "/desktop/%1.1.in").arg(program));
    static const QRegularExpression block(QStringLiteral("^\\.EX\\n(.*?)^\\.EE$"),
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QStringList examples;
    for (auto match = block.globalMatch(page); match.hasNext();) {
        QString example = match.next().captured(1);
        example.replace(QStringLiteral("\\-"), QStringLiteral("-")).replace(QStringLiteral("\\(aq"), QStringLiteral("'"));
        examples << example.trimmed();
    }
    return examples;
}

// Each example on a manual page runs as written, in a folder of the tracks
// it names: once where the folder also holds a track of every format (a
// .PLT among them), once where it holds .plt tracks alone, so that a
// pattern that names no file fails the example as it would fail the
// reader. Together, the examples reach every track of the folder. A GPS's
// card (/media/...) is a folder of the test's.
TEST(Documents, TheManualPagesExamplesRunAsWritten)
{
    static const QRegularExpression trackName(QStringLiteral("^[^-*?/'][^*?/']*\\.(?:plt|gpx|kml|kmz|fit|tcx)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression namedPattern(QStringLiteral("^(\\w+)\\*(\\.\\w+)$"));
    const QStringList everyFormat = {QStringLiteral("ida.plt"),   QStringLiteral("VUELTA.PLT"),
                                     QStringLiteral("ruta.gpx"),  QStringLiteral("monte.kml"),
                                     QStringLiteral("valle.kmz"), QStringLiteral("paseo.fit"),
                                     QStringLiteral("carrera.tcx")};
    const QStringList pltOnly = {QStringLiteral("ida.plt"), QStringLiteral("VUELTA.PLT")};
    for (const QString& program : {QStringLiteral("hitovia"), QStringLiteral("partivia")}) {
        const QStringList examples = ManualExamples(program);
        ASSERT_GE(examples.size(), 3) << program.toStdString();
        QSet<QString> reached;
        for (const QString& example : examples) {
            QStringList named;
            for (const QString& word : example.split(QRegularExpression(QStringLiteral("\\s+")))) {
                if (trackName.match(word).hasMatch())
                    named << word;
                else if (const auto pattern = namedPattern.match(word); pattern.hasMatch())
                    named << pattern.captured(1) + QStringLiteral("1") + pattern.captured(2);
            }
            for (const QStringList& tracks : {everyFormat, pltOnly}) {
                QTemporaryDir scratch;
                const QString folder = scratch.filePath(QStringLiteral("tracks"));
                const QString card = scratch.filePath(QStringLiteral("tarjeta"));
                ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(card));
                for (const QString& name : tracks + named)
                    WriteTrack(folder, name);
                QString script = example;
                script.replace(QRegularExpression(QStringLiteral("/media/\\S*")), card);
                const Ran ran = RunIn(folder, QStringLiteral("bash"), {QStringLiteral("-ec"), script});
                const std::string where = program.toStdString() + ".1, in a folder of " +
                                          (tracks.size() == pltOnly.size() ? ".plt tracks: " : "every format: ");
                EXPECT_EQ(ran.ExitCode, 0) << where << example.toStdString() << "\n" << ran.Errors.toStdString();
                EXPECT_EQ(ran.Errors, QString()) << where << example.toStdString();
                if (tracks.size() != everyFormat.size())
                    continue;
                const QStringList written = FileNamesIn(folder) + FileNamesIn(card);
                for (const QString& track : everyFormat) {
                    const QString base = track.section(u'.', 0, -2);
                    for (const QString& file : written) {
                        if (file != track && !(tracks + named).contains(file) && file.contains(base))
                            reached.insert(track);
                    }
                }
            }
        }
        for (const QString& track : everyFormat)
            EXPECT_TRUE(reached.contains(track)) << program.toStdString() << ".1: no example reaches " << track.toStdString();
    }
}

// The guide's table of the names each track gives are the names the
// programs write, for every format the guide lists.
TEST(Documents, TheGuidesResultNamesAreTheOnesWritten)
{
    const QString guide = Source("packaging/LÉEME.txt");
    static const QRegularExpression row(
        QStringLiteral("^  (ida\\.([a-z]+)) {2,}(ida[^\\n]*?\\.[a-z]+) {2,}(1 - ida\\.[a-z]+), (2 - ida\\.[a-z]+)\\.\\.\\.$"),
        QRegularExpression::MultilineOption);
    QStringList formats;
    for (auto match = row.globalMatch(guide); match.hasNext();) {
        const auto found = match.next();
        const QString track = found.captured(1);
        formats << found.captured(2);
        const struct {
            QString program;
            QStringList arguments, names;
        } runs[] = {
            {QStringLiteral(HITOVIA_PROGRAM), {QStringLiteral("--cada"), QStringLiteral("1"), track}, {found.captured(3)}},
            {QStringLiteral(PARTIVIA_PROGRAM),
             {QStringLiteral("--puntos"), QStringLiteral("20"), track},
             {found.captured(4), found.captured(5)}},
        };
        for (const auto& run : runs) {
            QTemporaryDir scratch;
            WriteTrack(scratch.path(), track);
            const Ran ran = RunIn(scratch.path(), run.program, run.arguments);
            EXPECT_EQ(ran.ExitCode, 0) << track.toStdString() << ": " << ran.Errors.toStdString();
            QStringList expected = QStringList{track} + run.names;
            expected.sort();
            EXPECT_EQ(FileNamesIn(scratch.path()), expected)
                << "LÉEME.txt: " << QFileInfo(run.program).fileName().toStdString() << " on " << track.toStdString();
        }
    }
    EXPECT_EQ(formats, (QStringList{QStringLiteral("plt"), QStringLiteral("gpx"), QStringLiteral("kml"),
                                    QStringLiteral("kmz"), QStringLiteral("fit"), QStringLiteral("tcx")}))
        << "LÉEME.txt: the table of result names";
}

// The installer puts the guide in the Start menu beside the programs, under
// the name the guide and the first steps give it, and takes it away again.
TEST(Documents, TheStartMenuHoldsTheGuide)
{
    const QString installer = Source("packaging/instalador.nsi");
    static const QRegularExpression defined(QStringLiteral("^!define GUIDE \"([^\"]+)\"$"),
                                            QRegularExpression::MultilineOption);
    const QString name = defined.match(installer).captured(1);
    ASSERT_FALSE(name.isEmpty()) << "instalador.nsi names no guide shortcut";
    ExpectSaid(installer, "instalador.nsi", {"CreateShortcut \"$SMPROGRAMS\\${GUIDE}.lnk\" \"$INSTDIR\\LÉEME.txt\""});
    ExpectSaid(installer, "instalador.nsi", {"Delete \"$SMPROGRAMS\\${GUIDE}.lnk\""});
    ExpectSaid(installer, "instalador.nsi", {"File \"${FILES}\\LÉEME.txt\""});
    ExpectSaid(Guide(), "LÉEME.txt", {u'«' + name + u'»'});
    ExpectSaid(OneLine(Source("packaging/LEEME-primero.txt")), "LEEME-primero.txt", {u'«' + name + u'»'});
}

}  // namespace
