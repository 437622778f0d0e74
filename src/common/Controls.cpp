/*
 * Makes the standard controls with the settings they have in common, so that callers give only
 * what differs. Each function gets its widget from named, passing on the host and the object name,
 * then sets ranges, behaviour and tooltip before returning it. Nothing is kept here: connecting
 * signals and placing the widget are left to the caller.
 */
#include "common/Controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>

namespace quellix::controls {

QLabel *label(QWidget *host, const char *name, const QString &text, const QString &hint)
{
    auto *result = named<QLabel>(host, name, text);
    result->setToolTip(hint);
    return result;
}

QProgressBar *bar(QWidget *host, const char *name, const QString &hint)
{
    auto *result = named<QProgressBar>(host, name);
    result->setRange(0, 100);
    result->setValue(1);
    result->setFormat(QStringLiteral("%p%"));
    result->setToolTip(hint);
    return result;
}

// A slider from 0 to 100 with a tick at every fifth value, 21 in all; an arrow key moves it by 1
// and a page step by 2.
QSlider *trackBar(QWidget *host, const char *name, const QString &hint)
{
    auto *result = named<QSlider>(host, name, Qt::Horizontal);
    result->setRange(0, 100);
    result->setTickPosition(QSlider::TicksBelow);
    result->setTickInterval(5);
    result->setSingleStep(1);
    result->setPageStep(2);
    result->setToolTip(hint);
    return result;
}

QSpinBox *spinEdit(QWidget *host, const char *name, int minimum, int maximum, int value, const QString &hint)
{
    auto *result = named<QSpinBox>(host, name);
    // The range must come before the value: a new spin box ends at 99, so a value of 300 set first
    // would be cut to 99.
    result->setRange(minimum, maximum);
    result->setValue(value);
    result->setToolTip(hint);
    return result;
}

QCheckBox *checkBox(QWidget *host, const char *name, const QString &text, bool checked, const QString &hint)
{
    auto *result = named<QCheckBox>(host, name, text);
    result->setChecked(checked);
    result->setToolTip(hint);
    return result;
}

QGroupBox *panel(QWidget *host, const char *name, const QString &caption)
{
    return named<QGroupBox>(host, name, caption);
}

QTableView *grid(QWidget *host, const char *name)
{
    auto *view = named<QTableView>(host, name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Always shown, so the width left for the columns does not jump as rows come and go.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(21);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // With this policy the view shows no menu itself; it emits customContextMenuRequested, which
    // the caller has to handle.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    return view;
}

} // namespace quellix::controls
