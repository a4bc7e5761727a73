// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia's window driven as a user drives it: its own layout and list, and
// whole divisions with their message boxes answered.
#include "WindowTestSupport.h"

#include "divider/Main.h"
#include "RunsAsBoxes.h"

namespace {

// Runs the divider window against a real temporary folder and checks three outcomes of a run: the
// message boxes it raises, the files left on disk, and whether the track name stays in the window.
// The fixture writes a track of 1100 points and shows the window before a test body starts. The
// tests then choose a part size, give a path, start the division by key or click, and compare the
// recorded boxes. A recorder has to exist before the run starts, since it stands in for the user
// who would answer the boxes. A successful run shows an announcement and a result and clears the
// name, while a failed one keeps the name for another try.
const QString Title = QStringLiteral("Utilidad para dividir tracks de OziExplorer");
const QString NotATrack = QStringLiteral("El fichero indicado no es un track correcto.");
const QString Divided = QStringLiteral("El track ha sido dividido correctamente.");

class DividerWindowTest : public ::testing::Test {
protected:
    // The window is shown last, once the title and the track are in place, so that the keys the
    // tests press reach an active window.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetApplicationTitle(Title);
        track = folder.filePath(QStringLiteral("Ida.plt"));
        WriteBytes(track, MeridianTrack(1100));
        ShowActive(window);
    }

    // Removes just the fixture's own track from the listing, so a leftover temporary file or a
    // second source track shows up here too and makes an exact comparison fail.
    QStringList Parts() const
    {
        QStringList parts = FilesIn(folder.path());
        parts.removeAll(QStringLiteral("Ida.plt"));
        return parts;
    }

    // Declared before the window and so destroyed after it: the folder still exists while the
    // window is being torn down.
    QTemporaryDir folder;
    QString track;
    TfrmDivideTrack window;
};

TEST_F(DividerWindowTest, StartsAsDesigned)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("División de Tracks"));
    EXPECT_EQ(window.size(), QSize(404, 197));
    EXPECT_EQ(window.btnDivide->geometry(), QRect(216, 164, 89, 29));
    EXPECT_EQ(window.Label2->geometry(), QRect(8, 8, 333, 57));
    EXPECT_EQ(window.lbPuntos->geometry(), QRect(196, 73, 53, 21));
    EXPECT_EQ(window.FileName->geometry(), QRect(96, 100, 257, 45));
    EXPECT_EQ(window.Label1->pos(), QPoint(8, 76));
    EXPECT_EQ(window.Label3->pos(), QPoint(8, 103));
    // The two labels have a fixed position but no fixed width; what matters is that their text
    // ends before the field beside it begins.
    EXPECT_LT(window.Label1->geometry().right(), window.lbPuntos->x());
    EXPECT_LT(window.Label3->geometry().right(), window.FileName->x());
    // Qt moves the focus to a label's buddy when the label's Alt key is pressed, so this link is
    // part of the keyboard route to the list.
    EXPECT_EQ(window.Label1->buddy(), window.lbPuntos);

    EXPECT_EQ(window.Label2->text(),
              QStringLiteral("Para que esto funcione hay que indicar dónde está el track que vamos a dividir "
                             "y el número de puntos que queremos que tenga cada track resultante. Luego se "
                             "pica en dividir y puede ser que con suerte se divida ¿Está claro?"));
    EXPECT_EQ(window.btnDivide->Caption(), QStringLiteral("&Dividir"));
    // Two glyphs share one image, so 34 by 17 gives each of them 17 by 17.
    EXPECT_EQ(window.btnDivide->Glyph().size(), QSize(34, 17));
    EXPECT_EQ(window.btnDivide->NumGlyphs(), 2);

    QStringList points;
    for (int i = 0; i < window.lbPuntos->ItemCount(); ++i)
        points << window.lbPuntos->itemText(i);
    EXPECT_EQ(points, (QStringList{QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("750")}));
    EXPECT_EQ(window.lbPuntos->Text(), QStringLiteral("750"));
    EXPECT_TRUE(window.lbPuntos->Sorted());

    EXPECT_EQ(window.FileName->MemoVariant(), TFlatMemo::Variant::Partivia);
    // No track has been named yet, so there is nothing to divide.
    EXPECT_FALSE(window.btnDivide->isEnabled());
}

TEST_F(DividerWindowTest, KeysOfTheList)
{
    Press(Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), window.lbPuntos);
    Press(Qt::Key_Up);
    EXPECT_EQ(window.lbPuntos->Text(), QStringLiteral("500"));
    // Left steps back through the list just as Up does: 750, then 500, then 250.
    Press(Qt::Key_Left);
    EXPECT_EQ(window.lbPuntos->Text(), QStringLiteral("250"));
    Press(Qt::Key_Down);
    EXPECT_EQ(window.lbPuntos->Text(), QStringLiteral("500"));
    // The arrows change the chosen item without carrying the focus to a neighbouring control.
    EXPECT_EQ(QApplication::focusWidget(), window.lbPuntos);
}

TEST_F(DividerWindowTest, DivisionFromTheWindowEmptiesTheName)
{
    // The parts the division run writes when called directly.
    QTemporaryDir direct;
    // The same file name in another folder, so that both runs produce parts with the same names
    // and can be compared one by one.
    const QString directTrack = direct.filePath(QStringLiteral("Ida.plt"));
    WriteBytes(directTrack, ReadBytes(track));
    {
        // Takes the boxes of the direct run, and goes out of scope before the next recorder
        // starts, so they are not counted among the window's two.
        MessageRecorder quiet;
        LineList lines = LoadTrackLines(directTrack);
        ASSERT_TRUE(DivideTrack(lines, QStringLiteral("500"), directTrack));
    }

    MessageRecorder boxes;
    // Item 1 is 500, so 1100 points make parts of 500, 500 and 100.
    window.lbPuntos->SetItemIndex(1);
    window.FileName->setFocus();
    QTest::keyClicks(window.FileName, track);
    ASSERT_TRUE(window.btnDivide->isEnabled());
    // The focus is still in the name field: Enter there starts the division instead of adding a
    // line to the name.
    Press(Qt::Key_Return);

    ASSERT_EQ(boxes.Shown.size(), 2);
    // Only the opening of the announcement is compared; it gives the path in lower case.
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(QStringLiteral("El track <%1> se dividirá en 3 partes").arg(track.toLower())))
        << boxes.Shown[0].Text.toStdString();
    EXPECT_EQ(boxes.Shown[1], (ShownMessage{Divided, Title, mbInformation}));
    EXPECT_EQ(Parts(), (QStringList{QStringLiteral("1 - Ida.plt"), QStringLiteral("2 - Ida.plt"),
                                    QStringLiteral("3 - Ida.plt")}));
    for (const QString& part : Parts())
        EXPECT_EQ(ReadBytes(folder.filePath(part)), ReadBytes(direct.filePath(part))) << part.toStdString();
    EXPECT_EQ(window.FileName->toPlainText(), QString());
    EXPECT_FALSE(window.btnDivide->isEnabled());

    // Enter with nothing to divide does nothing.
    boxes.Shown.clear();
    Press(Qt::Key_Return);
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(DividerWindowTest, AGpxTrackIsDividedIntoGpxParts)
{
    const QString gpx = folder.filePath(QStringLiteral("Moncayo.gpx"));
    WriteBytes(gpx, MeridianGpxTrack(600));
    MessageRecorder boxes;
    // Item 0 is 250, so 600 points make parts of 250, 250 and 100; the last count is checked
    // below.
    window.lbPuntos->SetItemIndex(0);
    window.SetTrackPath(gpx);
    Press(Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(QStringLiteral("El track <%1> se dividirá en 3 partes").arg(gpx.toLower())));
    EXPECT_EQ(boxes.Shown[1], (ShownMessage{Divided, Title, mbInformation}));
    // The source GPX is listed as well, because Parts() leaves out just Ida.plt.
    EXPECT_EQ(Parts(), (QStringList{QStringLiteral("1 - Moncayo.gpx"), QStringLiteral("2 - Moncayo.gpx"),
                                    QStringLiteral("3 - Moncayo.gpx"), QStringLiteral("Moncayo.gpx")}));
    EXPECT_EQ(LoadGpxTrack(folder.filePath(QStringLiteral("3 - Moncayo.gpx"))).Count(), 100);
    EXPECT_EQ(window.FileName->toPlainText(), QString());

    // A bad GPX says what is wrong, and the name stays for another try.
    boxes.Shown.clear();
    WriteBytes(gpx, "<gpx><trk><trkseg><trkpt lat=\"1\"/></trkseg></trk></gpx>");
    // The successful run emptied the name, so it has to be set again.
    window.SetTrackPath(gpx);
    Press(Qt::Key_D, Qt::AltModifier);
    // A single box: the file is rejected while loading, before the number of parts is announced.
    EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{{QStringLiteral("El fichero indicado no es un track correcto: al punto "
                                                                "de la línea 1 le falta la longitud."),
                                                 Title, mbError}}));
    EXPECT_EQ(window.FileName->toPlainText(), gpx);
}

TEST_F(DividerWindowTest, FailuresAreReportedAndTheNameStays)
{
    MessageRecorder boxes;
    // A folder in the way of the second part: the first is written, then the
    // run stops with the reason.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("2 - Ida.plt")));
    // The list is still at 750, so 1100 points make two parts and the blocked one is the last.
    window.SetTrackPath(track);
    Press(Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[1],
              (ShownMessage{QStringLiteral("No se ha podido guardar el fichero '%1': ya existe una carpeta con ese "
                                           "nombre.")
                                .arg(folder.filePath(QStringLiteral("2 - Ida.plt"))),
                            Title, mbError}));
    EXPECT_EQ(window.FileName->toPlainText(), track);

    boxes.Shown.clear();
    WriteBytes(track, "esto no es un track\r\n");
    // The failure kept the name, so Enter alone starts another run on the rewritten file.
    Press(Qt::Key_Return);
    EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{{NotATrack, Title, mbWarning}}));
    EXPECT_EQ(window.FileName->toPlainText(), track);

    // A track gone since it was chosen cannot be read, and the box says so
    // rather than calling it a wrong track.
    boxes.Shown.clear();
    QFile::remove(track);
    window.btnDivide->Click();
    EXPECT_EQ(boxes.Shown, (QList<ShownMessage>{
                               {QStringLiteral("No se puede leer el fichero '%1'.").arg(track), Title, mbError}}));
    EXPECT_EQ(window.FileName->toPlainText(), track);

    window.lbPuntos->setFocus();
    Press(Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// Partivia's list passes Enter on to its parents: Enter starts one run from
// it, as from the panel, when the run's box is closed with Enter too.
TEST_F(DividerWindowTest, EnterThatClosesTheRunsBoxStartsNoOtherRun)
{
    WriteBytes(track, "esto no es un track\r\n");
    // Set once for both rounds, since a rejected track leaves its name in place.
    window.SetTrackPath(track);
    for (QWidget* control : QList<QWidget*>{window.FlatPanel2, window.lbPuntos}) {
        BoxesAnsweredWithEnter boxes;
        ShowActive(window);
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        Press(Qt::Key_Return);
        // Lets any run still queued by that Enter happen now, so that its box would be counted.
        QApplication::processEvents();
        EXPECT_EQ(boxes.Texts, QStringList{NotATrack}) << control->metaObject()->className();
    }
}

// A part that cannot be saved is reported with its path and the reason; the
// parts saved before it stay, the one that failed keeps what it held, and no
// temporary file is left.
TEST_F(DividerWindowTest, APartThatCannotBeSavedSaysWhy)
{
    MessageRecorder boxes;
    const QString part2 = folder.filePath(QStringLiteral("2 - Ida.plt"));
    WriteBytes(part2, "antigua");
    window.lbPuntos->SetItemIndex(1);  // 500 points: parts 1 and 2 hold some 45% of the track each
    window.SetTrackPath(track);
    {
        // Half the track's bytes are enough for part 1, at some 45%, but what remains, about 5%,
        // cannot hold part 2.
        FullDisk full(ReadBytes(track).size() / 2);
        Press(Qt::Key_Return);
    }
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[1],
              (ShownMessage{QStringLiteral("No se ha podido guardar el fichero '%1': no queda espacio en el disco.\n"
                                           "En la carpeta queda un fichero anterior con nombre de parte, que no es "
                                           "de esta división: '2 - Ida.plt'.")
                                .arg(part2),
                            Title, mbError}));
    // The exact list also shows that the run stopped there, with no part 3.
    EXPECT_EQ(Parts(), (QStringList{QStringLiteral("1 - Ida.plt"), QStringLiteral("2 - Ida.plt")}));
    EXPECT_EQ(ReadBytes(part2), QByteArray("antigua"));
    EXPECT_EQ(window.FileName->toPlainText(), track);
}

#ifdef Q_OS_UNIX
// A part name that is a link to the track would replace the track: the
// division is refused before anything is written, naming that part.
TEST_F(DividerWindowTest, APartNameLinkedToTheTrackIsNamedAndNothingIsWritten)
{
    MessageRecorder boxes;
    const QString part2 = folder.filePath(QStringLiteral("2 - Ida.plt"));
    // The link's target is relative, so it resolves to the track in the same folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("Ida.plt"), part2));
    const QByteArray before = ReadBytes(track);
    window.SetTrackPath(track);
    Press(Qt::Key_Return);
    // One box and no announcement: the refusal comes first. With 750 points a part the link is the
    // second of two, so all the names must be examined before part 1 is saved.
    EXPECT_EQ(boxes.Shown,
              (QList<ShownMessage>{
                  {QStringLiteral("No se ha dividido el track: el fichero de la parte 2, '%1', es un enlace al "
                                  "propio track, y guardar la parte destruiría el track. No se ha escrito "
                                  "ninguna parte.")
                       .arg(part2),
                   Title, mbError}}));
    EXPECT_EQ(ReadBytes(track), before);
    EXPECT_EQ(Parts(), QStringList{QStringLiteral("2 - Ida.plt")});
    // The link itself must survive too, not be replaced by an ordinary file.
    EXPECT_TRUE(QFileInfo(part2).isSymLink());
    EXPECT_EQ(window.FileName->toPlainText(), track);
}
#endif

}  // namespace
