#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <vector>

namespace quellix {

// Strip chart of three percentage traces over a fixed grid and a base line. It moves only
// when a point is added; the newest point sits at the right edge, one pixel per point.
class ScopeWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int ChannelCount = 3;
    static constexpr int HistorySize = 999;
    static constexpr int GridSize = 12;

    explicit ScopeWidget(QWidget *parent = nullptr);

    // The channel is brought into 0..2 and the value into 0..100; the oldest point of a
    // full channel is dropped.
    void addValue(int channel, int value);
    // A hidden channel keeps collecting points and shows its whole history when shown again.
    void setChannelVisible(int channel, bool visible);
    bool isChannelVisible(int channel) const;
    // Height of the base line in percent of the chart's height.
    void setBaseOffset(quint8 percent);
    quint8 baseOffset() const { return base; }
    // There is no timer to start: the chart advances only by addValue.
    void setActive(bool active) { activeFlag = active; }
    bool isActive() const { return activeFlag; }
    int pointCount(int channel) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Channel {
        std::array<quint8, HistorySize> ring{};
        int next = 0;    // slot the next point goes into
        int count = 0;
        bool visible = true;
    };

    static int clampedChannel(int channel);
    // Row of a percentage for the current height; 0 % lies on the bottom row.
    int rowForPercent(int percent) const;
    void rebuildGrid();
    // The one-pixel-wide vertical runs that make up the channel's line.
    void collectRuns(const Channel &channel, std::vector<QRect> &runs) const;
    void composeFrame();
    void invalidateFrame();

    std::array<Channel, ChannelCount> channels;
    quint8 base = 70;
    bool activeFlag = false;
    // Black background, grid and base line; dropped after a resize or a base change.
    QImage grid;
    std::array<int, 101> percentRows{};
    int baseRow = 0;
    // The grid with the traces over it, composed at most once per change however often Qt paints.
    QImage frame;
    bool frameValid = false;
    std::vector<QRect> runs;   // kept to spare an allocation per trace
};

} // namespace quellix
