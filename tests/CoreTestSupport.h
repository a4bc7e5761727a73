// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests of the file runs: files in a temporary folder and a
// message presenter that answers boxes and records them.
#pragma once

#include "common/Global.h"
#include "formats/PltFile.h"
#include "saves/SaveRoomForTests.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

struct ShownMessage {
    QString Text;
    QString Caption;
    int Flags = 0;
    bool operator==(const ShownMessage&) const = default;
};

inline void PrintTo(const ShownMessage& m, std::ostream* os)
{
    *os << "{" << m.Text.toStdString() << " | " << m.Caption.toStdString() << " | " << m.Flags << "}";
}

// Installs itself as the message presenter for its lifetime. Questions get
// `Answer`; other boxes get OK.
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = idYes) : Answer(answer)
    {
        SetMessagePresenter([this](const QString& text, const QString& caption, int flags) {
            Shown.append({text, caption, flags});
            return flags == mbYesNoQuestion ? Answer : idOk;
        });
    }
    ~MessageRecorder() { SetMessagePresenter(nullptr); }

    int Answer;
    QList<ShownMessage> Shown;
};

// The five header lines of a track as OziExplorer writes them; the point
// count line follows them.
inline const QByteArray TrackHeader =
    "OziExplorer Track Point File Version 2.1\r\n"
    "WGS 84\r\n"
    "Altitude is in Feet\r\n"
    "Reserved 3\r\n"
    "0,2,255,Ida,0,0,2,8421376\r\n";

// Number conventions for a test: decimal and thousands separators.
inline LocaleSettings Locale(QChar decimal, const QString& thousands)
{
    LocaleSettings s;
    s.DecimalSeparator = decimal;
    s.ThousandsSeparator = thousands;
    s.CurrencySymbol = QStringLiteral("€");
    return s;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The names of the files in a folder, sorted.
inline QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

inline void MakeReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

// File permissions as an ordinary user sees them, for as long as it lives.
// Root reads and writes whatever the mode bits say; on Linux the thread's
// file-system user can be set to "nobody", which drops those rights for
// every file access of this thread. Active() is false where that cannot be
// done; a test then skips what needs it.
class OrdinaryUserFiles {
public:
    OrdinaryUserFiles();
    ~OrdinaryUserFiles();
    bool Active() const { return fActive; }

private:
    bool fActive = false;
    unsigned fPrevious = 0;
};

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <unistd.h>

inline OrdinaryUserFiles::OrdinaryUserFiles()
{
    constexpr unsigned Nobody = 65534;
    if (geteuid() != 0) {
        fActive = true;  // already an ordinary user
        return;
    }
    fPrevious = static_cast<unsigned>(setfsuid(Nobody));
    fActive = static_cast<unsigned>(setfsuid(Nobody)) == Nobody;
    if (!fActive)
        setfsuid(fPrevious);
}

inline OrdinaryUserFiles::~OrdinaryUserFiles()
{
    if (geteuid() == 0)
        setfsuid(fPrevious);
}
#else
inline OrdinaryUserFiles::OrdinaryUserFiles() {}
inline OrdinaryUserFiles::~OrdinaryUserFiles() {}
#endif

// A folder that an ordinary user may enter and read, so that only a file's
// own mode bits decide whether it can be read.
inline void OpenToEveryone(const QString& folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// Bytes this process has read from files so far, or -1 where the system does
// not say. Reading is counted at the system calls, whatever buffers them.
inline qint64 BytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Saves fail as on a disk that fills up once `budget` bytes have been
// written, for as long as it lives.
class FullDisk {
public:
    explicit FullDisk(qint64 budget) { SetSaveRoomForTests(budget); }
    ~FullDisk() { SetSaveRoomForTests(-1); }
};

// A realistic track of `points` points (about 62 bytes each): a walk of 5 to
// 20 m steps with altitudes, day numbers and the date and time texts.
inline void WriteLongTrack(const QString& path, int points)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text = TrackHeader + QByteArray::number(points) + "\r\n";
    char line[128];
    double lat = 40.416775, lon = -3.703790, altitude = 2135.0, date = 45000.25;
    for (int i = 0; i < points; ++i) {
        lat += (i / 1000 % 2 ? -1 : 1) * (i % 7) * 0.00002;  // back and forth
        lon += (i % 5 - 2) * 0.00003;
        altitude += (i % 9) - 4;
        date += 3.0 / 86400;
        const int n = std::snprintf(line, sizeof line, "%.6f,%.6f,%d,%.1f,%.7f,17-Mar-23,10:%02d:%02d\r\n", lat,
                                    lon, i == 0 ? 1 : 0, altitude, date, i / 60 % 60, i % 60);
        text.append(line, n);
        if (text.size() > (8 << 20)) {
            ASSERT_EQ(file.write(text), text.size());
            text.clear();
        }
    }
    ASSERT_EQ(file.write(text), text.size());
}
