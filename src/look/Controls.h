#pragma once

#include <QString>

#include <utility>

class QCheckBox;
class QEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QSlider;
class QSpinBox;
class QTableView;
class QWidget;

// The window's kinds of control, made with the look and state they have before the settings
// are applied. Every control carries its design name as objectName and is created inside
// `host`, whose widget tree owns it; the layouts of the window move it where it belongs.
namespace quellix::controls {

template<typename T, typename... Args>
T *named(QWidget *host, const char *name, Args &&...args)
{
    auto *widget = new T(std::forward<Args>(args)..., host);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *label(QWidget *host, const char *name, const QString &text, const QString &hint = {});
// A label the user opens as a link, told to a screen reader as one.
QLabel *link(QWidget *host, const char *name, const QString &text, const QString &hint);
// A meter of a figure in percent.
QProgressBar *bar(QWidget *host, const char *name, const QString &hint = {});
QSlider *trackBar(QWidget *host, const char *name, const QString &hint);
QSpinBox *spinEdit(QWidget *host, const char *name, int minimum, int maximum, int value, const QString &hint);
QCheckBox *checkBox(QWidget *host, const char *name, const QString &text, bool checked, const QString &hint = {});
QGroupBox *panel(QWidget *host, const char *name, const QString &caption);
QTableView *grid(QWidget *host, const char *name);
// Opens `menu` for the table where the user asks for it: at the pointer for a right click, at the
// current row for the Menu key or Shift+F10, with its first item chosen, as keyboard menus are.
void giveMenu(QTableView *table, QMenu *menu);

// The user has let go of a trackbar: a mouse button released over it, or a key that moves it
// (arrows, Home, End, Page Up or Down) released, not repeating. Either ends a change the user
// means to keep.
bool isTrackBarRelease(const QEvent *event);
// The user takes hold of a trackbar: a mouse button pressed on it, or a key that moves it
// pressed (repeating or not). Ends at the matching release, or when it loses the focus.
bool isTrackBarHold(const QEvent *event);

} // namespace quellix::controls
