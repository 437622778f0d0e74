#include "monitor/ScopeWidget.h"

#include "monitor/DisplayUnits.h"

#include <QPaintEvent>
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

// A frame is mostly short runs of one colour. Qt fills those about four times faster in 24-bit
// pixels than in 32-bit ones, whose vectorised fill costs more to enter than a run of a few
// pixels costs to fill; converting the frame once when it is drawn costs far less than that.
constexpr QImage::Format PixelFormat = QImage::Format_RGB888;

} // namespace

ScopeWidget::ScopeWidget(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel comes from the composed frame, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScopeWidget::invalidateFrame()
{
    frameValid = false;
    update();
}

void ScopeWidget::addValue(int channel, int value)
{
    ownHistory.addValue(channel, value);
    invalidateFrame();
}

void ScopeWidget::setHistory(const UsageHistory &kept)
{
    history = &kept;
    invalidateFrame();
}

void ScopeWidget::setChannelVisible(int channel, bool visible)
{
    bool &shown = visibleChannels[clampedChannel(channel)];
    if (shown == visible)
        return;
    shown = visible;
    invalidateFrame();
}

bool ScopeWidget::isChannelVisible(int channel) const
{
    return visibleChannels[clampedChannel(channel)];
}

void ScopeWidget::setBaseOffset(quint8 percent)
{
    if (base == percent)
        return;
    base = percent;
    grid = QImage();
    invalidateFrame();
}

int ScopeWidget::pointCount(int channel) const
{
    return history->pointCount(channel);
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
    grid = QImage();
    frameValid = false;
    QWidget::resizeEvent(event);
}

void ScopeWidget::rebuildGrid()
{
    for (int percent = 0; percent <= 100; ++percent)
        percentRows[percent] = rowForPercent(percent);
    baseRow = rowForPercent(base);

    const int w = width();
    const int h = height();
    grid = QImage(w, h, PixelFormat);
    grid.fill(BackgroundColor);
    QPainter painter(&grid);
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

// Neighbouring points are always one column apart, so the line through them is one vertical
// run per column: each joint puts the first half of its rise in the newer column and the rest
// in the older one. Filling these runs costs a fraction of stroking the line as a path.
void ScopeWidget::collectRuns(int channel, std::vector<QRect> &lineRuns) const
{
    lineRuns.clear();
    const int w = width();
    const int shown = std::min(history->pointCount(channel), w);
    if (shown == 0)
        return;
    // History shorter than the chart: one more column, where the trace meets the base line.
    const int columns = shown < w ? shown + 1 : shown;
    int taken = 0;
    const auto nextOlderRow = [&] {
        if (taken == shown)
            return std::clamp(baseRow, 0, height() - 1);
        return percentRows[history->point(channel, taken++)];
    };
    int newer = nextOlderRow();
    int row = newer;
    for (int column = 0; column < columns; ++column) {
        const int older = column + 1 < columns ? nextOlderRow() : row;
        const int newerHalf = newer + (row - newer) / 2;
        const int fromNewer = newerHalf == row ? row : newerHalf + (row > newer ? 1 : -1);
        const int towardOlder = row + (older - row) / 2;
        const QRect run(QPoint(w - 1 - column, std::min({fromNewer, row, towardOlder})),
            QPoint(w - 1 - column, std::max({fromNewer, row, towardOlder})));
        // A flat stretch is one rectangle.
        if (!lineRuns.empty() && lineRuns.back().top() == run.top() && lineRuns.back().bottom() == run.bottom())
            lineRuns.back().setLeft(run.left());
        else
            lineRuns.push_back(run);
        newer = row;
        row = older;
    }
}

void ScopeWidget::composeFrame()
{
    if (grid.size() != size())
        rebuildGrid();
    if (frame.size() != size())
        frame = QImage(size(), PixelFormat);
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, grid);
    painter.setPen(Qt::NoPen);
    // Channel 0, free memory, ends up on top.
    for (int index = ChannelCount - 1; index >= 0; --index) {
        if (!visibleChannels[index])
            continue;
        collectRuns(index, runs);
        painter.setBrush(TraceColors[index]);
        painter.drawRects(runs.data(), static_cast<int>(runs.size()));
    }
    frameValid = true;
}

void ScopeWidget::paintEvent(QPaintEvent *event)
{
    if (width() <= 0 || height() <= 0)
        return;
    if (!frameValid || frame.size() != size())
        composeFrame();
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), frame, event->rect());
}

} // namespace quellix
