// SPDX-License-Identifier: GPL-3.0-or-later
// The points of a GPX file as the tests that hold our runs against
// GPSBabel's compare them.
#pragma once

#include "CoreTestSupport.h"

#include <QList>
#include <QStringView>
#include <QXmlStreamReader>

// The wpt or trkpt elements of a GPX file: each made by `at` from its lat
// and lon attributes, then given its name and desc.
template <typename Point, typename At>
QList<Point> GpxPointsOf(const QString& path, QStringView element, At at)
{
    QList<Point> points;
    QXmlStreamReader xml(ReadBytes(path));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == element)
            points.append(at(xml.attributes().value(QLatin1StringView("lat")),
                             xml.attributes().value(QLatin1StringView("lon"))));
        else if (xml.name() == u"name" && !points.isEmpty())
            points.last().Name = xml.readElementText();
        else if (xml.name() == u"desc" && !points.isEmpty())
            points.last().Desc = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString();
    return points;
}
