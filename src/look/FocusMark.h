#pragma once

#include <QPointer>
#include <QWidget>

namespace quellix {

// The keyboard's place in a window, in the designed look: a dotted rectangle around the control
// that has the focus (around the current tab when the tabs have it). One mark for every kind of
// control, drawn over the window's widgets, whatever style draws them.
class FocusMark : public QWidget {
    Q_OBJECT

public:
    explicit FocusMark(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focused);
    void place();

    QPointer<QWidget> target;
};

} // namespace quellix
