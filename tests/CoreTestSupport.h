// Helpers for the tests of the file runs: files in a temporary folder and a
// message presenter that answers boxes and records them.
#pragma once

#include "common/Global.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QList>

#include <gtest/gtest.h>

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
