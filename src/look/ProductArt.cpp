/*
 * Paints the icon and the product picture from shapes and text at run time. chip() draws the
 * square chip at a given pixel size; the icon engine calls it on demand and keeps each result by
 * side length, while productPicture() places a 56-pixel chip on a gradient beside two lines of
 * text.
 */
#include "look/ProductArt.h"

#include <QFont>
#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace quellix {
namespace {

QPixmap chip(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a 16 by 16 grid. At size 32 a unit is 2 pixels, so the body
    // starts at x = 5 and is 22 wide.
    const qreal unit = size / 16.0;
    // Pins on both sides, then the body with a gauge of free memory.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    for (int i = 0; i < 4; ++i) {
        // Left pins end at 2.5 units and right pins start at 13.5, the body's two edges, so the
        // outline drawn later covers the joins.
        painter.drawRect(QRectF(0.5 * unit, (3 + 3 * i) * unit, 2 * unit, 1.2 * unit));
        painter.drawRect(QRectF(13.5 * unit, (3 + 3 * i) * unit, 2 * unit, 1.2 * unit));
    }
    QLinearGradient body(0, 0, 0, size);
    body.setColorAt(0, QColor(0x6A, 0x6A, 0x6A));
    body.setColorAt(1, QColor(0x3A, 0x3A, 0x3A));
    painter.setBrush(body);
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), unit * 0.6));
    painter.drawRoundedRect(QRectF(2.5 * unit, 1 * unit, 11 * unit, 14 * unit), 1.5 * unit, 1.5 * unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x46, 0x82, 0xB4));
    painter.drawRect(QRectF(4.5 * unit, 6 * unit, 7 * unit, 7 * unit));
    painter.setBrush(QColor(0x9A, 0xD0, 0x6A));
    painter.drawRect(QRectF(4.5 * unit, 3 * unit, 7 * unit, 3 * unit));
    return pixmap;
}

// Draws the chip at the size and pixel ratio asked for, when it is asked for: a program that
// lives in the tray needs one small size, and the window's sizes only once it is shown. The
// chip is square; a wider or taller place gets it centred, never stretched.
class ChipIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        // The side is in device pixels: 24 by 16 at scale 2 gives 16 * 2 = 32. Scales below 1
        // count as 1, and an empty size still gives a side of 1.
        const int side = std::max(1, qRound(std::min(size.width(), size.height()) * std::max(scale, 1.0)));
        auto drawn = pixmaps.find(side);
        if (drawn == pixmaps.end())
            drawn = pixmaps.insert(side, chip(side));
        // The ratio is set on a copy, so one cached chip of side 32 serves both 32 at scale 1 and
        // 16 at scale 2.
        QPixmap pixmap = *drawn;
        pixmap.setDevicePixelRatio(side / qreal(std::max(1, std::min(size.width(), size.height()))));
        return pixmap;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = std::min(rect.width(), rect.height());
        QRect square(0, 0, side, side);
        square.moveCenter(rect.center());
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(square, scaledPixmap(square.size(), mode, state, ratio));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        // These are only the sizes announced; scaledPixmap draws other sides as well.
        for (const int side : {16, 22, 24, 32, 48, 64, 128})
            sizes.append(QSize(side, side));
        return sizes;
    }
    // The copy takes the cached pixmaps along; their data is shared, not drawn again.
    QIconEngine *clone() const override { return new ChipIconEngine(*this); }

private:
    QHash<int, QPixmap> pixmaps;
};

} // namespace

QIcon programIcon()
{
    // The QIcon owns the engine and deletes it.
    return QIcon(new ChipIconEngine);
}

QPixmap productPicture()
{
    QPixmap picture(241, 73);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 241, 73);
    background.setColorAt(0, QColor(0x2E, 0x4A, 0x66));
    background.setColorAt(1, QColor(0x1A, 0x1A, 0x1A));
    // A new pixmap has undefined contents, so the gradient must cover all of it before the rest is
    // drawn.
    painter.fillRect(picture.rect(), background);
    // The chip spans x from 10 to 66, which leaves the texts at 74 and 76 clear of it.
    painter.drawPixmap(10, 8, chip(56));
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(74, 8, 160, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quellix Pro"));
    QFont line(QStringLiteral("Tahoma"));
    line.setPixelSize(12);
    painter.setFont(line);
    painter.setPen(QColor(0xC4, 0xC4, 0xC4));
    painter.drawText(
        QRect(76, 42, 160, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("memory optimiser for Linux"));
    return picture;
}

} // namespace quellix
