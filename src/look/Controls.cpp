/*
 * Creates the window's controls with their ranges, steps and hints, connects tables to their
 * context menus, and sorts the events by which a trackbar is held or let go. Links and meters get
 * their accessibility mark before their text or value is set. For menus, the table's Shift+F10
 * shortcut sends the table a keyboard context-menu request, and the filter installed by giveMenu
 * catches it just as it does the requests of the mouse and the Menu key.
 */
#include "look/Controls.h"

#include "look/Accessibility.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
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

QLabel *link(QWidget *host, const char *name, const QString &text, const QString &hint)
{
    auto *result = named<QLabel>(host, name);
    // Marked before it has a text, whose setting is the first a reader hears of it.
    accessibility::markLink(result);
    result->setText(text);
    result->setToolTip(hint);
    return result;
}

QProgressBar *bar(QWidget *host, const char *name, const QString &hint)
{
    auto *result = named<QProgressBar>(host, name);
    accessibility::markMeter(result);
    result->setRange(0, 100);
    result->setValue(1);
    // Qt replaces %p with the percentage and the last sign stays as it is: the starting value 1 of
    // 0..100 reads 1%.
    result->setFormat(QStringLiteral("%p%"));
    result->setToolTip(hint);
    return result;
}

QSlider *trackBar(QWidget *host, const char *name, const QString &hint)
{
    auto *result = named<QSlider>(host, name, Qt::Horizontal);
    result->setRange(0, 100);
    result->setTickPosition(QSlider::TicksBelow);
    // Over 0..100 this draws 21 ticks. An arrow key moves by 1 and a page key by 2, so neither
    // jumps from tick to tick.
    result->setTickInterval(5);
    result->setSingleStep(1);
    result->setPageStep(2);
    result->setToolTip(hint);
    return result;
}

QSpinBox *spinEdit(QWidget *host, const char *name, int minimum, int maximum, int value, const QString &hint)
{
    auto *result = named<QSpinBox>(host, name);
    // The range goes first because setValue clamps to the range in force: under the default 0..99
    // a value of 150 would end as 99.
    result->setRange(minimum, maximum);
    result->setValue(value);
    result->setToolTip(hint);
    return result;
}

QCheckBox *checkBox(QWidget *host, const char *name, const QString &text, bool checked, const QString &hint)
{
    auto *result = named<QCheckBox>(host, name, text);
    // Set before the caller has the box, so a handler it connects does not run for the starting
    // state.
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
    // Tab leaves the table as it leaves every other control; the arrows move within it.
    view->setTabKeyNavigation(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->verticalHeader()->setVisible(false);
    // Rows keep one height, neither measured by their contents nor dragged by the user; columns
    // can be dragged.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(21);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Shift+F10 opens the table's menu as the Menu key does, at the current row: many keyboards
    // have no Menu key.
    auto *menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), view, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(menuKey, &QShortcut::activated, view, [view] {
        // The rectangle is in viewport coordinates, hence the viewport's mapping below. With no
        // current row it is invalid, and the menu opens at the top left corner of the cells.
        const QRect current = view->visualRect(view->currentIndex());
        const QPoint at = current.isValid() ? current.center() : QPoint(0, 0);
        // The keyboard reason is what makes TableMenu choose the first item. sendEvent delivers at
        // once, so the event can live on the stack.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view, &request);
    });
    return view;
}

namespace {

// The table's requests for its menu: those of the mouse reach the viewport, those of the keyboard
// the table.
class TableMenu : public QObject {
public:
    // Being a child of the table, the filter goes when the table does. It does not own the menu,
    // which must exist for as long as requests can come.
    TableMenu(QTableView *table, QMenu *tableMenu)
        : QObject(table)
        , menu(tableMenu)
    {
        table->installEventFilter(this);
        table->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return QObject::eventFilter(watched, event);
        const auto *request = static_cast<QContextMenuEvent *>(event);
        // popup returns while the menu is open, which lets the key below reach it; exec would
        // return only after it had closed.
        menu->popup(request->globalPos());
        // The first item is chosen as a Down chooses it: set directly, the menu left the keyboard
        // nowhere when Escape closed it.
        if (request->reason() == QContextMenuEvent::Keyboard) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &down);
        }
        // The request ends here, so the table does not handle it a second time.
        return true;
    }

private:
    QMenu *menu;
};

} // namespace

void giveMenu(QTableView *table, QMenu *menu)
{
    // No pointer is kept, as the table owns the filter. Qt runs the filter installed last first,
    // so after a second call for the same table the newer menu opens.
    new TableMenu(table, menu);
}

namespace {

// The keys by which a slider moves. Others, such as Tab, must count neither as holding nor as
// releasing it.
bool movesTrackBar(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

// A key held down can send releases marked as auto-repeat between its presses. Those are passed
// over, so holding Right counts as one release, when the key really comes up.
bool isTrackBarRelease(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        return true;
    if (event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return !key->isAutoRepeat() && movesTrackBar(key);
}

// Qt delivers the second press of a quick double click as a double click instead of a press, so
// without that case the second hold would be missed. Repeated key presses count as holding too.
bool isTrackBarHold(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
        return movesTrackBar(static_cast<const QKeyEvent *>(event));
    default:
        return false;
    }
}

} // namespace quellix::controls
