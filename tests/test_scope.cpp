/*
 * Renders the scope chart into off-screen images and checks single pixels, which pins the base
 * line, the grid and the traces to exact places. The fixture hands a test a new widget; the test
 * feeds it percentages with addValue, renders it and compares colors at worked-out positions. A
 * value's row is the height minus its rounded share of the height, held inside the picture. The
 * newest point takes the rightmost column and older ones follow to the left, one column per point.
 * The last two tests look instead at how the widget draws into its target.
 */
#include "monitor/ScopeWidget.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using quellix::ScopeWidget;

namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb Gray = qRgb(128, 128, 128);
const QRgb White = qRgb(255, 255, 255);
const QRgb Lime = qRgb(0, 255, 0);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Yellow = qRgb(255, 255, 0);
// None of the chart colors above, so a pixel that still has it after a render was not drawn.
const QRgb Unpainted = qRgb(255, 0, 255);

QImage rendered(ScopeWidget &scope)
{
    QImage image(scope.size(), QImage::Format_RGB32);
    image.fill(Unpainted);
    scope.render(&image);
    return image;
}

int pixelsOf(const QImage &image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color ? 1 : 0;
    return count;
}

// The chart at the size of the Monitor tab; at 243 pixels 20 % lies on row 194, 40 % on
// row 146, 60 % on row 97 and the design base line (70 %) on row 73.
class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override { scope.resize(533, 243); }
    ScopeWidget scope;
};

} // namespace

TEST_F(ScopeTest, BaseLineSitsAtItsShareOfTheHeight)
{
    struct Case {
        int height;
        quint8 offset;
        int row;
    };
    // The row is the height minus the rounded share: 90 % of 250 is 225, which gives row 25. An
    // offset of 0 in 100 rows would give row 100, one past the end, and is held on row 99.
    const Case cases[] = {
        {243, 70, 73},                              // 170.1 pixels above the bottom edge
        {250, 1, 248},                              // 2.5 goes to the even 2
        {250, 3, 242},                              // 7.5 goes to the even 8
        {250, 90, 25}, {200, 5, 190}, {100, 0, 99}, // the bottom row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " px at " << int(c.offset) << " %");
        scope.resize(120, c.height);
        scope.setBaseOffset(c.offset);
        EXPECT_EQ(scope.baseOffset(), c.offset);
        const QImage image = rendered(scope);
        EXPECT_EQ(image.pixel(5, c.row), White);
        EXPECT_EQ(image.pixel(100, c.row), White);
        EXPECT_EQ(image.pixel(5, c.row - 1), Black);
        if (c.row + 1 < c.height) {
            EXPECT_EQ(image.pixel(5, c.row + 1), Black);
        }
        // No points were added, so white is the base line alone, one pixel high and 120 wide.
        EXPECT_EQ(pixelsOf(image, White), 120);
        EXPECT_EQ(pixelsOf(image, Unpainted), 0);
    }
}

TEST_F(ScopeTest, GridKeepsItsPlaceAroundTheBaseLine)
{
    const QImage image = rendered(scope);
    // Grid rows step by 12 from the base line on row 73: 73 - 12 = 61, 73 + 12 = 85, 73 - 72 = 1.
    // Column 5 has no vertical grid line.
    for (const int row : {1, 13, 61, 85, 229, 241})
        EXPECT_EQ(image.pixel(5, row), Gray) << row;
    for (const int row : {0, 60, 62, 86, 242})
        EXPECT_EQ(image.pixel(5, row), Black) << row;
    for (const int column : {0, 12, 528})
        EXPECT_EQ(image.pixel(column, 30), Gray) << column;
    for (const int column : {11, 13, 527, 532})
        EXPECT_EQ(image.pixel(column, 30), Black) << column;

    // Points on hidden channels leave the picture as it was: the grid does not scroll.
    for (int channel = 0; channel < ScopeWidget::ChannelCount; ++channel) {
        scope.setChannelVisible(channel, false);
        // Seven is no multiple of the 12-pixel grid step, so a grid that moved with the points
        // would not land on itself.
        for (int i = 0; i < 7; ++i)
            scope.addValue(channel, 15 * i);
    }
    EXPECT_EQ(rendered(scope), image);
}

TEST_F(ScopeTest, NewestPointIsAtTheRightEdgeAndTheTraceReturnsToTheBaseLine)
{
    // 40 % of 243 is 97.2, rounded to 97, and 243 - 97 is row 146. Five points fill columns 528 to
    // 532.
    for (int i = 0; i < 5; ++i)
        scope.addValue(0, 40);
    scope.addValue(1, 20);
    scope.addValue(2, 100);
    const QImage image = rendered(scope);
    for (int x = 528; x <= 532; ++x)
        EXPECT_EQ(image.pixel(x, 146), Lime) << x;
    EXPECT_EQ(image.pixel(520, 146), Black);
    EXPECT_EQ(image.pixel(527, 73), Lime); // back on the base line where the points run out
    EXPECT_EQ(image.pixel(520, 73), White);
    EXPECT_EQ(image.pixel(532, 194), Red);
    EXPECT_EQ(image.pixel(532, 0), Yellow);
}

TEST_F(ScopeTest, FreeMemoryTraceLiesOnTop)
{
    // Equal values put the traces on the same row, so hiding them from channel 0 upward uncovers
    // the one drawn beneath.
    for (int channel = 0; channel < ScopeWidget::ChannelCount; ++channel)
        for (int i = 0; i < 3; ++i)
            scope.addValue(channel, 60);
    EXPECT_EQ(rendered(scope).pixel(531, 97), Lime);
    scope.setChannelVisible(0, false);
    EXPECT_EQ(rendered(scope).pixel(531, 97), Red);
    scope.setChannelVisible(1, false);
    EXPECT_EQ(rendered(scope).pixel(531, 97), Yellow);
}

TEST_F(ScopeTest, HiddenChannelKeepsCollectingAndShowsItsHistoryAgain)
{
    scope.addValue(2, 20);
    scope.addValue(2, 20);
    scope.setChannelVisible(2, false);
    EXPECT_FALSE(scope.isChannelVisible(2));
    scope.addValue(2, 60);
    scope.addValue(2, 60);
    EXPECT_EQ(scope.pointCount(2), 4);
    EXPECT_EQ(pixelsOf(rendered(scope), Yellow), 0);

    scope.setChannelVisible(2, true);
    EXPECT_TRUE(scope.isChannelVisible(2));
    const QImage image = rendered(scope);
    // Points added while hidden keep their place in the order: the two newer 60s take columns 532
    // and 531, the two 20s columns 530 and 529.
    EXPECT_EQ(image.pixel(532, 97), Yellow);
    EXPECT_EQ(image.pixel(531, 97), Yellow);
    EXPECT_EQ(image.pixel(530, 194), Yellow);
    EXPECT_EQ(image.pixel(529, 194), Yellow);
}

TEST_F(ScopeTest, KeepsTheNewest999PointsInOrder)
{
    // One pixel per point and a height of 100 put value v on row 100 - v.
    scope.resize(1000, 100);
    // The other values stay within 10 to 70, so 95 at i = 500 is the one that would reach row 5.
    // After 1500 additions, 501 to 1499 are the 999 points kept, and 500 is the newest one
    // dropped.
    const auto value = [](int i) { return i == 500 ? 95 : 10 + (i * 37) % 61; };
    for (int i = 0; i < 1500; ++i)
        scope.addValue(0, value(i));
    EXPECT_EQ(scope.pointCount(0), ScopeWidget::HistorySize);
    EXPECT_EQ(scope.pointCount(1), 0);

    const QImage image = rendered(scope);
    for (int i = 501; i < 1500; ++i)
        ASSERT_EQ(image.pixel(i - 500, 100 - value(i)), Lime) << i;
    EXPECT_NE(image.pixel(0, 5), Lime); // the 1000th newest point is gone
    // Column 0 has no point left, so the trace is back on the base line, at 100 - 70 = row 30.
    EXPECT_EQ(image.pixel(0, 30), Lime);
}

TEST_F(ScopeTest, ChannelsAndValuesAreBroughtIntoRange)
{
    // Channel 7 counts as 2 and 150 as 100; channel -4 counts as 0 and -20 as 0. Asking for
    // channel 9 below reaches channel 2 again.
    scope.addValue(7, 150);
    scope.addValue(-4, -20);
    EXPECT_EQ(scope.pointCount(2), 1);
    EXPECT_EQ(scope.pointCount(0), 1);
    EXPECT_EQ(scope.pointCount(1), 0);
    EXPECT_EQ(scope.pointCount(9), 1);
    const QImage image = rendered(scope);
    EXPECT_EQ(image.pixel(532, 0), Yellow);
    EXPECT_EQ(image.pixel(532, 242), Lime);

    scope.setChannelVisible(9, false);
    EXPECT_FALSE(scope.isChannelVisible(2));
    EXPECT_TRUE(scope.isChannelVisible(0));

    EXPECT_FALSE(scope.isActive());
    scope.setActive(true);
    EXPECT_TRUE(scope.isActive());
}

TEST_F(ScopeTest, TinyChartsStayWithinTheirPixels)
{
    scope.setBaseOffset(200); // a base line above the top edge
    for (int i = 0; i < 5; ++i) {
        scope.addValue(0, 0);
        scope.addValue(2, 100);
    }
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(2, 40)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        scope.resize(size);
        const QImage image = rendered(scope);
        // At 1x1 the values 0 and 100 share one pixel, and lime wins because channel 0 is drawn
        // last.
        EXPECT_EQ(image.pixel(size.width() - 1, size.height() - 1), Lime);
        EXPECT_EQ(pixelsOf(image, Unpainted), 0);
    }
}

// Pixels written into the device behind the painter's back would bypass whatever the painter
// does with them; QImage counts every hand-out of its writable pixels in its cache key.
TEST_F(ScopeTest, DrawsOnlyThroughThePainter)
{
    for (int i = 0; i < 50; ++i) {
        scope.addValue(0, 20);
        scope.addValue(2, 100 - i);
    }
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(format);
        QImage image(scope.size(), format);
        image.fill(Unpainted);
        QPainter painter(&image);
        // Taken after the painter has begun, since starting to paint on an image may itself change
        // the key.
        const qint64 untouched = image.cacheKey();
        scope.render(&painter);
        EXPECT_EQ(image.cacheKey(), untouched);
        painter.end();
        EXPECT_EQ(pixelsOf(image, Unpainted), 0);
        EXPECT_EQ(image.pixel(532, 194), Lime);
    }
}

TEST_F(ScopeTest, DrawsTheSameIntoEveryKindOfImage)
{
    scope.setBaseOffset(30);
    for (int i = 0; i < 1200; ++i) {
        scope.addValue(0, (i * 37) % 101);
        scope.addValue(1, 40 + i % 9);
        if (i >= 1000)
            scope.addValue(2, (i * 13) % 101); // a short history that returns to the base line
    }
    QImage reference(scope.size(), QImage::Format_RGB888);
    scope.render(&reference);

    struct Case {
        QImage::Format format;
        QSize imageSize;
        QPoint offset;
        QRegion source;
    };
    const QRegion whole(scope.rect());
    // An offset of -250 shows the chart from column 250 on; it ends at 532, so columns 283 to 299
    // of that 300-pixel image must stay unpainted.
    const Case cases[] = {
        {QImage::Format_ARGB32_Premultiplied, scope.size(), QPoint(), whole},
        {QImage::Format_RGB32, scope.size() + QSize(20, 10), QPoint(7, 3), whole},
        {QImage::Format_ARGB32, scope.size(), QPoint(), QRegion(100, 50, 200, 100) + QRegion(400, 0, 50, 243)},
        {QImage::Format_RGB32, QSize(300, 100), QPoint(-250, -20), whole},
        {QImage::Format_RGB32, QSize(60, 40), QPoint(5, 5), QRegion(480, 60, 50, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " at " << c.offset.x() << "," << c.offset.y());
        QImage image(c.imageSize, c.format);
        image.fill(Unpainted);
        scope.render(&image, c.offset, c.source);

        // QWidget::render puts the top left corner of the source's bounding rectangle at the
        // offset. In the last case (5, 5) - (480, 60) gives (-475, -55), so chart pixel (480, 60)
        // lands on (5, 5).
        const QPoint shift = c.offset - c.source.boundingRect().topLeft();
        QImage expected(c.imageSize, QImage::Format_RGB32);
        expected.fill(Unpainted);
        QPainter painter(&expected);
        // The clip leaves the gap between two separate source rectangles in the fill color, and
        // render must do the same.
        painter.setClipRegion(c.source.translated(shift));
        painter.drawImage(shift, reference);
        painter.end();
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected);
    }
}
