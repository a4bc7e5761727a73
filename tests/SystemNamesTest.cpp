// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SystemNames.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <string_view>

namespace {

// A text of these UTF-16 units, lone surrogates too.
QString Units(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

// Valid UTF-8 reads as its characters; every other byte as U+DC80 plus the
// byte, each on its own; and back to bytes, every name gives its bytes again.
TEST(SystemNames, KeepEveryByteOfAName)
{
    const struct {
        QByteArray bytes;
        QString name;
    } cases[] = {
        {"ruta.plt", QStringLiteral("ruta.plt")},
        {"Pe\xc3\xb1" "a \xe2\x82\xac.gpx", QStringLiteral("Peña €.gpx")},
        {"\xf0\x9f\x97\xbb.kml", QString::fromUcs4(U"\U0001F5FB.kml")},
        // Latin-1, as old cards hold names.
        {"lat\xe9.plt", QStringLiteral("lat") + QChar(0xDCE9) + QStringLiteral(".plt")},
        // An overlong "/", a surrogate, a code point past U+10FFFF, a
        // sequence cut short and a lone continuation byte: none is UTF-8.
        {"\xc0\xaf", Units(u"\xDCC0\xDCAF")},
        {"\xed\xb3\xa9", Units(u"\xDCED\xDCB3\xDCA9")},
        {"\xf4\x90\x80\x80", Units(u"\xDCF4\xDC90\xDC80\xDC80")},
        {"\xe2\x82", Units(u"\xDCE2\xDC82")},
        {"a\x80" "b", Units(u"a\xDC80" u"b")},
        // A character past U+FFFF followed by a held byte.
        {"\xf0\x9f\x97\xbb\xe9", QString::fromUcs4(U"\U0001F5FB") + QChar(0xDCE9)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameFromSystem(c.bytes), c.name) << c.bytes.toHex().constData();
        EXPECT_EQ(SystemName(c.name), c.bytes) << c.bytes.toHex().constData();
    }
    // A name from elsewhere with a lone surrogate that holds no byte is
    // written as U+FFFD, as Qt writes it.
    EXPECT_EQ(SystemName(Units(u"a\xD800")), QByteArray("a\xef\xbf\xbd"));

    QRandomGenerator random(20270103);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes(random.bounded(1, 12), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(1, 256));
        ASSERT_EQ(SystemName(NameFromSystem(bytes)), bytes) << bytes.toHex().constData();
        // UTF-8 reads as Qt reads it.
        if (QString::fromUtf8(bytes).toUtf8() == bytes) {
            ASSERT_EQ(NameFromSystem(bytes), QString::fromUtf8(bytes)) << bytes.toHex().constData();
        }
    }
}

}  // namespace
