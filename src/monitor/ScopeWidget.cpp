#include "monitor/ScopeWidget.h"

#include "monitor/DisplayUnits.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstring>

namespace quellix {

namespace {

const QRgb BackgroundColor = qRgb(0, 0, 0);
const QRgb GridColor = qRgb(128, 128, 128);
const QRgb BaseColor = qRgb(255, 255, 255);
const std::array<QRgb, ScopeWidget::ChannelCount> TraceColors{
    qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(255, 255, 0)};

} // namespace

ScopeWidget::ScopeWidget(QWidget *parent) : QWidget(parent)
{
    // Every pixel comes from the composed frame, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int ScopeWidget::clampedChannel(int channel)
{
    return std::clamp(channel, 0, ChannelCount - 1);
}

void ScopeWidget::invalidateFrame()
{
    frameValid = false;
    update();
}

void ScopeWidget::addValue(int channel, int value)
{
    Channel &target = channels[clampedChannel(channel)];
    target.ring[target.next] = static_cast<quint8>(std::clamp(value, 0, 100));
    target.next = (target.next + 1) % HistorySize;
    target.count = std::min(target.count + 1, HistorySize);
    invalidateFrame();
}

void ScopeWidget::setChannelVisible(int channel, bool visible)
{
    Channel &target = channels[clampedChannel(channel)];
    if (target.visible == visible)
        return;
    target.visible = visible;
    invalidateFrame();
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
    background = QImage();
    invalidateFrame();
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
    background = QImage();
    frameValid = false;
    QWidget::resizeEvent(event);
}

void ScopeWidget::rebuildBackground()
{
    for (int percent = 0; percent <= 100; ++percent)
        percentRows[percent] = rowForPercent(percent);
    baseRow = rowForPercent(base);

    const int w = width();
    const int h = height();
    background = QImage(w, h, QImage::Format_RGB32);
    background.fill(BackgroundColor);
    QPainter painter(&background);
    painter.setPen(QPen(QColor(GridColor), 0));
    for (int x = 0; x < w; x += GridSize)
        painter.drawLine(x, 0, x, h - 1);
    // Horizontal lines keep their distance from the base line, wherever it stands.
    int firstRow = baseRow % GridSize;
    if (firstRow < 0)
        firstRow += GridSize;
    for (int y = firstRow; y < h; y += GridSize)
        painter.drawLine(0, y, w - 1, y);
    painter.setPen(QPen(QColor(BaseColor), 0));
    painter.drawLine(0, baseRow, w - 1, baseRow);
}

// Qt's general line stroker costs many times a full-chart fill for three traces of a few
// hundred points. Neighbouring points are always one column apart, so a line through them is
// one vertical run per column: each joint puts the first half of its rise in the newer column
// and the rest in the older one.
void ScopeWidget::drawTrace(const Channel &channel, QRgb color)
{
    const int w = frame.width();
    const int shown = std::min(channel.count, w);
    if (shown == 0)
        return;
    // History shorter than the chart: one more column, where the trace meets the base line.
    const int columns = shown < w ? shown + 1 : shown;
    int slot = channel.next;
    int taken = 0;
    const auto nextOlderRow = [&] {
        if (taken++ == shown)
            return std::clamp(baseRow, 0, frame.height() - 1);
        slot = (slot == 0 ? HistorySize : slot) - 1;
        return percentRows[channel.ring[slot]];
    };
    QRgb *const pixels = reinterpret_cast<QRgb *>(frame.bits());
    const qsizetype stride = frame.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    int newer = nextOlderRow();
    int row = newer;
    for (int column = 0; column < columns; ++column) {
        const int older = column + 1 < columns ? nextOlderRow() : row;
        const int newerHalf = newer + (row - newer) / 2;
        const int fromNewer = newerHalf == row ? row : newerHalf + (row > newer ? 1 : -1);
        const int towardOlder = row + (older - row) / 2;
        const int top = std::min({fromNewer, row, towardOlder});
        const int bottom = std::max({fromNewer, row, towardOlder});
        QRgb *pixel = pixels + top * stride + (w - 1 - column);
        for (int count = bottom - top; count >= 0; --count, pixel += stride)
            *pixel = color;
        newer = row;
        row = older;
    }
}

void ScopeWidget::composeFrame()
{
    if (background.isNull() || background.size() != size())
        rebuildBackground();
    if (frame.size() != background.size())
        frame = QImage(background.size(), background.format());
    std::memcpy(frame.bits(), background.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
    // Channel 0, free memory, ends up on top.
    for (int index = ChannelCount - 1; index >= 0; --index) {
        if (channels[index].visible)
            drawTrace(channels[index], TraceColors[index]);
    }
    frameValid = true;
}

void ScopeWidget::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    if (!frameValid || frame.size() != size())
        composeFrame();
    QPainter painter(this);
    painter.drawImage(0, 0, frame);
}

} // namespace quellix
