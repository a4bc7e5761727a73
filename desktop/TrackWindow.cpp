// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/TrackWindow.h"

#include "desktop/Artwork.h"
#include "common/Global.h"
#include "terminal/CommandLine.h"
#include "desktop/DesktopStartup.h"
#include "saves/SystemFiles.h"
#include "terminal/Terminal.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

namespace {

constexpr QSize ClientSize(404, 197);
constexpr QRect PanelBounds(4, 4, 397, 153);
constexpr QRect RunButtonBounds(216, 164, 89, 29);
constexpr QRect ExitButtonBounds(308, 164, 89, 29);
constexpr QRect ChooserBounds(356, 100, 33, 29);
constexpr QPoint ExplanationTopLeft(8, 8);
constexpr int ExplanationWidth = 333;
constexpr int FileLabelTop = 103;
constexpr int CaptionedButtonMargin = 5;

constexpr QChar EscapeKey(27);
constexpr QChar EnterKey(13);

void SetUpCaptionedButton(TFlatButton* button, const QString& caption, const QImage& glyph,
                          QRect bounds)
{
    button->setGeometry(bounds);
    button->SetCaption(caption);
    button->SetGlyph(glyph);
    button->SetLayout(blGlyphLeft);
    button->SetMargin(CaptionedButtonMargin);
    button->SetTabStop(true);
}

// The character a key gives the window's preview: Esc and a plain Enter;
// nothing for other keys (the preview acts on these two only).
QChar PreviewCharacter(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers chord =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key->key() == Qt::Key_Escape)
        return EscapeKey;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && chord == Qt::NoModifier)
        return EnterKey;
    return QChar();
}

// A control can be clicked from the keyboard when it and its parents are
// shown and enabled.
bool CanTakeFocus(const QWidget* control)
{
    return control->isVisible() && control->isEnabled();
}

QString DroppedLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return QDir::toNativeSeparators(SystemFiles::LocalFileOf(url));
    }
    return QString();
}

// A plain widget that is a window is a nameless "filler" to a screen reader,
// which then announces nothing when it opens or gets the focus: as a window
// its title is its name, and its activation is announced with it.
QAccessibleInterface* TrackWindowInterface(const QString& className, QObject* object)
{
    if (className != QLatin1String(TrackWindow::staticMetaObject.className()))
        return nullptr;
    auto* window = qobject_cast<TrackWindow*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}  // namespace

void InstallTrackWindowAccessibility()
{
    QAccessible::installFactory(TrackWindowInterface);
}

TrackWindow::TrackWindow(const Design& design, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(design.Caption);
    setFixedSize(ClientSize);
    // Font and colour first: the controls take them from the window, and the
    // labels measure their captions in that font.
    setFont(WindowFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    FlatPanel2 = new TFlatPanel(this);
    RunButton = new TFlatButton(this);
    btnExit = new TFlatButton(this);
    Label2 = new QLabel(design.Explanation, FlatPanel2);
    FileName = new TFlatMemo(design.MemoVariant, FlatPanel2);
    selTrack = new TFlatButton(FlatPanel2);

    FlatPanel2->setGeometry(PanelBounds);
    FlatPanel2->SetTabStop(true);

    SetUpCaptionedButton(RunButton, design.RunCaption, design.RunGlyph, RunButtonBounds);
    RunButton->setEnabled(false);
    RunButton->OnClick = [this] { RunClick(); };
    SetUpCaptionedButton(btnExit, QStringLiteral("&Salir"), ExitGlyph(), ExitButtonBounds);
    btnExit->OnClick = [this] { btnExitClick(); };

    Label2->setGeometry(QRect(ExplanationTopLeft, QSize(ExplanationWidth, design.ExplanationHeight)));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label3 = MakeLabel(QStringLiteral("&Fichero del track:"),
                       QPoint(design.FileLabelLeft, FileLabelTop), FileName);

    FileName->setGeometry(design.FileNameBounds);
    FileName->SetColorFlat(clBtnFace);
    FileName->SetParentColor(true);
    FileName->SetWantReturns(false);
    FileName->OnChange = [this](QObject*) { FileNameChange(); };

    selTrack->setGeometry(ChooserBounds);
    selTrack->SetGlyph(ChooseTrackGlyph());
    // Keyboard users reach the chooser in its turn of the focus order.
    selTrack->SetTabStop(true);
    selTrack->setToolTip(QStringLiteral("Seleccionar un track"));
    selTrack->OnClick = [this] { selTrackClick(); };

    // The first control in the focus order takes the focus when shown.
    FlatPanel2->setFocus();
    qApp->installEventFilter(this);
}

TrackWindow::~TrackWindow()
{
    qApp->removeEventFilter(this);
}

QLabel* TrackWindow::MakeLabel(const QString& caption, QPoint topLeft, QWidget* focusControl)
{
    auto* label = new QLabel(caption, FlatPanel2);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setBuddy(focusControl);
    label->move(topLeft);
    label->adjustSize();
    return label;
}

void TrackWindow::SetListControl(QWidget* list)
{
    setTabOrder(FlatPanel2, list);
    setTabOrder(list, FileName);
    setTabOrder(FileName, selTrack);
    setTabOrder(selTrack, RunButton);
    setTabOrder(RunButton, btnExit);
}

void TrackWindow::SetTrackPath(const QString& path)
{
    FileName->setPlainText(path);
}

void TrackWindow::FileNameChange()
{
    RunButton->setEnabled(IsExistingTrackFile(TrackPath()));
}

void TrackWindow::selTrackClick()
{
    const QString chosen = ChooseTrackFile(this);
    if (!chosen.isEmpty())
        SetTrackPath(chosen);
}

void TrackWindow::btnExitClick()
{
    close();
}

void TrackWindow::FormKeyPress(QChar key)
{
    if (key == EscapeKey && CanTakeFocus(btnExit))
        btnExit->Click();
    if (key == EnterKey && CanTakeFocus(RunButton))
        RunButton->Click();
}

void TrackWindow::closeEvent(QCloseEvent* e)
{
    // Closing the only window ends the program.
    e->accept();
}

void TrackWindow::showEvent(QShowEvent* e)
{
    if (!fCentred) {
        fCentred = true;
        if (const QScreen* shown = screen()) {
            const QRect area = shown->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::showEvent(e);
}

bool TrackWindow::IsOwnWidget(const QObject* object) const
{
    if (object == this)
        return true;
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && isAncestorOf(widget);
}

// The window sees every key before the focused control does, and lets it
// go on to that control afterwards.
bool TrackWindow::PreviewKey(QObject* receiver, const QKeyEvent* key)
{
    // A key travels up the parents when the control ignores it; preview it
    // once, at the control it was meant for: this window's focused control,
    // or the window itself when none has the focus. The window's own, not
    // the application's: Enter's run may show a box, and when the box
    // closes the same key goes on up the parents before this window is
    // active again, while the application has no focused control at all.
    const QWidget* focused = focusWidget();
    if (receiver != (focused ? focused : this))
        return false;
    const QChar character = PreviewCharacter(key);
    if (!character.isNull())
        FormKeyPress(character);
    return false;
}

bool TrackWindow::TakeDroppedFile(QEvent* e)
{
    auto* drop = static_cast<QDropEvent*>(e);
    const QString path = DroppedLocalFile(drop->mimeData());
    if (path.isEmpty())
        return false;
    drop->acceptProposedAction();
    if (e->type() == QEvent::Drop)
        SetTrackPath(path);
    return true;
}

bool TrackWindow::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
        if (IsOwnWidget(watched))
            return PreviewKey(watched, static_cast<QKeyEvent*>(e));
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // A dropped file becomes the track, wherever on the window it lands.
        if (IsOwnWidget(watched))
            return TakeDroppedFile(e);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

int RunTrackProgram(int& argc, char** argv, const TrackProgram& program)
{
    const TerminalProgram& terminal = program.Terminal;
    const TerminalAnswer answer = RunWithoutWindow(argc, argv, terminal);
    if (answer.ExitCode)
        return *answer.ExitCode;
    const CommandLine& line = answer.Line;
    // Qt is given no argument: every one is ours, and a track named like
    // one of Qt's options stays a track.
    int qtArgc = 1;
    auto start = std::make_unique<WindowSystemStart>(
        NoWindowText(CommandName(ProgramArguments(argc, argv), terminal.Name), terminal.Batch.ChoiceOption));
    QApplication app(qtArgc, argv);
    start.reset();
    if (line.Asked != CommandLine::OpenWindow) {
        // An answer for a program without a terminal (a Windows program
        // started without a console): in a box, and no window.
        const bool refused = IsRefusal(line);
        const QString text = AnswerText(terminal, line, CommandName(ProgramArguments(argc, argv), terminal.Name));
        StartDesktopProgram(app, terminal.Title);
        QApplication::setWindowIcon(program.Icon());
        ShowMessageBox(BoxText(text), terminal.Title, refused ? mbWarning : mbInformation);
        return refused ? ExitBadUsage : ExitAnswered;
    }
    // Ties the window to the installed desktop entry (named after the
    // program) where the desktop asks for it.
    QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
    StartDesktopProgram(app, terminal.Title);
    InstallTrackWindowAccessibility();
    QApplication::setWindowIcon(program.Icon());
    const std::unique_ptr<TrackWindow> window = program.CreateWindow();
    if (!line.Argument.isEmpty())
        window->SetTrackPath(line.Argument);
    window->show();
    return QApplication::exec();
}
