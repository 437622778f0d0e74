#include "monitor/ScopeWidget.h"

#include "monitor/DisplayUnits.h"

#include <QPaintEngine>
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

// The image behind the painter and where the widget's top left pixel lies in it, when
// writing opaque pixels there gives what the painter would draw: the raster engine on
// 32-bit pixels, moved by whole pixels only, with no clip, opacity or blending of its own.
QImage *directTarget(const QPainter &painter, QPoint &origin)
{
    QPaintEngine *const engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping()
        || painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    QPaintDevice *const device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *const image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
         && format != QImage::Format_ARGB32_Premultiplied)
        || image->devicePixelRatio() != 1.0)
        return nullptr;
    const QTransform transform = painter.deviceTransform();
    origin = QPoint(qRound(transform.dx()), qRound(transform.dy()));
    if (transform.type() > QTransform::TxTranslate
        || QPointF(origin) != QPointF(transform.dx(), transform.dy()))
        return nullptr;
    return image;
}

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
    painter.end();

    backgroundSourceRows.resize(static_cast<std::size_t>(h));
    std::vector<int> distinctRows;
    const auto rowBytes = static_cast<std::size_t>(background.bytesPerLine());
    for (int y = 0; y < h; ++y) {
        const auto alike = std::find_if(distinctRows.cbegin(), distinctRows.cend(), [&](int row) {
            return std::memcmp(background.constScanLine(row), background.constScanLine(y), rowBytes) == 0;
        });
        const int source = alike == distinctRows.cend() ? y : *alike;
        if (source == y)
            distinctRows.push_back(y);
        backgroundSourceRows[static_cast<std::size_t>(y)] = source;
    }
}

// Qt's general line stroker costs many times a full-chart fill for three traces of a few
// hundred points. Neighbouring points are always one column apart, so a line through them is
// one vertical run per column: each joint puts the first half of its rise in the newer column
// and the rest in the older one.
void ScopeWidget::drawTrace(const Channel &channel, QRgb color, QImage &target, QPoint origin,
                            const QRect &clip) const
{
    const int w = width();
    const int shown = std::min(channel.count, w);
    if (shown == 0)
        return;
    // History shorter than the chart: one more column, where the trace meets the base line.
    const int columns = shown < w ? shown + 1 : shown;
    int slot = channel.next;
    int taken = 0;
    const auto nextOlderRow = [&] {
        if (taken++ == shown)
            return std::clamp(baseRow, 0, height() - 1);
        slot = (slot == 0 ? HistorySize : slot) - 1;
        return percentRows[channel.ring[slot]];
    };
    uchar *const bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    int newer = nextOlderRow();
    int row = newer;
    for (int column = 0; column < columns; ++column) {
        const int x = w - 1 - column;
        if (x < clip.left())
            break;
        const int older = column + 1 < columns ? nextOlderRow() : row;
        const int newerHalf = newer + (row - newer) / 2;
        const int fromNewer = newerHalf == row ? row : newerHalf + (row > newer ? 1 : -1);
        const int towardOlder = row + (older - row) / 2;
        const int top = std::max(std::min({fromNewer, row, towardOlder}), clip.top());
        const int bottom = std::min(std::max({fromNewer, row, towardOlder}), clip.bottom());
        if (x <= clip.right() && top <= bottom) {
            uchar *line = bits + (top + origin.y()) * bytesPerLine;
            for (int y = top; y <= bottom; ++y, line += bytesPerLine)
                reinterpret_cast<QRgb *>(line)[x + origin.x()] = color;
        }
        newer = row;
        row = older;
    }
}

void ScopeWidget::compose(QImage &target, QPoint origin, const QRect &clip) const
{
    if (clip.isEmpty())
        return;
    uchar *const bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    const uchar *const source = background.constBits();
    const qsizetype sourceBytesPerLine = background.bytesPerLine();
    const qsizetype pixelBytes = sizeof(QRgb);
    const qsizetype targetLeft = (clip.left() + origin.x()) * pixelBytes;
    const qsizetype sourceLeft = clip.left() * pixelBytes;
    const auto rowBytes = static_cast<std::size_t>(clip.width() * pixelBytes);
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const int sourceRow = backgroundSourceRows[static_cast<std::size_t>(y)];
        std::memcpy(bits + (y + origin.y()) * bytesPerLine + targetLeft,
                    source + sourceRow * sourceBytesPerLine + sourceLeft, rowBytes);
    }
    // Channel 0, free memory, ends up on top.
    for (int index = ChannelCount - 1; index >= 0; --index) {
        if (channels[index].visible)
            drawTrace(channels[index], TraceColors[index], target, origin, clip);
    }
}

void ScopeWidget::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    if (background.isNull() || background.size() != size())
        rebuildBackground();
    QPainter painter(this);
    // Composing a frame of our own and letting the painter copy it costs a whole extra pass
    // over the chart, so where the painter only copies pixels the chart goes straight into
    // the image behind it, within the region Qt asked for.
    QPoint origin;
    if (QImage *target = directTarget(painter, origin)) {
        const QRegion region = painter.paintEngine()->systemClip();
        if (!region.isEmpty()) {
            for (const QRect &rect : region)
                compose(*target, origin, (rect & target->rect()).translated(-origin) & this->rect());
            return;
        }
    }
    if (!frameValid || frame.size() != size()) {
        if (frame.size() != size())
            frame = QImage(size(), background.format());
        compose(frame, QPoint(), rect());
        frameValid = true;
    }
    painter.drawImage(0, 0, frame);
}

} // namespace quellix
