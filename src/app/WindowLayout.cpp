// The window's frame and the arrangement of the parts' controls on its tabs.
#include "app/MainWindow.h"

#include "app/AboutPage.h"
#include "app/SystemEntries.h"
#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRamControls.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "processes/ProcessTable.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quellix {
namespace {

// Builds one tab: the panels are stacked from top to bottom in the order of the list, and the
// layout makes each a child of the tab. The tab itself comes back without a parent, and belongs to
// the tab widget once addTab takes it.
QWidget *page(const char *name, std::initializer_list<QWidget *> panels)
{
    auto *tab = new QWidget;
    tab->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(tab);
    // Tight margins: the designed window is 408 pixels high, tabs and frame included.
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    for (QWidget *panel : panels)
        layout->addWidget(panel);
    return tab;
}

} // namespace

// Runs once for a window: it installs the window's own layout, and a widget takes only one. The
// parts (m_graph, m_processes, m_log and the others used here) must exist before, since their
// panels are fetched straight away.
void MainWindow::buildFrame()
{
    setWindowTitle(QStringLiteral(" Quellix Pro 2.2"));
    // Close and maximise only, where the window manager honours the hint.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The frame adds to the 551 x 382 client area; the size rule holds the whole window.
    setMinimumSize(603, 408);
    // Equal to the minimum, so the height stays at 408 and only the width can grow from 603.
    setMaximumHeight(408);
    resize(603, 408);

    pg_RAM = controls::named<QTabWidget>(nullptr, "pg_RAM");
    tab_FreeMemory = memoryTab();
    // The order of these calls sets the tab indexes: Memory 0, Monitor 1, Processes 2, Report 3,
    // Settings 4, About 5. A page put in between shifts those after it. The first page added is
    // also the one selected at the start.
    pg_RAM->addTab(tab_FreeMemory, QStringLiteral(" Memory "));
    pg_RAM->addTab(page("tab_Monitor", {m_graph->monitorPanel()}), QStringLiteral(" Monitor "));
    pg_RAM->addTab(page("tab_Process", {m_processes->processPanel()}), QStringLiteral("Processes"));
    pg_RAM->addTab(page("tab_Report", {m_log->reportPanel()}), QStringLiteral("   Report   "));
    pg_RAM->addTab(settingsTab(), QStringLiteral("Settings"));
    pg_RAM->addTab(page("tab_About", {m_about->aboutPanel()}), QStringLiteral("   About   "));

    // The help button lies beside the tabs, not on them: a run disables the pages, and help
    // stays at hand meanwhile.
    btn_Help = controls::named<QToolButton>(nullptr, "btn_Help");
    btn_Help->setFixedSize(32, 22);
    btn_Help->setText(QStringLiteral("?"));
    btn_Help->setToolTip(QStringLiteral("Display the help manual"));
    connect(btn_Help, &QToolButton::clicked, this, atEdge([this] { onHelpClicked(); }));

    auto *frame = controls::named<QFrame>(this, "skn_Form");
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    auto *frameLayout = new QGridLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(pg_RAM, 0, 0);
    // Both widgets share cell 0, 0: the tabs fill it, and the button keeps its own size in the top
    // right corner. It is added after the tabs so that it is stacked above them; the other way
    // round they would cover it.
    frameLayout->addWidget(btn_Help, 0, 0, Qt::AlignTop | Qt::AlignRight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

// Joins three parts on one page: the CPU load and the banner go in as rows of m_memory, and its
// panel then stands above the target panel of m_freeRam.
QWidget *MainWindow::memoryTab()
{
    m_memory->addRow(new QLabel(QStringLiteral("CPU Usage:")), m_cpu->loadLabel(), m_cpu->loadBar());
    m_memory->addRow(m_freeRam->banner(), nullptr, nullptr);
    auto *tab = page("tab_FreeMemory", {m_memory->totalPanel(), m_freeRam->targetPanel()});
    // The cast holds because page() gives its tab a QVBoxLayout; another layout there would break
    // it.
    auto *layout = static_cast<QVBoxLayout *>(tab->layout());
    // Height is shared 3 to 2 as far as the panels' size limits allow: of 250 pixels, 150 go to
    // the upper panel and 100 to the lower.
    layout->setStretch(0, 3);
    layout->setStretch(1, 2);
    return tab;
}

// The general settings form a grid of four columns. Boxes and buttons span all four; a number
// takes three cells: the text before it, the spin box and the text after it.
QWidget *MainWindow::settingsTab()
{
    auto *pnlGeneral = controls::panel(nullptr, "pnlGeneral", QStringLiteral("General Settings"));
    auto *general = new QGridLayout(pnlGeneral);
    general->setVerticalSpacing(2);
    general->addWidget(m_systemEntries->loginStartBox(), 0, 0, 1, 4);
    general->addWidget(m_systemEntries->unloadDllsBox(), 1, 0, 1, 4);
    general->addWidget(m_memory->iecButton(), 2, 0, 1, 4);
    general->addWidget(m_memory->siButton(), 3, 0, 1, 4);
    // Row numbers are given by hand, so a setting put in between means renumbering those below:
    // two widgets in one cell would overlap.
    auto addRow = [general](int row, const QString &before, QSpinBox *spin, QLabel *after) {
        general->addWidget(new QLabel(before), row, 0);
        general->addWidget(spin, row, 1);
        general->addWidget(after, row, 2);
    };
    addRow(4, QStringLiteral("Update RAM statistics every "), m_memory->periodEdit(), m_memory->periodLabel());
    addRow(5, QStringLiteral("Make"), m_freeRam->attemptsEdit(), m_freeRam->attemptsLabel());
    general->addWidget(m_processes->switchBox(), 6, 0, 1, 4);
    addRow(7, QStringLiteral("Update Process statistics every "), m_processes->periodEdit(),
           new QLabel(QStringLiteral("seconds.")));
    // The empty fourth column takes the spare width, which keeps the spin boxes close to their
    // texts when the window is widened.
    general->setColumnStretch(3, 1);
    return page("tab_Settings", {pnlGeneral, m_automatic->automaticPanel()});
}

} // namespace quellix
