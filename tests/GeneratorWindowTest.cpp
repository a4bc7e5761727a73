// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia's window driven as a user drives it: typing, keys, the chooser,
// drops, and whole generations with their message boxes answered.
#include "WindowTestSupport.h"
#include "common/SystemNames.h"

#include "desktop/DesktopStartup.h"
#include "waypoints/Main.h"
#include "RunsAsBoxes.h"

#include <QFileDialog>
#include <QLineEdit>
#include <cstdio>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// SetUp makes this the application's title, and the message boxes are expected to carry it as
// their caption. It differs from the window's own title.
const QString Title = QStringLiteral("Utilidad para insertar waypoints en un track");
const QString NotATrack = QStringLiteral("El fichero indicado no es un track correcto.");
const QString Generated = QStringLiteral("El fichero de Waypoints ha sido generado.");

// The waypoint file the generation run writes for a track and a spacing
// when called directly. Call it before a MessageRecorder is installed.
QByteArray DirectWaypointFile(const QByteArray& track, const QString& spacing)
{
    // A folder of its own keeps this run's files away from the fixture's, where a leftover
    // waypoint file would make the window ask about overwriting.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.plt"));
    WriteBytes(path, track);
    LineList lines = LoadTrackLines(path);
    // The path is passed besides the lines because the run names its output after it: t.plt gives
    // t.wpt in the same folder.
    GenerateWaypoints(lines, spacing, path);
    return ReadBytes(folder.filePath(QStringLiteral("t.wpt")));
}

class GeneratorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(folder.isValid());
        SetApplicationTitle(Title);
        track = folder.filePath(QStringLiteral("ruta.plt"));
        // Only the name is set here. The file does not exist until a test writes it or a run
        // generates it.
        wpt = folder.filePath(QStringLiteral("ruta.wpt"));
        WriteBytes(track, MeridianTrack(12));
        // Focus and key presses need an active window, so it is shown and activated before every
        // test.
        ShowActive(window);
    }

    // Drags `data` onto the explanation and drops it on the file name field,
    // as a file manager does; whether the window took the drag.
    bool Drop(QMimeData& data)
    {
        const QPoint onLabel = window.Label2->mapTo(&window, QPoint(5, 5));
        QDragEnterEvent enter(onLabel, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(onLabel), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.FileName->viewport(), &drop);
        return enter.isAccepted();
    }

    // Types into the file name field key by key.
    void TypePath(const QString& path)
    {
        window.FileName->setFocus();
        QTest::keyClicks(window.FileName, path);
    }

    // Declared before the window, so that it is destroyed after it: the folder outlives the window
    // that may name files in it.
    QTemporaryDir folder;
    QString track;
    QString wpt;
    TfrmGenerateWPT window;
};

TEST_F(GeneratorWindowTest, StartsAsDesigned)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Generación de Waypoints"));
    EXPECT_EQ(window.size(), QSize(404, 197));
    // Equal limits mean that the user cannot resize the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // The bounds are relative to each control's parent. They are fixed numbers, whereas the
    // one-line labels below are checked by position only, as their width follows the font.
    const struct {
        QWidget* control;
        QRect bounds;
    } layout[] = {
        {window.FlatPanel2, {4, 4, 397, 153}},   {window.btnGenerate, {216, 164, 89, 29}},
        {window.btnExit, {308, 164, 89, 29}},    {window.Label2, {8, 8, 333, 61}},
        {window.lbKm, {144, 73, 53, 21}},        {window.FileName, {100, 100, 253, 45}},
        {window.selTrack, {356, 100, 33, 29}},
    };
    for (const auto& c : layout)
        EXPECT_EQ(c.control->geometry(), c.bounds) << c.control->metaObject()->className();
    EXPECT_EQ(window.Label4->pos(), QPoint(12, 76));
    EXPECT_EQ(window.Label1->pos(), QPoint(200, 76));
    EXPECT_EQ(window.Label3->pos(), QPoint(12, 103));

    // One-line labels fit their captions and stop short of the control
    // beside them.
    for (QLabel* label : {window.Label4, window.Label1, window.Label3})
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    // right() is the last column inside a widget, so being less than the neighbour's x means that
    // the two do not overlap.
    EXPECT_LT(window.Label4->geometry().right(), window.lbKm->x());
    EXPECT_LT(window.Label3->geometry().right(), window.FileName->x());
    EXPECT_LT(window.Label1->geometry().right(), window.FlatPanel2->width());

    // The buddy is the control that gets the focus when the label's accelerator is pressed, which
    // the test of Tab and accelerators relies on.
    EXPECT_EQ(window.Label4->buddy(), window.lbKm);
    EXPECT_EQ(window.Label3->buddy(), window.FileName);
    EXPECT_TRUE(window.Label2->wordWrap());
    EXPECT_EQ(window.Label2->text(),
              QStringLiteral("Para que esto funcione hay que indicar dónde está el track y cada cuantos "
                             "kilómetros queremos que inserte un waypoint. Generará un fichero de "
                             "Waypoints con el mismo nombre y en el mismo lugar en que se encuentra el "
                             "Track. ¿Está claro?"));
    EXPECT_EQ(window.btnGenerate->Caption(), QStringLiteral("&Generar"));
    EXPECT_EQ(window.btnExit->Caption(), QStringLiteral("&Salir"));
    EXPECT_EQ(window.selTrack->toolTip(), QStringLiteral("Seleccionar un track"));
    EXPECT_EQ(window.btnGenerate->Glyph().size(), QSize(16, 16));
    EXPECT_EQ(window.selTrack->Glyph().size(), QSize(16, 16));

    QStringList spacings;
    // Joined into one string, so that a missing, extra or misplaced spacing shows at once in the
    // failure message.
    for (int i = 0; i < window.lbKm->ItemCount(); ++i)
        spacings << window.lbKm->itemText(i);
    EXPECT_EQ(spacings.join(u' '), QStringLiteral("0.5 1 2 3 4 5 10 15 20 25 50 75 100"));
    EXPECT_EQ(window.lbKm->Text(), QStringLiteral("1"));
    EXPECT_EQ(window.lbKm->Style(), csDropDownList);

    EXPECT_TRUE(window.FileName->AutoSelect());
    // The field leaves Enter alone, so that the key can start a run instead of breaking the line.
    EXPECT_FALSE(window.FileName->WantReturns());
    // No track is named yet, so there is nothing to generate from.
    EXPECT_FALSE(window.btnGenerate->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), window.FlatPanel2);
}

TEST_F(GeneratorWindowTest, TabAndAcceleratorsFollowTheDesignedOrder)
{
    // Notes the focus before each Tab, so after six presses the list holds all six stops and the
    // focus should be back on the first.
    QList<QWidget*> visited;
    window.SetTrackPath(track);  // so that the generate button takes part
    window.FlatPanel2->setFocus();
    for (int i = 0; i < 6; ++i) {
        visited << QApplication::focusWidget();
        Press(Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QList<QWidget*>{window.FlatPanel2, window.lbKm, window.FileName, window.selTrack,
                                        window.btnGenerate, window.btnExit}));
    EXPECT_EQ(QApplication::focusWidget(), window.FlatPanel2) << "the order wraps round";

    Press(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.FileName);
    Press(Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.lbKm);
    // Up and Down move the focus in the spacing list instead of the spacing.
    Press(Qt::Key_Down);
    // The focus is looked at only after pending events have been handled, so that a move that was
    // posted has taken effect.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), window.FileName);
    EXPECT_EQ(window.lbKm->Text(), QStringLiteral("1"));
    window.lbKm->setFocus();
    // Right is the key that does change the spacing: from "1" to the next entry, "2".
    Press(Qt::Key_Right);
    EXPECT_EQ(window.lbKm->Text(), QStringLiteral("2"));
}

TEST_F(GeneratorWindowTest, TypingEnablesAtTheKeystrokeThatNamesAFile)
{
    window.FileName->setFocus();
    const QString typed = track + QStringLiteral("x");
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        QTest::keyClick(window.FileName, typed.at(n - 1).toLatin1());
        EXPECT_EQ(window.btnGenerate->isEnabled(), n == track.size()) << typed.left(n).toStdString();
    }
    // A folder is no track; nor is a FIFO, which a run would wait on, nor a
    // name that does not exist.
    QStringList notFiles = {folder.path(), folder.filePath(QStringLiteral("nada.plt")), QString()};
#ifdef Q_OS_UNIX
    const QString fifo = folder.filePath(QStringLiteral("fifo.plt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    notFiles << fifo;
#endif
    for (const QString& path : notFiles) {
        window.SetTrackPath(path);
        EXPECT_FALSE(window.btnGenerate->isEnabled()) << path.toStdString();
    }
#ifdef Q_OS_UNIX
    // A track named in Latin-1, given on the command line with its bytes
    // kept, is a file too.
    const QByteArray latin = SystemName(folder.filePath(QStringLiteral("lat"))) + "\xe9.plt";
    ASSERT_EQ(std::rename(QFile::encodeName(track).constData(), latin.constData()), 0);
    window.SetTrackPath(NameFromSystem(latin));
    EXPECT_TRUE(window.btnGenerate->isEnabled());
    ASSERT_EQ(std::rename(latin.constData(), QFile::encodeName(track).constData()), 0);
#endif
}

TEST_F(GeneratorWindowTest, EnterGeneratesFromTheFileNameAndEscCloses)
{
    // Both reference files are made before the recorder exists, so that the list of boxes holds
    // only those of the window's own runs.
    const QByteArray everyKm = DirectWaypointFile(ReadBytes(track), QStringLiteral("1"));
    const QByteArray every2Km = DirectWaypointFile(ReadBytes(track), QStringLiteral("2"));
    // Guards the comparisons below: if both spacings gave equally many waypoints, matching bytes
    // would not show which spacing was used.
    ASSERT_GT(everyKm.count("\r\n-1, "), every2Km.count("\r\n-1, "));

    MessageRecorder boxes;
    TypePath(track);
    Press(Qt::Key_Return);
    EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{{Generated, Title, mbInformation}}));
    EXPECT_EQ(ReadBytes(wpt), everyKm);
    EXPECT_EQ(window.FileName->toPlainText(), track) << "Enter types no line break";
    // The move to the next control is checked after pending events have run, as it follows the run
    // itself.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), window.selTrack) << "and then moves the focus on";

    // The spacing chosen in the list is the one used.
    window.lbKm->SetItemIndex(window.lbKm->findText(QStringLiteral("2")));
    window.btnGenerate->Click();
    // The first run's file is still at this path, so a match also shows that it was replaced.
    EXPECT_EQ(ReadBytes(wpt), every2Km);

    window.FileName->setFocus();
    Press(Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(GeneratorWindowTest, OverwriteQuestionAnsweredBothWays)
{
    // Recognisable old content, which tells an untouched file from a rewritten one.
    WriteBytes(wpt, "antiguo");
    window.SetTrackPath(track);
    const QString question = QStringLiteral("El fichero de Waypoints '%1' ya existe.\n¿Deseas sobrescribirlo?").arg(wpt);

    // Answering No gives two boxes in a row: the question, then the warning that nothing was
    // generated.
    MessageRecorder no(idNo);
    Press(Qt::Key_Return);
    EXPECT_EQ(no.Shown, (QList<ShownMessage>{
                            {question, Title, mbYesNoQuestion},
                            {QStringLiteral("El fichero de Waypoints no ha sido generado."), Title, mbWarning}}));
    EXPECT_EQ(ReadBytes(wpt), "antiguo");

    // Takes over from the first recorder, which is still in scope but has already been checked.
    MessageRecorder yes(idYes);
    Press(Qt::Key_Return);
    EXPECT_EQ(yes.Shown, (QList<ShownMessage>{{question, Title, mbYesNoQuestion}, {Generated, Title, mbInformation}}));
    EXPECT_TRUE(ReadBytes(wpt).startsWith("OziExplorer Waypoint File"));
}

// Each failure must show exactly one box, leave no file behind and keep the window usable for the
// next run.
TEST_F(GeneratorWindowTest, FailuresAreReportedAndTheWindowGoesOn)
{
    MessageRecorder boxes;
    const struct {
        QByteArray content;
        ShownMessage expected;
    } cases[] = {
        {"no soy un track\r\n", {NotATrack, Title, mbWarning}},
        {TrackHeader + "1\r\n40.1,-3.7,0,100,45000,\r\n40.2,x,0,100,45000,\r\n",
         {QStringLiteral("Error de conversión en la línea 8 del track"), Title, mbError}},
        {"<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/>\n<trkpt lat=\"x\" lon=\"1\"/></trkseg></trk></gpx>",
         {QStringLiteral("El fichero indicado no es un track correcto: la latitud del punto de la línea 2 no es "
                         "válida ('x')."),
          Title, mbError}},
        {"<gpx><trk><trkseg>", {QStringLiteral("El fichero indicado no es un track correcto: se acaba"), Title, mbError}},
        {"<gpx><wpt lat=\"1\" lon=\"1\"/></gpx>",
         {QStringLiteral("El fichero indicado no es un track correcto: no tiene puntos de track ni de ruta."), Title,
          mbWarning}},
    };
    for (const auto& c : cases) {
        // Emptied in each round, so that the count below covers this run alone.
        boxes.Shown.clear();
        // The GPX contents go into ruta.plt as well and still get GPX messages: the kind of track
        // is told by its content, not by its extension.
        WriteBytes(track, c.content);
        window.SetTrackPath(track);
        Press(Qt::Key_Return);
        // Stops here if there is no box, as the next lines read the first entry.
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Caption, c.expected.Caption);
        EXPECT_EQ(boxes.Shown[0].Flags, c.expected.Flags);
        EXPECT_TRUE(boxes.Shown[0].Text.startsWith(c.expected.Text)) << boxes.Shown[0].Text.toStdString();
        // Only the track is left: neither a waypoint file nor a temporary one.
        EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("ruta.plt")});
    }
    // A track that goes away once chosen, or a folder named as one, cannot
    // be read, and the box says so with its name: it is not said to be no
    // track, in a .plt as in a GPX file.
    QFile::remove(track);
    QDir(folder.path()).mkdir(QStringLiteral("carpeta.plt"));
    QDir(folder.path()).mkdir(QStringLiteral("carpeta.gpx"));
    // These are a track just deleted, a folder, a name that never existed and another folder. They
    // cover both extensions, whose reading must fail with the same message.
    for (const QString& name : {QStringLiteral("ruta.plt"), QStringLiteral("carpeta.plt"),
                                QStringLiteral("ruta.gpx"), QStringLiteral("carpeta.gpx")}) {
        boxes.Shown.clear();
        const QString unreadable = folder.filePath(name);
        window.SetTrackPath(unreadable);
        // Click() is called directly because the button is disabled for such paths and Enter would
        // do nothing. It stands for a track that vanishes after it was chosen.
        window.btnGenerate->Click();
        EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{
                                   {QStringLiteral("No se puede leer el fichero '%1'.").arg(unreadable), Title, mbError}}));
    }

    // The window is still there for the next track.
    boxes.Shown.clear();
    // A valid track again, to show that the failures left no state behind that would spoil a later
    // run.
    WriteBytes(track, MeridianTrack(3));
    window.SetTrackPath(track);
    Press(Qt::Key_Return);
    EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{{Generated, Title, mbInformation}}));
}

// A waypoint file that cannot be saved is reported in an error box with its
// path and the reason, and nothing is written: a waypoint file from before
// stays as it was and no temporary file is left.
TEST_F(GeneratorWindowTest, ASaveThatFailsSaysWhyInAnErrorBox)
{
    const QString cannotSave = QStringLiteral("No se ha podido guardar el fichero de Waypoints '%1': %2.");
    // Expected only when a waypoint file is already there, so the first run below shows one box
    // and the second two.
    const ShownMessage question{
        QStringLiteral("El fichero de Waypoints '%1' ya existe.\n¿Deseas sobrescribirlo?").arg(wpt), Title,
        mbYesNoQuestion};
    const ShownMessage diskFull{cannotSave.arg(wpt, QStringLiteral("no queda espacio en el disco")), Title, mbError};
    window.SetTrackPath(track);
    {
        MessageRecorder boxes(idYes);
        // As long as this object lives, saving fails for lack of space. The inner block ends that
        // before the permission case starts.
        FullDisk full(100);
        Press(Qt::Key_Return);
        EXPECT_EQ(boxes.Shown, QList<ShownMessage>{diskFull});
        EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("ruta.plt")});

        boxes.Shown.clear();
        // The second round starts with an old file. The user agrees to overwrite it, the save
        // fails, and the old content must still be there: it may not be given up before the new
        // file is complete.
        WriteBytes(wpt, "antiguo");
        Press(Qt::Key_Return);
        EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{question, diskFull}));
        EXPECT_EQ(ReadBytes(wpt), QByteArray("antiguo"));
        EXPECT_EQ(FilesIn(folder.path()), (QStringList{QStringLiteral("ruta.plt"), QStringLiteral("ruta.wpt")}));
    }

    // A folder the user may not write in. Root may write anywhere; on Linux
    // the test then acts as the user "nobody".
    QFile::remove(wpt);
    // Read and search rights only. Creating a file needs write permission on the folder that holds
    // it, so the save fails there whatever the file's own rights would be.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther);
    {
        const OrdinaryUserFiles ordinary;
        // Where the test cannot act as an ordinary user the permissions may not bind it, so the
        // check is left out instead of failing.
        if (ordinary.Active()) {
            MessageRecorder boxes;
            window.btnGenerate->Click();
            EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{
                                       {cannotSave.arg(wpt, QStringLiteral("no tiene permiso de escritura")), Title,
                                        mbError}}));
        }
    }
    // Comes after `ordinary` has gone out of scope. The folder is opened again before its content
    // is checked, and the fixture needs to be able to delete it at the end.
    OpenToEveryone(folder.path());
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("ruta.plt")});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(GeneratorWindowTest, EnterDoesNothingWhileTheButtonIsDisabled)
{
    MessageRecorder boxes;
    // The name does not exist, so the button stays disabled and Enter may neither start a run nor
    // show a box.
    TypePath(folder.filePath(QStringLiteral("nada.plt")));
    Press(Qt::Key_Return);
    EXPECT_TRUE(boxes.Shown.isEmpty());
    EXPECT_TRUE(window.isVisible());
}

// Enter starts one run from whichever control has the focus, also from the
// controls that pass Enter on to their parents, when the run's box is closed
// with Enter too: the key that closes the box is not the key that started
// the run.
TEST_F(GeneratorWindowTest, EnterThatClosesTheRunsBoxStartsNoOtherRun)
{
    // The track is good for the first part, which covers a run that succeeds. The second part
    // repeats the check with a failing run from five controls.
    window.SetTrackPath(track);
    {
        BoxesAnsweredWithEnter boxes;
        window.FlatPanel2->setFocus();
        Press(Qt::Key_Return);
        // A second run started by the closing Enter may still be waiting in the event queue.
        // Handling the queue first makes it show up as a second text in the list.
        QApplication::processEvents();
        EXPECT_EQ(boxes.Texts, QStringList{Generated});
    }
    // The first run left a waypoint file, so another good run would bring up the overwrite
    // question too. A bad track is turned down before that question, which keeps the expected list
    // at exactly one box per run.
    WriteBytes(track, "no soy un track\r\n");
    for (QWidget* control : QList<QWidget*>{window.FlatPanel2, window.lbKm, window.FileName, window.selTrack,
                                            window.btnGenerate}) {
        BoxesAnsweredWithEnter boxes;
        // Activated again in every round, since the box of the round before took the activation
        // away.
        ShowActive(window);
        control->setFocus();
        // Without the focus on this control the round would test another one, so the test stops
        // here.
        ASSERT_EQ(QApplication::focusWidget(), control);
        Press(Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(boxes.Texts, QStringList{NotATrack}) << control->metaObject()->className();
    }
}

TEST_F(GeneratorWindowTest, EscClosesFromEveryControl)
{
    // The generate button can take the focus only while it is enabled, and that needs a valid
    // track.
    window.SetTrackPath(track);
    for (QWidget* control : QList<QWidget*>{window.FlatPanel2, window.lbKm, window.FileName, window.selTrack,
                                            window.btnGenerate, window.btnExit}) {
        // Each Esc closes the window, so it has to be shown again for the next control.
        ShowActive(window);
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        Press(Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible()) << control->metaObject()->className();
    }
}

TEST_F(GeneratorWindowTest, ChooserFillsTheNameAndACancelledOneKeepsIt)
{
    InstallSpanishTranslation(*qApp);
    QString title, filter, cancelText;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "the chooser is not a file dialog";
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        title = dialog->windowTitle();
        filter = dialog->nameFilters().join(u';');
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text().contains(QStringLiteral("Cancelar")))
                cancelText = b->text();
        }
        // The path goes into the dialog's name field as a user types it:
        // selectFile() leaves that field alone once it has the focus, and
        // whether it has it yet depends on how soon the dialog was shown.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(track);
        else
            dialog->selectFile(track);
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the chooser did not take " << track.toStdString();
            dialog->reject();
        }
    });
    window.selTrack->Click();
    EXPECT_EQ(title, QStringLiteral("Seleccionar un track"));
    EXPECT_EQ(filter, QStringLiteral("Tracks (*.plt *.gpx *.kml *.kmz *.fit *.tcx)"));
    EXPECT_FALSE(cancelText.isEmpty()) << "the dialog speaks Spanish";
    EXPECT_EQ(window.FileName->toPlainText(), QDir::toNativeSeparators(track));
    EXPECT_TRUE(window.btnGenerate->isEnabled());

    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    window.selTrack->Click();
    EXPECT_EQ(window.FileName->toPlainText(), QDir::toNativeSeparators(track));
}

#ifdef Q_OS_UNIX
// A file manager drops a track named in Latin-1, in a folder so named, as
// its bytes percent-encoded; Qt reads such a URL as a name with U+FFFD in
// it, which no file has. The dropped file itself is taken.
TEST_F(GeneratorWindowTest, ADroppedTrackNamedInLatin1IsTaken)
{
    const QByteArray latinFolder = SystemName(folder.path()) + "/carpeta \xe9";
    ASSERT_EQ(mkdir(latinFolder.constData(), 0700), 0);
    const QByteArray latin = latinFolder + "/lat\xe9.plt";
    ASSERT_EQ(std::rename(QFile::encodeName(track).constData(), latin.constData()), 0);

    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), "file://" + latin.toPercentEncoding("/") + "\r\n");
    ASSERT_TRUE(data.urls().first().toLocalFile().contains(QChar(0xFFFD)));
    Drop(data);
    EXPECT_EQ(window.FileName->toPlainText(), NameFromSystem(latin));
    EXPECT_TRUE(window.btnGenerate->isEnabled());

    // Qt could not remove names it cannot spell.
    EXPECT_EQ(std::remove(latin.constData()), 0);
    EXPECT_EQ(rmdir(latinFolder.constData()), 0);
}
#endif

// A GPX track, typed or dropped, gets a GPX waypoint file beside it, the one
// that the run writes when called directly.
TEST_F(GeneratorWindowTest, AGpxTrackGetsItsGpxWaypointFile)
{
    // The name contains spaces, which must survive typing and the making of the output's name.
    const QString gpx = folder.filePath(QStringLiteral("Ruta del Moncayo.gpx"));
    WriteBytes(gpx, MeridianGpxTrack(12));
    QByteArray direct;
    {
        MessageRecorder quiet;
        // The reference run gets the path itself, not lines already loaded, and writes its result
        // beside the track with " - Waypoints" added to the name.
        GenerateGpxWaypoints(gpx, QStringLiteral("1"));
        direct = ReadBytes(folder.filePath(QStringLiteral("Ruta del Moncayo - Waypoints.gpx")));
        // Removed so that the window's run meets no existing file. Otherwise it would ask about
        // overwriting, and the box list below would not match.
        QFile::remove(folder.filePath(QStringLiteral("Ruta del Moncayo - Waypoints.gpx")));
    }
    // Makes sure that the reference really holds waypoints, so that the comparison is not between
    // two empty files.
    ASSERT_TRUE(direct.contains("<name>3</name>"));

    MessageRecorder boxes;
    TypePath(gpx);
    Press(Qt::Key_Return);
    EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{{Generated, Title, mbInformation}}));
    EXPECT_EQ(ReadBytes(folder.filePath(QStringLiteral("Ruta del Moncayo - Waypoints.gpx"))), direct);
    EXPECT_FALSE(QFile::exists(wpt));
}

TEST_F(GeneratorWindowTest, DroppedFileBecomesTheTrack)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(track)});
    EXPECT_TRUE(Drop(data));
    EXPECT_EQ(window.FileName->toPlainText(), QDir::toNativeSeparators(track));
    EXPECT_TRUE(window.btnGenerate->isEnabled());
}

TEST(DesktopStartupTest, MessageBoxesSpeakSpanishWithYesAsDefault)
{
    InstallSpanishTranslation(*qApp);
    InstallMessageBoxPresenter();
    QString caption, defaultText;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Registered before ShowMessageBox, which blocks until the box is closed. Clicking No inside
    // the function both ends the box and decides the result, idNo.
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        icon = box->icon();
        // Accelerator marks are removed, as they belong to the translation and are not what is
        // tested.
        for (QAbstractButton* b : box->buttons())
            buttons << b->text().remove(u'&');
        defaultText = box->defaultButton()->text().remove(u'&');
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("¿Seguro?"), QStringLiteral("Título"), mbYesNoQuestion), idNo);
    EXPECT_EQ(caption, QStringLiteral("Título"));
    EXPECT_EQ(icon, QMessageBox::Question);
    // The order of the buttons depends on the platform's style, so they are sorted before the
    // comparison.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Sí")}));
    EXPECT_EQ(defaultText, QStringLiteral("Sí"));

    // A run's error is shown in a critical box with its own message, as
    // plain text even when it looks like markup.
    QString shownText;
    // Starts with a value other than the expected one, so that the check fails if the function
    // never ran.
    Qt::TextFormat format = Qt::AutoText;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        icon = box->icon();
        shownText = box->text();
        format = box->textFormat();
        buttons = {box->buttons().first()->text().remove(u'&')};
        box->buttons().first()->click();
    });
    // RunGuarded has to catch the RunError and pass its text to the presenter. The tags in the
    // text would vanish if the box took it for rich text.
    RunGuarded([] { throw RunError(QStringLiteral("No se puede leer <b>x</b>.")); });
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(shownText, QStringLiteral("No se puede leer <b>x</b>."));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Aceptar")});
    // Takes the real message boxes out again, so that a later test does not stop at a box that
    // nobody answers.
    SetMessagePresenter(nullptr);
}

}  // namespace
