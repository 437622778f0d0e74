#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstddef>

class QEvent;
class QLabel;
class QProgressBar;
class QSlider;

// What a screen reader is told of the window beyond what Qt tells of each kind of control.
// Each mark is made right after the control is created, before a reader first asks for it
// (Qt keeps the first answer for a control's whole life).
namespace quellix::accessibility {

// Once, before the window is made: the window is told as a window with its active state, and a
// plain frame inside it as a panel (a reader takes a frame for a window of its own, and keeps
// quiet about a window that is never active).
void install();

// A meter: told as its caption and its percentage ("Memory now in use, 67 %"), and only when a
// reader goes to it, not each time its figure changes.
void markMeter(QProgressBar *bar);

// A trackbar that shows 0..100 as designed while its value is held within a narrower range: a
// reader is told the range the value really takes.
void holdRange(QSlider *slider, int minimum, int maximum);

// A label the user opens as a link.
void markLink(QLabel *label);

// A plain widget told with a role of its own (a chart, a notification).
void setRole(QWidget *widget, QAccessible::Role role);

// Says sentences once to a screen reader, as a notification does, without being seen: a widget
// of no size that a reader is told has just appeared, the sentences as its name. What is given
// within a moment is said together, a moment later: a reader drops what comes amid a burst of
// the window's own changes (a run holds and frees the pages), and cuts one sentence off with the
// next.
class Announcer : public QObject {
    Q_OBJECT

public:
    explicit Announcer(QWidget *window);

    // Nothing is said while the window is hidden, nor kept to be said when it is shown.
    void announce(const QString &sentence);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sayGiven();

    QWidget *const window;
    std::array<QWidget *, 2> notices{};
    std::size_t next = 0;
    QStringList given;
    QTimer moment;
};

} // namespace quellix::accessibility
