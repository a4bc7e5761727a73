// SPDX-License-Identifier: GPL-3.0-or-later
// A control's picture as grab() gives it, looked at in logical pixels, so
// that one pixel test holds on a screen of any scale (the tests run at 1 and
// again with QT_SCALE_FACTOR=2). grab() returns the device's pixels; a
// logical pixel is the block of device pixels it covers, and it has a colour
// when the whole block has that one colour. At ratio 1 the block is the
// pixel itself.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QtMath>

class LogicalImage {
public:
    LogicalImage() = default;
    explicit LogicalImage(const QPixmap& grabbed) : LogicalImage(grabbed.toImage()) {}
    explicit LogicalImage(const QImage& grabbed)
        : fDevice(grabbed.convertToFormat(QImage::Format_RGB32)),
          fRatio(grabbed.devicePixelRatio())
    {
    }

    const QImage& Device() const { return fDevice; }
    qreal Ratio() const { return fRatio; }
    int width() const { return ToLogical(fDevice.width()); }
    int height() const { return ToLogical(fDevice.height()); }
    QSize size() const { return QSize(width(), height()); }

    // The device pixels that logical pixel p covers: each edge rounded to the
    // nearest device pixel, as Qt places widgets on a scaled screen.
    QRect DevicePixelsOf(QPoint p) const
    {
        return QRect(QPoint(Edge(p.x()), Edge(p.y())), QPoint(Edge(p.x() + 1), Edge(p.y() + 1)))
            .adjusted(0, 0, -1, -1);
    }

    // The colour of a logical pixel, or an invalid colour (equal to no
    // colour a test expects) when its device pixels differ.
    QColor pixelColor(QPoint p) const
    {
        const QRect block = DevicePixelsOf(p) & fDevice.rect();
        if (block.isEmpty())
            return QColor();
        const QRgb first = fDevice.pixel(block.topLeft());
        for (int y = block.top(); y <= block.bottom(); ++y)
            for (int x = block.left(); x <= block.right(); ++x)
                if (fDevice.pixel(x, y) != first)
                    return QColor();
        return QColor(first);
    }
    QColor pixelColor(int x, int y) const { return pixelColor(QPoint(x, y)); }
    // The same as an RGB value; 0, which no opaque colour is, when mixed.
    QRgb pixel(QPoint p) const
    {
        const QColor colour = pixelColor(p);
        return colour.isValid() ? colour.rgb() : QRgb(0);
    }
    QRgb pixel(int x, int y) const { return pixel(QPoint(x, y)); }

    // The logical pixels holding device pixels of one colour within a
    // logical area (the whole image by default): their bounding box.
    QRect Ink(const QColor& colour, const QRect& area = QRect()) const
    {
        const QRect scan = area.isNull() ? fDevice.rect()
                                         : (QRect(DevicePixelsOf(area.topLeft()).topLeft(),
                                                  DevicePixelsOf(area.bottomRight()).bottomRight())
                                            & fDevice.rect());
        QRect box;
        for (int y = scan.top(); y <= scan.bottom(); ++y)
            for (int x = scan.left(); x <= scan.right(); ++x)
                if (fDevice.pixel(x, y) == colour.rgb())
                    box |= QRect(ToLogical(x), ToLogical(y), 1, 1);
        return box;
    }

    bool operator==(const LogicalImage& other) const { return fDevice == other.fDevice; }

private:
    int Edge(int logical) const { return qRound(logical * fRatio); }
    // The logical pixel that device pixel d lies in (a device count, such
    // as a width, becomes the logical one that covers it).
    int ToLogical(int d) const
    {
        int p = int(d / fRatio);
        while (Edge(p + 1) <= d)
            ++p;
        while (p > 0 && Edge(p) > d)
            --p;
        return p;
    }

    QImage fDevice;
    qreal fRatio = 1;
};
