/*
 * Sets the application's tooltip timing in two ways: a proxy style answers the query for the
 * wake-up delay, and an application-wide event filter shows the tooltips itself, with a fixed
 * duration.
 */
#include "look/HintSettings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace quellix {
namespace {

constexpr int wakeUpMilliseconds = 500;
constexpr int shownMilliseconds = 3500;

class HintStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(
        StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return wakeUpMilliseconds;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Qt keeps a hint up for a time that grows with its length; these stay for a fixed time.
class HintDuration final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // With no hint of its own the widget handles the event as usual, and it can travel on to
        // the parent, where this filter sees it again.
        if (widget->toolTip().isEmpty())
            return false;
        QToolTip::showText(
            static_cast<QHelpEvent *>(event)->globalPos(), widget->toolTip(), widget, {}, shownMilliseconds);
        // Stops the widget from showing the same hint again with Qt's own duration.
        return true;
    }
};

} // namespace

void applyHintSettings(QApplication &application)
{
    // The application takes ownership of the style, and the filter is its child.
    application.setStyle(new HintStyle);
    application.installEventFilter(new HintDuration(&application));
}

} // namespace quellix
