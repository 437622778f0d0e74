/*
 * Keeps a mouse-transparent child widget laid around whichever control of the window has the
 * keyboard focus. The application's focusChanged signal picks the target, event filters on the
 * window and on the target report movement, and these routes lead to place(), which sets the
 * rectangle that paintEvent outlines.
 */
#include "look/FocusMark.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTabBar>

namespace quellix {

FocusMark::FocusMark(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The window's layouts move the controls when it is resized, after its own events.
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusMark::follow(QWidget *focused)
{
    if (target == focused)
        return;
    if (target)
        target->removeEventFilter(this);
    // Without this, each return of the focus to the tabs would add another connection to place().
    if (auto *tabs = qobject_cast<QTabBar *>(target.data()))
        disconnect(tabs, nullptr, this, nullptr);
    // Focus on nothing, in another window or on the window itself leaves no target, and the mark
    // is hidden.
    target = focused && parentWidget()->isAncestorOf(focused) ? focused : nullptr;
    if (!target) {
        hide();
        return;
    }
    target->installEventFilter(this);
    if (auto *tabs = qobject_cast<QTabBar *>(target.data()))
        connect(tabs, &QTabBar::currentChanged, this, &FocusMark::place);
    place();
}

void FocusMark::place()
{
    // A queued call may arrive after the target was destroyed; the QPointer is then null.
    if (!target || !target->isVisible()) {
        hide();
        return;
    }
    QRect around = target->rect();
    // The tab's rectangle loses 2 pixels a side and regains 1 below, so the mark lies just inside
    // the tab. Other controls only gain 1: one of 100 by 20 gets a mark of 102 by 22.
    if (auto *tabs = qobject_cast<QTabBar *>(target.data()); tabs && tabs->currentIndex() >= 0)
        around = tabs->tabRect(tabs->currentIndex()).adjusted(2, 2, -2, -2);
    // Just outside the control, in the room the layouts leave between controls.
    around = around.adjusted(-1, -1, 1, 1).translated(target->mapTo(parentWidget(), QPoint(0, 0)));
    setGeometry(around);
    raise();
    show();
    update();
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    // A filter runs before the watched object handles the event, so placing at once would use the
    // controls' old positions.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, &FocusMark::place, Qt::QueuedConnection);
    if (watched == target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen dots(QColor(0xFF, 0xFF, 0xFF));
    dots.setStyle(Qt::DotLine);
    dots.setWidth(1);
    painter.setPen(dots);
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle; unshrunk, the
    // right and bottom edges would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quellix
