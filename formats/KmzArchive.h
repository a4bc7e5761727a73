// SPDX-License-Identifier: GPL-3.0-or-later
// A KMZ: a zip whose main KML is found in the zip's central directory and
// inflated by zlib as the KML reader asks for it, a block at a time, so that
// nothing is unpacked to the disk nor held whole. zlib is the one that Qt
// links already: the system's on Linux, Qt's own in our Qt for Windows.
#pragma once

#include "formats/KmlReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace kml {

// Whether a file that starts with `start` is a zip: a local file header, or
// the end of the central directory of an empty zip.
bool StartsAsZip(QByteArrayView start);

class KmzArchive : public KmlSource {
public:
    // A KML inflates to at most this many times the KMZ's size, and never
    // to more than MaxInflated: a few bytes of a zip can inflate to
    // gigabytes, and its headers can say otherwise.
    static constexpr qint64 MaxRatio = 100;
    static constexpr qint64 MaxInflated = qint64(1) << 30;

    // Finds the main KML of the zip open in `file`: its doc.kml, or else
    // the first .kml at its root, or else the only .kml in a folder. Throws RunError when the file is not a
    // zip that can be read or its KML cannot be inflated (encrypted,
    // compressed in a way zlib does not know, larger than the limit), and
    // GpxWithoutPoints when it holds no KML.
    explicit KmzArchive(QFile& file);
    ~KmzArchive() override;
    KmzArchive(const KmzArchive&) = delete;
    KmzArchive& operator=(const KmzArchive&) = delete;

    // The next bytes of the KML, inflated. Throws RunError when the data is
    // damaged or inflates past the limit.
    qint64 Read(char* into, qint64 size) override;

private:
    struct Entry;
    void Find();
    void ReadZip64Extra(Entry& entry, QByteArrayView extra, quint32 disk) const;
    void Open(const Entry& entry);
    void ReadAt(qint64 offset, char* into, qint64 size);
    void Finished();
    [[noreturn]] void Damaged() const;
    [[noreturn]] void TooLarge(const QString& how) const;

    QFile& fFile;
    QString fName;            // of the KML in the zip
    bool fDeflated = false;
    quint32 fCrc = 0;         // what the zip says the KML's CRC-32 is
    qint64 fSize = 0;         // and its size
    qint64 fLimit = 0;        // what it may inflate to
    qint64 fLeft = 0;         // compressed bytes not yet read
    qint64 fNext = 0;         // where they start
    qint64 fInflated = 0;
    quint32 fInflatedCrc = 0;
    bool fEnded = false;
    QByteArray fInput;
    struct Inflater;
    std::unique_ptr<Inflater> fInflater;
};

}  // namespace kml
