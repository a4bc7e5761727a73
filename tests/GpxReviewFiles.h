// SPDX-License-Identifier: GPL-3.0-or-later
// GPX files as devices, sites and editors write them, each divided into
// parts: the parts we expect, byte for byte. GpxRunsTest checks the bytes;
// GpxGpsBabelTest has other readers read every part.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace review {

// Gives the bytes of a UTF-16 file: a byte order mark, then each 16-bit unit of the text as two
// bytes, low byte first unless bigEndian is set.
inline QByteArray Utf16(const QString& text, bool bigEndian = false)
{
    QByteArray bytes;
    // The mark goes through the same split as the text, so its bytes tell the order used: FF FE
    // for little-endian, FE FF for big-endian.
    for (const QChar c : QChar(QChar::ByteOrderMark) + text) {
        const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
        // An ASCII character has a zero high byte, so each byte is added with its length; as a C
        // string the zero would be lost. Thus U+00F1 becomes F1 00, or 00 F1 when big-endian.
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

// Sources carry the creator "x" and PartStart expects "Partivia", so a part that merely copied its
// source's root would not match.
inline const QByteArray Gpx11Root = "<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\">";

// The start of a part, up to the end of the root's attributes.
inline QByteArray PartStart(const QByteArray& version = "1.1", const QByteArray& more = "")
{
    // The version picks the namespace too: "1.0" ends it in GPX/1/0, any other value in GPX/1/1.
    // The text in more lands straight after a closing quote and so must begin with a space. The
    // declaration says UTF-8 whatever the encoding of the source.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx version=\"" + version +
           "\" creator=\"Partivia\" xmlns=\"http://www.topografix.com/GPX/1/" + QByteArray(version == "1.0" ? "0" : "1") +
           "\"" + more + ">\r\n";
}

// One trk of a part: its name, its own elements and its segments.
inline QByteArray Trk(const QByteArray& name, const QByteArray& elements, const QList<QByteArray>& segments)
{
    // Name and elements go in as they are: the caller escapes the name and gives each element its
    // four blanks and its line end. Each item of segments becomes one trkseg, so Point(one) +
    // Point(two) as a single item stay together, while two items would put a segment break between
    // them.
    QByteArray text = "  <trk>\r\n    <name>" + name + "</name>\r\n" + elements;
    for (const QByteArray& segment : segments)
        text += "    <trkseg>\r\n" + segment + "    </trkseg>\r\n";
    return text + "  </trk>\r\n";
}

inline QByteArray Point(const QByteArray& point)
{
    return "      " + point + "\r\n";
}

// One source and what dividing it must give. Cases() fills the members by position, so their order
// here matters to its entries.
struct Case {
    const char* Name;
    QByteArray Source;
    const char* PointsPerPart;
    // The length of the list counts as well: the test expects one file for each entry plus the
    // source, nothing more.
    QList<QByteArray> Parts;  // "1 - Ida.gpx" on
    // Every track point (or route point) of the source, in order, for
    // readers that give coordinates.
    QList<QPair<double, double>> Points;
    // Set where the parts are made of rte elements, not wherever the source contains one: the case
    // with a bad route point also has a track, is read as that track, and leaves this false.
    bool Routes = false;
};

// The expected names follow two rules: the number of the part is added to the name of the track,
// and a track without a name takes that of the file, so sources must be written as Ida.gpx. The
// number is the part's and not the track's: two nameless tracks in one part are both called "Ida
// 1".
inline QList<Case> Cases()
{
    const QByteArray end = "</gpx>\r\n";
    const QByteArray one = "<trkpt lat=\"1\" lon=\"1\"/>", two = "<trkpt lat=\"2\" lon=\"2\"/>",
                     three = "<trkpt lat=\"3\" lon=\"3\"/>", four = "<trkpt lat=\"4\" lon=\"4\"/>";
    // The literal is split before the a because a hex escape takes in every hex digit that
    // follows, and a is one. This piece closes the root without opening it, so each case puts its
    // own root in front.
    const QByteArray pena = "<trk><name>Pe\xC3\xB1" "a</name><trkseg>" + one + "</trkseg></trk></gpx>";
    // Four cases expect this same part, though they differ in byte order mark, declared encoding
    // or spelling of the namespace. The name shows which encoding was used: C3 B1 is one letter in
    // UTF-8 but two characters in ISO-8859-1, which would give other bytes here.
    const QByteArray penaPart = PartStart() + Trk("Pe\xC3\xB1" "a 1", "", {Point(one)}) + end;
    // With 3 points to a part, the two-day case puts points 1 to 3 in part 1; point 4 opens part
    // 2, where the second track's desc is repeated and its name ends in 2. Declarations travel as
    // well: a prefix bound on a trk is written on its trkpt, because the part's trk does not carry
    // it, and an extension without a prefix gets an empty xmlns once GPX's own namespace becomes
    // the default.
    return {
        {"a track name with a line break: typed, as a reference, in CDATA",
         Gpx11Root + "<trk><name>Ida\r\ny vuelta</name><trkseg>" + one + "</trkseg></trk>"
                     "<trk><name>D\xC3\xAD" "a&#10;2</name><trkseg>" + two + "</trkseg></trk>"
                     "<trk><name><![CDATA[D\xC3\xAD" "a\n3]]></name><trkseg>" + three + "</trkseg></trk></gpx>",
         "3",
         {PartStart() + Trk("Ida&#10;y vuelta 1", "", {Point(one)}) + Trk("D\xC3\xAD" "a&#10;2 1", "", {Point(two)}) +
          Trk("D\xC3\xAD" "a&#10;3 1", "", {Point(three)}) + end},
         {{1, 1}, {2, 2}, {3, 3}}},
        {"a UTF-8 byte order mark before a declaration of ISO-8859-1",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<gpx version=\"1.1\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">" + pena, "250", {penaPart}, {{1, 1}}},
        {"a UTF-8 byte order mark before a declaration of windows-1252",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<gpx version=\"1.1\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">" + pena, "250", {penaPart}, {{1, 1}}},
        {"a UTF-16 byte order mark before a declaration of UTF-8",
         Utf16(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" "
                                 "xmlns=\"http://www.topografix.com/GPX/1/1\">" + pena)),
         "250", {penaPart}, {{1, 1}}},
        {"GPX's namespace with https",
         "<gpx version=\"1.1\" xmlns=\"https://www.topografix.com/GPX/1/1\">" + pena, "250", {penaPart}, {{1, 1}}},
        {"GPX's namespace with a final slash, as a prefix",
         "<g:gpx version=\"1.1\" xmlns:g=\"http://www.topografix.com/GPX/1/1/\"><g:trk><g:name>Pe\xC3\xB1" "a</g:name>"
         "<g:trkseg><g:trkpt lat=\"1\" lon=\"1\"/></g:trkseg></g:trk></g:gpx>",
         "250",
         {PartStart("1.1", " xmlns:g=\"http://www.topografix.com/GPX/1/1\"") +
          Trk("Pe\xC3\xB1" "a 1", "", {Point("<trkpt lat=\"1\" lon=\"1\"/>")}) + end},
         {{1, 1}}},
        {"GPX's elements with a prefix, an extension without one",
         "<g:gpx version=\"1.1\" xmlns:g=\"http://www.topografix.com/GPX/1/1\"><g:trk><g:trkseg>"
         "<g:trkpt lat=\"1\" lon=\"1\"><g:ele>5</g:ele><!-- <g:x> --><g:desc><![CDATA[<g:y>]]></g:desc>"
         "<g:extensions><hr a=\"g:z>\">1</hr></g:extensions></g:trkpt></g:trkseg></g:trk></g:gpx>",
         "250",
         {PartStart("1.1", " xmlns:g=\"http://www.topografix.com/GPX/1/1\"") +
          Trk("Ida 1", "", {Point("<trkpt lat=\"1\" lon=\"1\"><ele>5</ele><!-- <g:x> --><desc><![CDATA[<g:y>]]></desc>"
                                  "<extensions><hr xmlns=\"\" a=\"g:z>\">1</hr></extensions></trkpt>")}) + end},
         {{1, 1}}},
        {"windows-1252, its text in UTF-8 in the parts",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + Gpx11Root +
             "<trk><name>Pe\xF1" "a</name><trkseg><trkpt lat=\"1\" lon=\"1\"><desc>5 \x80</desc></trkpt></trkseg></trk></gpx>",
         "250",
         {PartStart() + Trk("Pe\xC3\xB1" "a 1", "", {Point("<trkpt lat=\"1\" lon=\"1\"><desc>5 \xE2\x82\xAC</desc></trkpt>")}) + end},
         {{1, 1}}},
        {"GPX 1.0 without namespace",
         "<gpx version=\"1.0\"><trk><trkseg><trkpt lat=\"1\" lon=\"1\"><course>90</course><speed>1.5</speed></trkpt>"
         "</trkseg></trk></gpx>",
         "250",
         {PartStart("1.0") + Trk("Ida 1", "", {Point("<trkpt lat=\"1\" lon=\"1\"><course>90</course><speed>1.5</speed></trkpt>")}) + end},
         {{1, 1}}},
        {"a prefix bound again in each track",
         "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:e=\"urn:root\">"
         "<trk xmlns:e=\"urn:a\"><trkseg><trkpt lat=\"1\" lon=\"1\"><extensions><e:v>1</e:v></extensions></trkpt></trkseg></trk>"
         "<trk><trkseg><trkpt lat=\"2\" lon=\"2\" xmlns:e=\"urn:b\"><extensions><e:v>2</e:v></extensions></trkpt>"
         "<trkpt lat=\"3\" lon=\"3\"><extensions><e:v>3</e:v></extensions></trkpt></trkseg></trk></gpx>",
         "250",
         {PartStart("1.1", " xmlns:e=\"urn:root\"") +
          Trk("Ida 1", "", {Point("<trkpt xmlns:e=\"urn:a\" lat=\"1\" lon=\"1\"><extensions><e:v>1</e:v></extensions></trkpt>")}) +
          Trk("Ida 1", "", {Point("<trkpt lat=\"2\" lon=\"2\" xmlns:e=\"urn:b\"><extensions><e:v>2</e:v></extensions></trkpt>") +
                            Point("<trkpt lat=\"3\" lon=\"3\"><extensions><e:v>3</e:v></extensions></trkpt>")}) + end},
         {{1, 1}, {2, 2}, {3, 3}}},
        {"two days in one file, each track with its own elements",
         Gpx11Root + "\n<trk>\n <name>D\xC3\xAD" "a 1</name>\n <cmt>c</cmt>\n <desc>d</desc>\n <number>1</number>\n"
                     " <type>senderismo</type>\n <extensions><x:TrackExtension xmlns:x=\"urn:x\"><x:DisplayColor>Red"
                     "</x:DisplayColor></x:TrackExtension></extensions>\n <trkseg>" + one + two + "</trkseg>\n</trk>\n"
                     "<trk><name>D\xC3\xAD" "a 2</name><desc>otra</desc><trkseg>" + three + "</trkseg><trkseg>" + four +
             "</trkseg></trk>\n</gpx>",
         "3",
         {PartStart() +
              Trk("D\xC3\xAD" "a 1 1",
                  "    <cmt>c</cmt>\r\n    <desc>d</desc>\r\n    <number>1</number>\r\n    <type>senderismo</type>\r\n"
                  "    <extensions><x:TrackExtension xmlns:x=\"urn:x\"><x:DisplayColor>Red</x:DisplayColor>"
                  "</x:TrackExtension></extensions>\r\n",
                  {Point(one) + Point(two)}) +
              Trk("D\xC3\xAD" "a 2 1", "    <desc>otra</desc>\r\n", {Point(three)}) + end,
          PartStart() + Trk("D\xC3\xAD" "a 2 2", "    <desc>otra</desc>\r\n", {Point(four)}) + end},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"routes give route parts",
         Gpx11Root + "<rte><name>R1</name><desc>d</desc><rtept lat=\"1\" lon=\"1\"/><rtept lat=\"2\" lon=\"2\"/></rte>"
                     "<rte><name>R2</name><rtept lat=\"3\" lon=\"3\"><name>fin</name></rtept></rte></gpx>",
         "2",
         {PartStart() + "  <rte>\r\n    <name>R1 1</name>\r\n    <desc>d</desc>\r\n"
                        "    <rtept lat=\"1\" lon=\"1\"/>\r\n    <rtept lat=\"2\" lon=\"2\"/>\r\n  </rte>\r\n" + end,
          PartStart() + "  <rte>\r\n    <name>R2 2</name>\r\n    <rtept lat=\"3\" lon=\"3\"><name>fin</name></rtept>\r\n"
                        "  </rte>\r\n" + end},
         {{1, 1}, {2, 2}, {3, 3}}, true},
        {"a bad route point in a file read as its tracks",
         Gpx11Root + "<rte><rtept lon=\"1\"/></rte><trk><trkseg>" + one + "</trkseg></trk></gpx>", "250",
         {PartStart() + Trk("Ida 1", "", {Point(one)}) + end}, {{1, 1}}},
        {"text of blanks only",
         Gpx11Root + "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><name> </name><extensions><x:a xmlns:x=\"urn:x\">"
                     "<x:b>1</x:b> <x:c>2</x:c></x:a></extensions></trkpt></trkseg></trk></gpx>",
         "250",
         {PartStart() + Trk("Ida 1", "", {Point("<trkpt lat=\"1\" lon=\"1\"><name> </name><extensions><x:a xmlns:x=\"urn:x\">"
                                                 "<x:b>1</x:b> <x:c>2</x:c></x:a></extensions></trkpt>")}) + end},
         {{1, 1}}},
    };
}

}  // namespace review
