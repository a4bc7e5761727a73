// SPDX-License-Identifier: GPL-3.0-or-later
// The window both programs share: a flat panel holding an explanation, the
// program's own choice (spacing or points per part), the track's file name
// and its chooser, and below it the run and exit buttons. Each program adds
// its choice and its run.
#pragma once

#include "terminal/Terminal.h"
#include "flat/TFlatButtonUnit.h"
#include "flat/TFlatMemoUnit.h"
#include "flat/TFlatPanelUnit.h"

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>

class TrackWindow : public QWidget {
    Q_OBJECT

public:
    // What differs between the two windows in their shared part.
    struct Design {
        QString Caption;
        QString Explanation;        // Label2's text
        int ExplanationHeight;      // Label2's fixed height
        int FileLabelLeft;          // Label3's left
        QRect FileNameBounds;       // FileName's place in the panel
        TFlatMemo::Variant MemoVariant;
        QString RunCaption;
        QImage RunGlyph;
    };

    ~TrackWindow() override;

    // The track as typed in the file name field.
    QString TrackPath() const { return FileName->toPlainText(); }
    // Puts a path into the file name field, as the chooser or a drop does.
    void SetTrackPath(const QString& path);

    // The controls, created with the window and owned by it.
    TFlatPanel* FlatPanel2 = nullptr;
    TFlatButton* RunButton = nullptr;
    TFlatButton* btnExit = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    TFlatMemo* FileName = nullptr;
    TFlatButton* selTrack = nullptr;

protected:
    TrackWindow(const Design& design, QWidget* parent);

    // A label on the panel that sizes itself to its caption from its left
    // and top, in the window's font.
    QLabel* MakeLabel(const QString& caption, QPoint topLeft, QWidget* focusControl);
    // The focus order, once the program's own list exists: the panel, the
    // list, FileName, selTrack, the run button, btnExit.
    void SetListControl(QWidget* list);

    // The program's run, started by the run button.
    virtual void RunClick() = 0;

    void FileNameChange();
    void selTrackClick();
    void btnExitClick();
    void FormKeyPress(QChar key);

    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool IsOwnWidget(const QObject* object) const;
    bool PreviewKey(QObject* receiver, const QKeyEvent* key);
    bool TakeDroppedFile(QEvent* e);

    bool fCentred = false;
};

// Makes screen readers meet each track window as a window named by its
// title, through AT-SPI and UI Automation alike; once per program.
void InstallTrackWindowAccessibility();

// What tells the two programs apart at start-up: what they are at a
// terminal, and their window.
struct TrackProgram {
    TerminalProgram Terminal;
    QIcon (*Icon)();
    std::function<std::unique_ptr<TrackWindow>()> CreateWindow;
};

// The whole life of either program: its command line answered without a
// window when it asks for the version or the help or is refused; its tracks
// run without a window (and without a display) when it names the program's
// choice; otherwise the application with its title and icon, the window, the
// track given on the command line, the message loop.
int RunTrackProgram(int& argc, char** argv, const TrackProgram& program);
