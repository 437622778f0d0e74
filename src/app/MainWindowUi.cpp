// Builds the window's controls: every control carries its design name as objectName,
// with the caption, hint, range and state it has before the settings are applied.
#include "app/MainWindow.h"

#include "log/LogTableModel.h"
#include "monitor/ScopeWidget.h"
#include "processes/ProcessTableModel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quellix {
namespace {

// Builds a T from the remaining arguments and gives it its objectName, the key that findChild and
// "#name" style sheet selectors go by. Without a parent among the arguments the widget starts
// unowned, and the caller has to put it into a layout or tab widget that takes it over.
template<typename T, typename... Args>
T *named(const char *name, Args &&...args)
{
    auto *widget = new T(std::forward<Args>(args)...);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// An empty hint leaves the label without a tool tip.
QLabel *label(const char *name, const QString &text, const QString &hint = {})
{
    auto *result = named<QLabel>(name, text);
    result->setToolTip(hint);
    return result;
}

// The range of 0 to 100 makes the value itself the percentage that "%p%" prints: the starting
// value 1 reads "1%".
QProgressBar *bar(const char *name, const QString &hint = {})
{
    auto *result = named<QProgressBar>(name);
    result->setRange(0, 100);
    result->setValue(1);
    result->setFormat(QStringLiteral("%p%"));
    result->setToolTip(hint);
    return result;
}

// Values are whole percents. A tick every 5 gives 21 marks from 0 to 100; an arrow key moves by 1
// and a page step by 2.
QSlider *trackBar(const char *name, const QString &hint)
{
    auto *result = named<QSlider>(name, Qt::Horizontal);
    result->setRange(0, 100);
    result->setTickPosition(QSlider::TicksBelow);
    result->setTickInterval(5);
    result->setSingleStep(1);
    result->setPageStep(2);
    result->setToolTip(hint);
    return result;
}

// The range has to come before the value, because setValue cuts its argument to the range in
// force. A new spin box holds 0 to 99, so a starting value of 150 set first would end up as 99.
QSpinBox *spinEdit(const char *name, int minimum, int maximum, int value, const QString &hint)
{
    auto *result = named<QSpinBox>(name);
    result->setRange(minimum, maximum);
    result->setValue(value);
    result->setToolTip(hint);
    return result;
}

// The state is set before the box is handed to the caller, when no slot can be connected to it
// yet, so the starting state sets off no handler.
QCheckBox *checkBox(const char *name, const QString &text, bool checked, const QString &hint = {})
{
    auto *result = named<QCheckBox>(name, text);
    result->setChecked(checked);
    result->setToolTip(hint);
    return result;
}

QGroupBox *panel(const char *name, const QString &caption)
{
    return named<QGroupBox>(name, caption);
}

// Makes a read-only table that selects whole rows. It has no model yet, so the caller must set one
// before anything that concerns columns.
QTableView *grid(const char *name)
{
    auto *view = named<QTableView>(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A scroll bar that is always there keeps the width left for the columns the same while rows
    // come and go.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->verticalHeader()->setVisible(false);
    // Every row is 21 pixels high: the user cannot drag the heights, and the view need not measure
    // the contents of rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(21);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // With this policy a right click makes the view emit customContextMenuRequested instead of
    // opening a menu, so a menu appears only where that signal is handled.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    return view;
}

} // namespace

// Makes the six pages first, then the tab widget's contents, the frame and the timers.
// m_processModel must exist before the call, because buildProcessTab reads its column count. The
// timers are left stopped.
void TfrmQLmain::buildWindow()
{
    setObjectName(QStringLiteral("frmQLmain"));
    setWindowTitle(QStringLiteral(" Quellix Pro 2.2"));
    // The frame adds to the 551 x 382 client area; the size rule holds the whole window.
    setMinimumSize(603, 408);
    // Together with the minimum of 408 this pins the height: the window can be made wider but not
    // taller.
    setMaximumHeight(408);
    resize(603, 408);

    pg_RAM = named<QTabWidget>("pg_RAM");
    // Each build method returns a page without a parent and fills in the member pointers of its
    // controls on the way. The addTab calls below hand the page to pg_RAM, which owns it from then
    // on.
    tab_FreeMemory = buildMemoryTab();
    tab_Monitor = buildMonitorTab();
    tab_Process = buildProcessTab();
    tab_Report = buildReportTab();
    tab_Settings = buildSettingsTab();
    tab_About = buildAboutTab();
    // The order of these calls is the order of the tabs and fixes their indexes, 0 for Memory to 5
    // for About. The first page added becomes the current one, so Memory is in front until another
    // page is selected.
    pg_RAM->addTab(tab_FreeMemory, QStringLiteral(" Memory "));
    pg_RAM->addTab(tab_Monitor, QStringLiteral(" Monitor "));
    pg_RAM->addTab(tab_Process, QStringLiteral("Processes"));
    pg_RAM->addTab(tab_Report, QStringLiteral("   Report   "));
    pg_RAM->addTab(tab_Settings, QStringLiteral("Settings"));
    pg_RAM->addTab(tab_About, QStringLiteral("   About   "));

    btn_Help = named<QToolButton>("btn_Help");
    btn_Help->setFixedSize(32, 22);
    btn_Help->setText(QStringLiteral("?"));
    btn_Help->setToolTip(QStringLiteral("Display the help manual"));
    // A corner widget is a child of the tab widget but of no page. The button therefore stays
    // usable while single pages or the tab bar are disabled, but not while pg_RAM itself is.
    pg_RAM->setCornerWidget(btn_Help, Qt::TopRightCorner);

    auto *frame = named<QFrame>("skn_Form", this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(pg_RAM);
    auto *outer = new QVBoxLayout(this);
    // No margin here, so the line of skn_Form runs along the edge of the window.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // Makes a timer that the window owns; it does not tick until start() is called on it.
    auto timer = [this](const char *name, int interval) {
        auto *result = named<QTimer>(name, this);
        // Qt's default coarse timer may be off by about 5 percent, which is 50 ms on an interval
        // of 1000; a precise one aims at the millisecond.
        result->setTimerType(Qt::PreciseTimer);
        result->setInterval(interval);
        return result;
    };
    tmrUsage = timer("tmrUsage", 1000);
    tmrCheckCPU = timer("tmrCheckCPU", 1000);
    // The 30000 ms match the 30 seconds that spn_Process starts with, as the 1000 ms of tmrUsage
    // match the 1 second of spnSec. Change such a pair together.
    tmr_Process = timer("tmr_Process", 30000);
}

// Stacks the figures (pnlTotal) above the target controls (pnlFree). The banner pnlFreeing_RAM,
// the panel pnlPass and its button btn_Abort are made here too but start hidden.
QWidget *TfrmQLmain::buildMemoryTab()
{
    auto *tab = named<QWidget>("tab_FreeMemory");
    const QString usedHint = QStringLiteral("Displays how much RAM is currently is use.");
    const QString freeHint = QStringLiteral("Displays how RAM is currently free (not used).");

    pnlTotal = panel("pnlTotal", QStringLiteral("Total RAM:"));
    lblUsedRAM = label("lblUsedRAM", QStringLiteral("0"), usedHint);
    pbrUsedRAM = bar("pbrUsedRAM", usedHint);
    lblFreeRAM = label("lblFreeRAM", QStringLiteral("0"), freeHint);
    pbrFreeRAM = bar("pbrFreeRAM", freeHint);
    lbl_Used_CPU = label("lbl_Used_CPU", QStringLiteral("0"));
    pbrCPU = bar("pbrCPU", QStringLiteral("Displays how much load your CPU(s) are taking in real time."));
    lbl_Page = label("lbl_Page", QStringLiteral("0"));
    lbl_Virtual_Memory_Total = label("lbl_Virtual_Memory_Total", QStringLiteral("0"));
    lbl_Virtual_Memory_Total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pbrVM = bar("pbrVM");
    pnlFreeing_RAM = label("pnlFreeing_RAM", QStringLiteral("Quellix is Freeing RAM"));
    // font() gives a read-only font, so a copy is changed and set back. Only size and weight are
    // set on it; the family still follows the parent.
    QFont large = pnlFreeing_RAM->font();
    large.setPointSize(14);
    large.setBold(true);
    pnlFreeing_RAM->setFont(large);
    pnlFreeing_RAM->setAlignment(Qt::AlignCenter);
    pnlFreeing_RAM->hide();

    // A layout made on pnlTotal turns each widget added to it into a child of pnlTotal, which
    // settles the ownership of the labels and bars made above without a parent.
    auto *figures = new QGridLayout(pnlTotal);
    int row = 0;
    // Fills one row with caption, value and bar, then moves on; row is captured by reference, so
    // the calls below land in rows 0 to 3 in the order they are made. The value is a plain QWidget
    // so that a box of several labels can stand there as well.
    auto addFigure = [&](const QString &caption, QWidget *value, QProgressBar *progress) {
        figures->addWidget(new QLabel(caption), row, 0);
        figures->addWidget(value, row, 1);
        figures->addWidget(progress, row, 2);
        ++row;
    };
    addFigure(QStringLiteral("Memory now in use:"), lblUsedRAM, pbrUsedRAM);
    addFigure(QStringLiteral("Memory currenty free:"), lblFreeRAM, pbrFreeRAM);
    addFigure(QStringLiteral("CPU Usage:"), lbl_Used_CPU, pbrCPU);
    auto *page = new QHBoxLayout;
    page->addWidget(lbl_Page);
    page->addWidget(lbl_Virtual_Memory_Total);
    // A figure has one cell for its value, and virtual memory shows two labels, so both go into a
    // box. They have no parent until setLayout gives them to pageBox.
    auto *pageBox = new QWidget;
    pageBox->setLayout(page);
    addFigure(QStringLiteral("Virtual Memory:"), pageBox, pbrVM);
    // After four figures row is 4, and the banner spans all three columns there. A hidden widget
    // takes no room in a layout, so showing or hiding the banner makes the rows above it move.
    figures->addWidget(pnlFreeing_RAM, row, 0, 1, 3);

    pnlFree = panel("pnlFree", QStringLiteral("Targeted RAM to free: 0%"));
    tbrTarget = trackBar("tbrTarget", QStringLiteral("Use this trackbar to set how much RAM to try and free."));
    // Takes away the tick marks that trackBar sets; the sliders on the Settings page keep them.
    tbrTarget->setTickPosition(QSlider::NoTicks);
    pbrTargetRAM = bar("pbrTargetRAM", QStringLiteral("Percentage of RAM to free."));
    btnFreeRAM = named<QPushButton>("btnFreeRAM", QStringLiteral("Free RAM"));
    btnFreeRAM->setToolTip(QStringLiteral("Click here to free up RAM."));
    auto *target = new QGridLayout(pnlFree);
    target->addWidget(tbrTarget, 0, 0);
    // The button spans both rows, beside the slider and the bar below it.
    target->addWidget(btnFreeRAM, 0, 1, 2, 1);
    target->addWidget(pbrTargetRAM, 1, 0);

    // The progress panel lies over the target area while a run works.
    pnlPass = named<QFrame>("pnlPass", pnlFree);
    // pnlPass is a child of pnlFree but in no layout, which lets it overlap the target controls;
    // its place and size have to be set by hand. It is created after those controls joined pnlFree
    // and so is stacked above them. Without a filled background they would show through.
    pnlPass->setAutoFillBackground(true);
    JvLabel9 = label("JvLabel9", QStringLiteral("Attempting to free RAM.  Please wait ..."));
    lblPass = label("lblPass", QString());
    lblWorking = label("lblWorking", QStringLiteral("100%"));
    lblWorking->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A label of fixed size changes its text without asking the layouts above it to run again,
    // which would repaint the whole window on every progress update of a run.
    lblWorking->setFixedSize(48, 18);
    // Made without bar(), because the percentage stands in lblWorking instead of on the bar. The
    // range is QProgressBar's own default, 0 to 100.
    pbrWorking = named<QProgressBar>("pbrWorking");
    pbrWorking->setTextVisible(false);
    // A new progress bar is in its reset state, with the value -1; 0 makes it an empty bar that
    // has begun.
    pbrWorking->setValue(0);
    btn_Abort = named<QPushButton>("btn_Abort", QStringLiteral("Abort"));
    btn_Abort->setToolTip(QStringLiteral("Click here to abort RAM freeing."));
    // Hidden in its own right, so showing pnlPass does not bring the button up: it needs a show()
    // of its own.
    btn_Abort->hide();
    auto *pass = new QGridLayout(pnlPass);
    pass->addWidget(JvLabel9, 0, 0, 1, 2);
    pass->addWidget(lblPass, 1, 0);
    pass->addWidget(lblWorking, 1, 1);
    pass->addWidget(pbrWorking, 2, 0, 1, 2);
    pass->addWidget(btn_Abort, 0, 2, 3, 1);
    pnlPass->hide();

    auto *layout = new QVBoxLayout(tab);
    // The stretch factors share the height 3 to 2 as far as the minimum sizes allow: of 300
    // pixels, 180 go to the figures and 120 to the target area.
    layout->addWidget(pnlTotal, 3);
    layout->addWidget(pnlFree, 2);
    return tab;
}

// Lays the graph between two rows of labels that serve as its scale: percentages at the left and
// amounts at the right, the upper end above the graph and the lower end below it.
QWidget *TfrmQLmain::buildMonitorTab()
{
    auto *tab = named<QWidget>("tab_Monitor");
    pnlMonitor = panel("pnlMonitor", QStringLiteral("RAM Usage Monitor"));
    scpGraph = named<ScopeWidget>("scpGraph");
    scpGraph->setMinimumSize(200, 100);
    lbl100_Usage = label("lbl100_Usage", QStringLiteral("100%"));
    lbl0_Usage = label("lbl0_Usage", QStringLiteral("0%"));
    lblTRAM = label("lblTRAM", QStringLiteral("0 Mb"));
    lblTRAM->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    JvLabel6 = label("JvLabel6", QStringLiteral("0 Mb"));
    JvLabel6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chbUsedRAM = checkBox("chbUsedRAM", QStringLiteral("Used RAM"), false,
                          QStringLiteral("Show / hide how much RAM is being used on the graph."));
    chbFreeRAM = checkBox("chbFreeRAM", QStringLiteral("Free RAM"), true,
                          QStringLiteral("Show / hide how much RAM is free on the graph."));
    chbCPU = checkBox("chbCPU", QStringLiteral("CPU"), true,
                      QStringLiteral("Show / hide how much CPU power is being used on the graph."));

    auto *layout = new QGridLayout(pnlMonitor);
    layout->addWidget(lbl100_Usage, 0, 0);
    layout->addWidget(lblTRAM, 0, 4);
    // The graph spans all five columns, so the check boxes and labels below it share its width.
    layout->addWidget(scpGraph, 1, 0, 1, 5);
    layout->addWidget(lbl0_Usage, 2, 0);
    layout->addWidget(chbUsedRAM, 2, 1);
    layout->addWidget(chbFreeRAM, 2, 2);
    layout->addWidget(chbCPU, 2, 3);
    layout->addWidget(JvLabel6, 2, 4);
    // Only the graph's row stretches; the label rows keep their natural height and all spare
    // height goes to the graph.
    layout->setRowStretch(1, 1);
    auto *outer = new QVBoxLayout(tab);
    outer->addWidget(pnlMonitor);
    return tab;
}

QWidget *TfrmQLmain::buildProcessTab()
{
    auto *tab = named<QWidget>("tab_Process");
    pnl_Process = panel("pnl_Process", QStringLiteral("Processes Memory Usage Log"));
    grd_Process = grid("grd_Process");
    // The view does not take ownership of the model; it stays with m_processModel.
    grd_Process->setModel(m_processModel.get());
    // This must follow setModel: before that the header has no sections, and setting a column's
    // width would have no effect.
    for (int column = 0; column < m_processModel->columnCount(); ++column)
        grd_Process->setColumnWidth(column, ProcessTableModel::initialColumnWidth(column));
    buildProcessMenu();
    (new QVBoxLayout(pnl_Process))->addWidget(grd_Process);
    (new QVBoxLayout(tab))->addWidget(pnl_Process);
    return tab;
}

// Built like the process page, with the table filling a captioned panel. The column widths are
// applied after the model is set, since without one there are no columns to size.
QWidget *TfrmQLmain::buildReportTab()
{
    auto *tab = named<QWidget>("tab_Report");
    pnl_Report = panel("pnl_Report", QStringLiteral("Memory Cleaning Log"));
    grd_Log = grid("grd_Log");
    grd_Log->setModel(m_logModel.get());
    buildLogMenu();
    applyLogColumnWidths();
    (new QVBoxLayout(pnl_Report))->addWidget(grd_Log);
    (new QVBoxLayout(tab))->addWidget(pnl_Report);
    return tab;
}

// Puts the general settings above those for automatic freeing. The values given here are starting
// values, in force until something sets others.
QWidget *TfrmQLmain::buildSettingsTab()
{
    auto *tab = named<QWidget>("tab_Settings");
    pnlGeneral = panel("pnlGeneral", QStringLiteral("General Settings"));
    chbAuto_Start = checkBox("chbAuto_Start", QStringLiteral("Start Quellix Pro when you login "), false,
                             QStringLiteral("When selected Quellix will launch at windows starts up and you login."));
    cbx_Unload_DLLs = checkBox("cbx_Unload_DLLs", QStringLiteral("Unload unused DLLs from memory (RAM)"), false,
                               QStringLiteral("When selected Windows will remove any unsed DLL's that are in memory this freeing up more RAM"));
    rb_IEC = named<QRadioButton>("rb_IEC", QStringLiteral("Memory displayed in IEC units"));
    rb_IEC->setToolTip(QStringLiteral("Displays memory units in IEC format i.e. 1024 bytes = 1 kilobyte; 1024 kilobytes = 1 megabyte"));
    rb_IEC->setChecked(true);
    // The two radio buttons need no button group: the layout below makes both children of
    // pnlGeneral, and auto-exclusive buttons with the same parent release one another.
    rb_SI = named<QRadioButton>("rb_SI", QStringLiteral("Memory displayed in SI units (NOT Recommended)"));
    rb_SI->setToolTip(QStringLiteral("Displays memory units in SI format i.e. 1000 bytes = 1 kilobyte; 1000 kilobytes = 1 megabyte. RAM is normally calculated in IEC units so this option is NOT Recommended)"));
    spnSec = spinEdit("spnSec", 1, 30, 1, QStringLiteral("Sets the interval between checking RAM & CPU statistics in seconds."));
    // Singular, to agree with the starting value 1 of spnSec. The label is kept in a member, so
    // its text can follow the number.
    lblSec = label("lblSec", QStringLiteral("second."));
    spnAtempts = spinEdit("spnAtempts", 1, 10, 3, QStringLiteral("Sets the amount of attempts Quellix can try and free target RAM."));
    lblttempts = label("lblttempts", QStringLiteral("attempts to free target RAM."));
    cbx_Process = checkBox("cbx_Process", QStringLiteral("Display memory use for processes"), true,
                           QStringLiteral("Displays memory use for listed processes when selected"));
    // The upper end of 180000 seconds is 50 hours. Turned into milliseconds for a timer it is
    // 180,000,000, which still fits a 32-bit int.
    spn_Process = spinEdit("spn_Process", 5, 180000, 30, QStringLiteral("Sets the interval for checking process statistics in seconds."));

    auto *general = new QGridLayout(pnlGeneral);
    general->addWidget(chbAuto_Start, 0, 0, 1, 4);
    general->addWidget(cbx_Unload_DLLs, 1, 0, 1, 4);
    general->addWidget(rb_IEC, 2, 0, 1, 4);
    general->addWidget(rb_SI, 3, 0, 1, 4);
    // Sets a number into a sentence: the words before it in column 0, the spin box in column 1 and
    // the words after it in column 2.
    auto addRow = [general](int row, const QString &before, QSpinBox *spin, QLabel *after) {
        general->addWidget(new QLabel(before), row, 0);
        general->addWidget(spin, row, 1);
        general->addWidget(after, row, 2);
    };
    addRow(4, QStringLiteral("Update RAM statistics every "), spnSec, lblSec);
    addRow(5, QStringLiteral("Make"), spnAtempts, lblttempts);
    general->addWidget(cbx_Process, 6, 0, 1, 4);
    // This label has no name and no member because its text can stay as it is: spn_Process starts
    // at 5, so the plural always fits.
    addRow(7, QStringLiteral("Update Process statistics every "), spn_Process, new QLabel(QStringLiteral("seconds.")));
    // Column 3 is empty in the rows with numbers and takes the spare width, which keeps each spin
    // box close to the words around it. The check boxes and radio buttons span all four columns.
    general->setColumnStretch(3, 1);

    pnlAutomatic = panel("pnlAutomatic", QStringLiteral("Automatic RAM Freeing"));
    chbAuto_Free = checkBox("chbAuto_Free", QStringLiteral(" Enable automatic RAM freeing"), false,
                            QStringLiteral("When checked Quellix will free RAM automatically as set by the levels below."));
    chbAuto_Free_Silent = checkBox("chbAuto_Free_Silent", QStringLiteral("When auto-freeing RAM do so silently"), true,
                                   QStringLiteral("When checked Quellix frees RAM without showing the screen when performing an auto RAM freeing task."));
    btnTest_Auto_Free = named<QPushButton>("btnTest_Auto_Free", QStringLiteral("Test Auto Free"));
    btnTest_Auto_Free->setToolTip(QStringLiteral("Click here to test automatic RAM freeing."));
    // Hidden from the start; its cell in the grid takes up no room until the button is shown.
    btnTest_Auto_Free->hide();
    tbrAuto_Level = trackBar("tbrAuto_Level", QStringLiteral("This sets the amount of RAM to free when automatic memory freeing is enabled."));
    lblAuto_Level = label("lblAuto_Level", QString());
    lblAutoRAMtoFree = label("lblAutoRAMtoFree", QStringLiteral("0 Mb"));
    tbrAuto_Trigger_Level = trackBar("tbrAuto_Trigger_Level", QStringLiteral("Auto-freeing of RAM shall not take place unless the free RAM is less than the value set here."));
    lblAuto_Level_Trigger = label("lblAuto_Level_Trigger", QString());
    lblRAMTrigger = label("lblRAMTrigger", QStringLiteral("0 Mb"));
    tbrCPU_Threshold = trackBar("tbrCPU_Threshold", QStringLiteral("Auto-freeing of RAM shall not take place unless the CPU usage of the machine is less than the value set here over a period of one minute."));
    lblCPU_Threshold = label("lblCPU_Threshold", QString());

    auto *automatic = new QGridLayout(pnlAutomatic);
    automatic->addWidget(chbAuto_Free, 0, 0, 1, 2);
    automatic->addWidget(chbAuto_Free_Silent, 0, 2, 1, 2);
    automatic->addWidget(btnTest_Auto_Free, 0, 4);
    // One row per level: caption, slider over two columns, percentage, and the amount of memory
    // where there is one.
    auto addTrack = [automatic](int row, const QString &caption, QSlider *track, QLabel *percent, QLabel *amount) {
        automatic->addWidget(new QLabel(caption), row, 0);
        automatic->addWidget(track, row, 1, 1, 2);
        automatic->addWidget(percent, row, 3);
        // The CPU threshold is a share of processor load with no amount in memory, so its row
        // passes nullptr, which must not reach addWidget.
        if (amount)
            automatic->addWidget(amount, row, 4);
    };
    addTrack(1, QStringLiteral("Auto RAM to Free:"), tbrAuto_Level, lblAuto_Level, lblAutoRAMtoFree);
    addTrack(2, QStringLiteral("RAM Trigger Level:"), tbrAuto_Trigger_Level, lblAuto_Level_Trigger, lblRAMTrigger);
    addTrack(3, QStringLiteral("CPU Threshold:"), tbrCPU_Threshold, lblCPU_Threshold, nullptr);

    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(pnlGeneral);
    layout->addWidget(pnlAutomatic);
    return tab;
}

// Stacks the picture label, the text and a row with the two links, one at each side.
QWidget *TfrmQLmain::buildAboutTab()
{
    auto *tab = named<QWidget>("tab_About");
    pnlAbout = panel("pnlAbout", QString());
    memAbout = label("memAbout",
                     QStringLiteral("Quellix Pro is free to use and to pass on unchanged. "
                                    "Visit Corvalen's web sites for updates and news of the program."));
    // Without wrapping the label would ask for the width of the whole text on one line.
    memAbout->setWordWrap(true);
    suiImagePanel1 = label("suiImagePanel1", QStringLiteral("Quellix Pro"));
    suiImagePanel1->setFixedSize(241, 73);
    suiImagePanel1->setAlignment(Qt::AlignCenter);
    suiImagePanel1->setCursor(Qt::PointingHandCursor);
    // The links open their sites once the shell commands exist; until then they only show.
    const QString linkStyle = QStringLiteral("font-family: 'Times New Roman'; font-size: 19px;"
                                             " text-decoration: underline; color: #C0C0C0;");
    lblWebSite = label("lblWebSite", QStringLiteral("Corvalen's Website"),
                       QStringLiteral("Open a web browser showing Corvalen's website."));
    VrHyperLink2 = label("VrHyperLink2", QStringLiteral("Quellix Pro Website"),
                         QStringLiteral("Open a web browser showing the Quellix Lite website."));
    for (QLabel *link : {lblWebSite, VrHyperLink2}) {
        // A style sheet set on the widget itself wins over one inherited from a parent, so the
        // links keep this look whatever is set on the window.
        link->setStyleSheet(linkStyle);
        link->setCursor(Qt::PointingHandCursor);
    }
    auto *layout = new QGridLayout(pnlAbout);
    layout->addWidget(suiImagePanel1, 0, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(memAbout, 1, 0, 1, 2);
    layout->addWidget(lblWebSite, 2, 0, Qt::AlignLeft);
    layout->addWidget(VrHyperLink2, 2, 1, Qt::AlignRight);
    // The text row takes all spare height, which holds the links at the bottom of the panel.
    layout->setRowStretch(1, 1);
    (new QVBoxLayout(tab))->addWidget(pnlAbout);
    return tab;
}

} // namespace quellix
