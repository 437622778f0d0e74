#include "monitor/ScopeWidget.h"

#include "monitor/DisplayUnits.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace quellix {

namespace {

const QColor BackgroundColor(0, 0, 0);
const QColor GridColor(128, 128, 128);
const QColor BaseColor(255, 255, 255);
const std::array<QColor, ScopeWidget::ChannelCount> TraceColors{
    QColor(0, 255, 0), QColor(255, 0, 0), QColor(255, 255, 0)};

} // namespace

ScopeWidget::ScopeWidget(QWidget *parent) : QWidget(parent)
{
    // Every pixel is painted from the cached background, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    points.reserve(HistorySize + 1);
}

int ScopeWidget::clampedChannel(int channel)
{
    return std::clamp(channel, 0, ChannelCount - 1);
}

void ScopeWidget::addValue(int channel, int value)
{
    Channel &target = channels[clampedChannel(channel)];
    target.ring[target.next] = static_cast<quint8>(std::clamp(value, 0, 100));
    target.next = (target.next + 1) % HistorySize;
    target.count = std::min(target.count + 1, HistorySize);
    update();
}

void ScopeWidget::setChannelVisible(int channel, bool visible)
{
    Channel &target = channels[clampedChannel(channel)];
    if (target.visible == visible)
        return;
    target.visible = visible;
    update();
}

bool ScopeWidget::isChannelVisible(int channel) const
{
    return channels[clampedChannel(channel)].visible;
}

void ScopeWidget::setBaseOffset(quint8 percent)
{
    if (base == percent)
        return;
    base = percent;
    background = QPixmap();
    update();
}

int ScopeWidget::pointCount(int channel) const
{
    return channels[clampedChannel(channel)].count;
}

int ScopeWidget::rowForPercent(int percent) const
{
    const int h = height();
    const auto above = roundHalfEven(static_cast<long double>(h) / 100.0L * percent);
    // The bottom edge is row h; 0 % is kept on the last visible row.
    return static_cast<int>(std::min<qint64>(h - above, h - 1));
}

void ScopeWidget::resizeEvent(QResizeEvent *event)
{
    background = QPixmap();
    QWidget::resizeEvent(event);
}

void ScopeWidget::rebuildBackground()
{
    for (int percent = 0; percent <= 100; ++percent)
        percentRows[percent] = rowForPercent(percent);
    baseRow = rowForPercent(base);

    const qreal ratio = devicePixelRatioF();
    background = QPixmap(size() * ratio);
    background.setDevicePixelRatio(ratio);
    background.fill(BackgroundColor);

    const int w = width();
    const int h = height();
    QPainter painter(&background);
    painter.setPen(QPen(GridColor, 0));
    for (int x = 0; x < w; x += GridSize)
        painter.drawLine(x, 0, x, h - 1);
    // Horizontal lines keep their distance from the base line, wherever it stands.
    int firstRow = baseRow % GridSize;
    if (firstRow < 0)
        firstRow += GridSize;
    for (int y = firstRow; y < h; y += GridSize)
        painter.drawLine(0, y, w - 1, y);
    painter.setPen(QPen(BaseColor, 0));
    painter.drawLine(0, baseRow, w - 1, baseRow);
}

void ScopeWidget::drawChannel(QPainter &painter, const Channel &channel, const QColor &color)
{
    const int w = width();
    const int shown = std::min(channel.count, w);
    if (shown == 0)
        return;
    points.clear();
    int slot = channel.next;
    for (int k = 0; k < shown; ++k) {
        slot = (slot == 0 ? HistorySize : slot) - 1;
        points.emplace_back(w - 1 - k, percentRows[channel.ring[slot]]);
    }
    // History shorter than the chart: the trace drops back to the base line.
    if (shown < w)
        points.emplace_back(w - 1 - shown, baseRow);
    painter.setPen(QPen(color, 0));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void ScopeWidget::paintEvent(QPaintEvent *)
{
    if (background.isNull() || background.size() != size() * devicePixelRatioF())
        rebuildBackground();
    QPainter painter(this);
    painter.drawPixmap(0, 0, background);
    // Channel 0, free memory, ends up on top.
    for (int index = ChannelCount - 1; index >= 0; --index) {
        if (channels[index].visible)
            drawChannel(painter, channels[index], TraceColors[index]);
    }
}

} // namespace quellix
