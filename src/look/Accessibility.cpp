/*
 * Gives screen readers their own answers for controls that Qt would describe poorly, and speaks
 * short sentences to them. The mark functions leave properties on the widgets; the factory given
 * to Qt picks an interface by class name and mark, and that interface reads the widget's current
 * state at each query. Announcer works apart from this, save that its notices get their role
 * through the same marks: it gathers sentences while a timer runs, then shows an invisible child
 * widget that bears them as its name.
 */
#include "look/Accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>

#include <algorithm>
#include <utility>

namespace quellix::accessibility {
namespace {

// Marks on the controls, read by the factory when a reader first asks for a control.
constexpr const char *roleMark = "quellixAccessibleRole";
constexpr const char *meterMark = "quellixMeter";
constexpr const char *linkMark = "quellixLink";
constexpr const char *heldMinimumMark = "quellixHeldMinimum";
constexpr const char *heldMaximumMark = "quellixHeldMaximum";

// Whole percent of the bar's own range, fractions dropped: 100 in a range of 50..250 gives 50 *
// 100 / 200 = 25. The sums are 64-bit because the span of two ints, and the product with 100, can
// overflow an int. An empty range gives 0 instead of a division by zero.
int percentOf(const QProgressBar *bar)
{
    const qint64 span = qint64(bar->maximum()) - bar->minimum();
    if (span <= 0)
        return 0;
    return static_cast<int>((qint64(bar->value()) - bar->minimum()) * 100 / span);
}

// No value of its own: a reader that is told of no value hears no change of it.
class MeterInterface : public QAccessibleWidget {
public:
    explicit MeterInterface(QWidget *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
    {
    }

    QString text(QAccessible::Text which) const override
    {
        QString told = QAccessibleWidget::text(which);
        if (which != QAccessible::Name)
            return told;
        // Both texts go in with one arg call, so a caption that itself contains %1 is not taken
        // for a place to fill.
        return QStringLiteral("%1, %2 %").arg(told, QString::number(percentOf(static_cast<QProgressBar *>(widget()))));
    }
};

// Tells a slider's value within its held limits, or within its own range where none were set.
// Value and limits are read from the slider at each query, so nothing here needs refreshing.
class HeldSliderInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit HeldSliderInterface(QWidget *slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is the second base and lies at another address than the object
        // itself, so the cast has to come before the pointer turns into void.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Value)
            return QString::number(slider()->value());
        return QAccessibleWidget::text(which);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant &value) override
    {
        // A reader cannot push the value past the held limits: with 10..90 held, a request for 95
        // sets 90. The clamp needs the lower limit not to exceed the upper.
        slider()->setValue(std::clamp(value.toInt(), lowest(), highest()));
    }
    QVariant minimumValue() const override { return lowest(); }
    QVariant maximumValue() const override { return highest(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider *slider() const { return static_cast<QSlider *>(widget()); }
    int lowest() const
    {
        const QVariant held = slider()->property(heldMinimumMark);
        // Validity tells a limit that was never set from one set to 0.
        return held.isValid() ? held.toInt() : slider()->minimum();
    }
    int highest() const
    {
        const QVariant held = slider()->property(heldMaximumMark);
        return held.isValid() ? held.toInt() : slider()->maximum();
    }
};

// Named by the text it shows, as a link is.
class LinkInterface : public QAccessibleWidget {
public:
    explicit LinkInterface(QWidget *label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    // Its own text, not the caption of the panel it lies in.
    QString text(QAccessible::Text which) const override
    {
        // An accessible name given to the label explicitly still goes first.
        if (which == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(which);
    }
};

// Qt asks with the name of the object's class, then of each base class in turn, until it gets an
// interface. A class derived from QSlider is therefore matched as a slider, and a null answer lets
// Qt go on with its own.
QAccessibleInterface *windowParts(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("QProgressBar") && widget->property(meterMark).toBool())
        return new MeterInterface(widget);
    if (className == QLatin1String("QSlider"))
        return new HeldSliderInterface(widget);
    if (className == QLatin1String("QLabel") && widget->property(linkMark).toBool())
        return new LinkInterface(widget);
    if (className == QLatin1String("QFrame") && !widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Pane);
    if (className == QLatin1String("QWidget")) {
        // The role mark is looked at under this name alone, so it has no effect on a widget that
        // was answered for under a more derived class. It goes before the window test, so a marked
        // window takes the marked role.
        const QVariant role = widget->property(roleMark);
        if (role.isValid())
            return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
        if (widget->isWindow())
            return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void install()
{
    // Qt adds a factory once however often it is asked.
    QAccessible::installFactory(windowParts);
}

void markMeter(QProgressBar *bar)
{
    bar->setProperty(meterMark, true);
    // Its name carries its figure: a reader that keeps names is told the new one.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar] {
        // No event is sent for a bar out of sight or while no reader is active.
        if (!bar->isVisible() || !QAccessible::isActive())
            return;
        QAccessibleEvent renamed(bar, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    });
}

void holdRange(QSlider *slider, int minimum, int maximum)
{
    // Affects what is told and what a reader may set; the slider's own range and value stay as
    // they are.
    slider->setProperty(heldMinimumMark, minimum);
    slider->setProperty(heldMaximumMark, maximum);
}

void markLink(QLabel *label)
{
    label->setProperty(linkMark, true);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(roleMark, static_cast<int>(role));
}

Announcer::Announcer(QWidget *shown)
    : QObject(shown)
    , window(shown)
{
    // The notices belong to the window and are freed with it. They take neither clicks nor focus,
    // and start hidden because it is their appearing that speaks.
    for (QWidget *&notice : notices) {
        notice = new QWidget(window);
        notice->setObjectName(QStringLiteral("announcement"));
        setRole(notice, QAccessible::Notification);
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice->setAttribute(Qt::WA_NoSystemBackground);
        notice->setFocusPolicy(Qt::NoFocus);
        notice->setGeometry(0, 0, 0, 0);
        notice->hide();
    }
    moment.setSingleShot(true);
    moment.setInterval(2000);
    connect(&moment, &QTimer::timeout, this, &Announcer::sayGiven);
    window->installEventFilter(this);
}

void Announcer::announce(const QString &sentence)
{
    if (sentence.isEmpty() || !window->isVisible())
        return;
    given << sentence;
    // A running timer is not started again, so the wait counts from the first sentence: those
    // given at 0 and 1500 ms are both said at 2000 ms, and a steady flow cannot put them off.
    if (!moment.isActive())
        moment.start();
}

void Announcer::sayGiven()
{
    QStringList sentences;
    for (QString sentence : std::exchange(given, {})) {
        // Closes each sentence so that the joined ones are read apart: "Done" becomes "Done.",
        // while "Ready?" stays. back() needs a character, which announce ensures by refusing empty
        // sentences.
        if (!sentence.back().isPunct())
            sentence += '.';
        sentences << sentence;
    }
    if (sentences.isEmpty() || !window->isVisible())
        return;
    // The two notices take turns, 0, 1, 0 and so on, so the previous one keeps its text while the
    // next appears. Hiding comes before the new name because a notice still shown from its last
    // turn would not appear anew.
    QWidget *notice = notices[next];
    next = (next + 1) % notices.size();
    notice->hide();
    notice->setAccessibleName(sentences.join(' '));
    notice->show();
}

bool Announcer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window && event->type() == QEvent::Hide) {
        moment.stop();
        given.clear();
        // Hidden one by one, or Qt would show them again along with the window and old sentences
        // would be repeated.
        for (QWidget *notice : notices)
            notice->hide();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quellix::accessibility
