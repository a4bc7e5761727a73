// SPDX-License-Identifier: GPL-3.0-or-later
// What both programs need around their window: Spanish dialogs, message boxes
// over QMessageBox, the window font, the track chooser, the file test that
// enables the run button, and the guard that turns a run's error into a box.
// The command line and the terminal are terminal/Terminal.h's.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class QApplication;
class QWidget;

// Loads Qt's own Spanish translation (buttons of message boxes, the file
// dialog), whatever the user's locale. Returns false when none was found.
bool InstallSpanishTranslation(QApplication& app);

// Shows every message box through QMessageBox: icon and buttons from the
// flags, the caption as window title, the first button as default.
void InstallMessageBoxPresenter();

// The windows' font: the classic dialog face at 11 pixels, or the nearest
// one this system has.
QFont WindowFont();

// True when `text` names an existing regular file (or a link to one) exactly
// as typed: not a folder, not a device or FIFO that a run would block on.
bool IsExistingTrackFile(const QString& text);

// The uninstaller that the Windows installer puts beside the programs: what
// tells an installed copy from one that the user unpacked from the zip.
inline constexpr char InstallersUninstaller[] = "Desinstalar.exe";

// Where the track chooser starts, from where the program runs.
enum class ChooserStart {
    ProgramFolder,  // a copy the user keeps in a folder of their own (the zip's)
    UsersFolder,    // an installed copy: the user's Documents on Windows, home on Linux
};

// The decision alone, from the program's folder and what is in it: the
// user's folder when the installer's uninstaller is beside the program, when
// the user cannot write there, or when the folder lies inside one of
// `programsFolders` (where installed programs go: Program Files, the user's
// own Programs); the program's own folder otherwise.
ChooserStart TrackChooserStart(const QString& programFolder, const QStringList& programsFolders);

// Where the track chooser opens: TrackChooserStart() for this program, the
// user's folder being the Documents folder on Windows (the home folder if
// it has none) and the home folder elsewhere.
QString TrackChooserFolder();

// Asks for a track with the open-file dialog; the empty text when cancelled.
QString ChooseTrackFile(QWidget* parent);

// Runs a window handler so that no exception reaches the event loop: a
// RunError is shown with its own message in a critical box, and so is
// running out of memory or any other failure.
void RunGuarded(const std::function<void()>& handler);

// Watches Qt's start of the window system while it lives, around the
// construction of the QApplication. Where no window can be opened (no
// display, or one that refuses the connection), Qt ends the program with a
// fatal message in English and an abort; instead, the program writes
// `refusal` on standard error and ends with ExitNoWindow. The warnings Qt
// gives on its way are held, and passed on once the start has gone well.
class WindowSystemStart {
public:
    explicit WindowSystemStart(const QString& refusal);
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;
};

// The exit code of a program asked for its window where none can be opened.
constexpr int ExitNoWindow = 1;

// The common start of both programs: the application title (the caption of
// every box), the Spanish translation, the message boxes and the flat
// controls' answers to screen readers.
void StartDesktopProgram(QApplication& app, const QString& title);

