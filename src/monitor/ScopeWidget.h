#pragma once

#include "monitor/UsageHistory.h"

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
    static constexpr int ChannelCount = UsageHistory::ChannelCount;
    static constexpr int HistorySize = UsageHistory::HistorySize;
    static constexpr int GridSize = 12;

    explicit ScopeWidget(QWidget *parent = nullptr);

    // A point of the widget's own history, drawn unless setHistory names another. The channel
    // is brought into 0..2 and the value into 0..100; the oldest point of a full channel is dropped.
    void addValue(int channel, int value);
    // Draws a history kept elsewhere (which outlives the widget) instead of its own.
    void setHistory(const UsageHistory &kept);
    // The history drawn gained points.
    void historyChanged() { invalidateFrame(); }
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
    static int clampedChannel(int channel) { return UsageHistory::clampedChannel(channel); }
    // Row of a percentage for the current height; 0 % lies on the bottom row.
    int rowForPercent(int percent) const;
    void rebuildGrid();
    // The one-pixel-wide vertical runs that make up the channel's line.
    void collectRuns(int channel, std::vector<QRect> &lineRuns) const;
    void composeFrame();
    void invalidateFrame();

    UsageHistory ownHistory;
    const UsageHistory *history = &ownHistory;
    std::array<bool, ChannelCount> visibleChannels{true, true, true};
    quint8 base = 70;
    bool activeFlag = false;
    // Black background, grid and base line; dropped after a resize or a base change.
    QImage grid;
    std::array<int, 101> percentRows{};
    int baseRow = 0;
    // The grid with the traces over it, composed at most once per change however often Qt paints.
    QImage frame;
    bool frameValid = false;
    std::vector<QRect> runs; // kept to spare an allocation per trace
};

} // namespace quellix
