// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopStartup.h"

#include "common/Global.h"
#include "common/RunOutcome.h"
#include "saves/SystemFiles.h"
#include "terminal/Terminal.h"
#include "flat/FlatAccessible.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace {

// Flags and results of the standard message box that the programs use.
constexpr int IconMask = 0xF0;
constexpr int ButtonMask = 0x0F;
constexpr int mbOkCancel = 1;
constexpr int mbYesNoCancel = 3;
constexpr int mbYesNo = 4;
constexpr int idCancel = 2;

QMessageBox::Icon IconOf(int flags)
{
    switch (flags & IconMask) {
    case mbError: return QMessageBox::Critical;
    case mbQuestion: return QMessageBox::Question;
    case mbWarning: return QMessageBox::Warning;
    case mbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct BoxButton {
    QMessageBox::StandardButton Button;
    int Result;
};

QList<BoxButton> ButtonsOf(int flags)
{
    switch (flags & ButtonMask) {
    case mbOkCancel: return {{QMessageBox::Ok, idOk}, {QMessageBox::Cancel, idCancel}};
    case mbYesNoCancel:
        return {{QMessageBox::Yes, idYes}, {QMessageBox::No, idNo}, {QMessageBox::Cancel, idCancel}};
    case mbYesNo: return {{QMessageBox::Yes, idYes}, {QMessageBox::No, idNo}};
    default: return {{QMessageBox::Ok, idOk}};
    }
}

int ShowQtMessageBox(const QString& text, const QString& caption, int flags)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    // Paths are part of the texts: a name such as "<b>" must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(IconOf(flags));
    const QList<BoxButton> buttons = ButtonsOf(flags);
    for (const BoxButton& b : buttons)
        box.addButton(b.Button);
    box.setDefaultButton(buttons.first().Button);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const BoxButton& b : buttons) {
        if (b.Button == clicked)
            return b.Result;
    }
    // Closed without a button: the answer that changes nothing.
    return (flags & ButtonMask) == mbYesNo ? idNo : (flags & ButtonMask) == 0 ? idOk : idCancel;
}

// What WindowSystemStart holds while Qt starts: a message handler is a
// plain function, so this lives where it can reach it.
struct HeldMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};
struct StartWatch {
    QtMessageHandler Previous = nullptr;
    QByteArray Refusal;
    std::vector<HeldMessage> Held;
};
StartWatch* Watch = nullptr;

void HoldOrRefuse(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // The only fatal message of a QApplication's start is the one for a
        // window system that could not be had. Ended here, the program
        // never reaches the abort that follows the message.
        WriteToTerminal(QString::fromUtf8(Watch->Refusal), TerminalStream::Error);
        std::_Exit(ExitNoWindow);
    }
    Watch->Held.push_back({type, QByteArray(context.category ? context.category : ""), text});
}

}  // namespace

WindowSystemStart::WindowSystemStart(const QString& refusal)
{
    Watch = new StartWatch{nullptr, refusal.toUtf8(), {}};
    Watch->Previous = qInstallMessageHandler(HoldOrRefuse);
}

WindowSystemStart::~WindowSystemStart()
{
    qInstallMessageHandler(Watch->Previous);
    for (const HeldMessage& message : Watch->Held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.constData());
        qt_message_output(message.Type, context, message.Text);
    }
    delete std::exchange(Watch, nullptr);
}

bool InstallSpanishTranslation(QApplication& app)
{
    // Spanish dates and sizes in the file dialog too, whatever the user's
    // locale; our own number formats read the system locale separately.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* translator = new QTranslator(&app);
    // A copy built into the program wins (the portable Windows programs
    // carry one); otherwise the one installed with Qt.
    const QStringList folders = {QStringLiteral(":/i18n"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_es"), folder))
            return QApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

void InstallMessageBoxPresenter()
{
    SetMessagePresenter(ShowQtMessageBox);
}

QFont WindowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    return font;
}

bool IsExistingTrackFile(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Through the name's own bytes, as the run opens it: a track given on
    // the command line may be named in Latin-1. Links are followed, and
    // only a regular file counts.
    return SystemFiles::LookAt(text).IsFile;
}

ChooserStart TrackChooserStart(const QString& programFolder, const QStringList& programsFolders)
{
    const QDir folder(programFolder);
    if (QFileInfo::exists(folder.filePath(QString::fromLatin1(InstallersUninstaller))))
        return ChooserStart::UsersFolder;
    // An installed program lives in a system folder where nobody keeps
    // tracks; a copy the user put beside them lives where they can write.
    if (!QFileInfo(programFolder).isWritable())
        return ChooserStart::UsersFolder;
    // Inside a programs folder however its letters are cased, as Windows
    // names match; "Programs2" is not inside "Programs".
    const QString path = QDir::cleanPath(folder.absolutePath()) + u'/';
    for (const QString& programs : programsFolders) {
        if (programs.isEmpty())
            continue;
        const QString root = QDir::cleanPath(QDir(programs).absolutePath()) + u'/';
        if (path.startsWith(root, Qt::CaseInsensitive))
            return ChooserStart::UsersFolder;
    }
    return ChooserStart::ProgramFolder;
}

QString TrackChooserFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    // Where installers put programs: the user's own (ours goes there), and
    // the machine's, which Qt finds writable for any user, since it reads a
    // folder's read-only attribute and not who may write in it.
    QStringList programsFolders = {qEnvironmentVariable("ProgramFiles"),
                                   qEnvironmentVariable("ProgramFiles(x86)")};
    if (!qEnvironmentVariableIsEmpty("LOCALAPPDATA"))
        programsFolders << qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/Programs");
#else
    const QStringList programsFolders;
#endif
    if (TrackChooserStart(programFolder, programsFolders) == ChooserStart::ProgramFolder)
        return programFolder;
#ifdef Q_OS_WIN
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
#endif
    return QDir::homePath();
}

QString ChooseTrackFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Seleccionar un track"), TrackChooserFolder(),
                       QStringLiteral("Tracks (*.plt *.gpx *.kml *.kmz *.fit *.tcx)"));
    // Qt's own dialog, so that it speaks Spanish on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("plt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

void RunGuarded(const std::function<void()>& handler)
{
    const RunOutcome outcome = CatchRunFailures([&] {
        handler();
        return RunOutcome();
    });
    if (!outcome.Succeeded())
        ShowMessageBox(outcome.Message, ApplicationTitle(), mbError);
}

void StartDesktopProgram(QApplication& app, const QString& title)
{
    SetApplicationTitle(title);
    InstallSpanishTranslation(app);
    InstallMessageBoxPresenter();
    InstallFlatAccessibility();
}

