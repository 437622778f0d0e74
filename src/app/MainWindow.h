#pragma once

#include "monitor/DisplayUnits.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QFrame;

namespace quellix {

class Application;
class LogTableModel;
class ProcessTableModel;
class ScopeWidget;

// The one main window. Its handlers keep their given names and live in the folder of the
// subsystem they belong to (freeing/, log/, monitor/, processes/ ...).
class TfrmQLmain : public QWidget {
    Q_OBJECT

public:
    // programPath: the running program file; its folder holds the cleaning log.
    // parameters: the command line after the program's name, examined once by FormCreate.
    TfrmQLmain(Application &application, const QString &programPath, const QStringList &parameters = {});
    ~TfrmQLmain() override;

    // --- program entry and lifecycle (app/) ---
    void FormCreate();
    void FormDestroy();
    bool ApplySettings();
    void ThemeColouring();
    const QString &programPath() const { return m_programPath; }
    const QString &programFolder() const { return m_programFolder; }
    bool isBusy() const { return busy; }
    const SettingsRecord &settingsRecord() const { return m_settings; }

    // --- command line (app/) ---
    bool ExamineCommandLine(const QStringList &parameters);

    // --- memory figures and units (monitor/) ---
    qint64 GetTotalPhysicalBytes() const;
    void UpdateTotalRAMCaption();
    void SampleMemory();
    void SamplePageFile();
    void ApplyDisplayUnits();
    DisplayUnits displayUnits() const { return units; }
    const MemorySnapshot &memorySnapshot() const { return snapshot; }
    void tmrUsageTimer();
    void spnSecChange();
    void rb_IECClick();
    void rb_SIClick();

    // --- processor load (monitor/) ---
    void SampleCPU();
    void tmrCheckCPUTimer();

    // --- usage graph (monitor/) ---
    void UpdateGraphChannels(qint32 freePercent);
    void MonitorViewChanged();
    void ApplyMonitorView(qint32 code);
    void chbFreeRAMClick();
    void chbUsedRAMClick();
    void chbCPUClick();

    // --- free run (freeing/) ---
    void FreeRun(qint32 percentage);
    bool isRunning() const { return running; }
    void UpdateTargetCaption();
    void btnFreeRAMClick();
    void btn_AbortClick();
    void tbrTargetChange();
    void tbrTargetMouseUp();
    void spnAtemptsChange();

    // --- cleaning log (log/) ---
    QString logFilePath() const;
    void LoadLogFile();
    void SaveLogFile();
    void BeginEntry();
    void SetEntryTarget(qint64 amount);
    void CompleteEntry(qint32 amount);
    void itm_SaveLog1Click();
    void itm_ClearLog1Click();
    LogTableModel &logModel() { return *m_logModel; }

    // --- process table (processes/) ---
    void RefreshProcessTable();
    bool SortProcessTable(int column, bool descending);
    void ApplyProcessSwitch();
    void spn_ProcessChange();
    void cbx_ProcessClick();
    void tmr_ProcessTimer();
    void itm_CSV1Click();
    void itm_RefreshProcesses1Click();
    ProcessTableModel &processModel() { return *m_processModel; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QWidget *buildMemoryTab();
    QWidget *buildMonitorTab();
    QWidget *buildProcessTab();
    QWidget *buildReportTab();
    QWidget *buildSettingsTab();
    QWidget *buildAboutTab();
    void buildProcessMenu();
    void buildLogMenu();
    void applyLogColumnWidths();
    void connectHandlers();
    void appEventsException(const std::exception &error);
    void obtainingPhase(qint64 blockCount, std::size_t blockSize);
    void releasingPhase(std::size_t blockSize);
    void showWorkingProgress(bool now);
    void processMessages();
    static void setTimerEnabled(QTimer *timer, bool enabled);
    qint32 passCount() const;

    Application &app;
    QString m_programPath;
    QString m_programFolder;
    QStringList m_parameters;
    bool busy = false;
    SettingsRecord m_settings;
    DisplayUnits units = DisplayUnits::SI;
    MemorySnapshot snapshot;

    // free run state
    bool abortFlag = false;
    bool running = false;
    std::vector<void *> blockList;
    qint64 workingPosition = 0;
    QElapsedTimer progressClock;

    std::unique_ptr<LogTableModel> m_logModel;
    std::unique_ptr<ProcessTableModel> m_processModel;

public:
    // Controls, named as the window's design names them (objectName is the same).
    QTabWidget *pg_RAM = nullptr;
    QWidget *tab_FreeMemory = nullptr, *tab_Monitor = nullptr, *tab_Process = nullptr,
            *tab_Report = nullptr, *tab_Settings = nullptr, *tab_About = nullptr;
    QToolButton *btn_Help = nullptr;
    // Memory tab
    QGroupBox *pnlTotal = nullptr, *pnlFree = nullptr;
    QLabel *lblUsedRAM = nullptr, *lblFreeRAM = nullptr, *lbl_Used_CPU = nullptr,
           *lbl_Page = nullptr, *lbl_Virtual_Memory_Total = nullptr;
    QProgressBar *pbrUsedRAM = nullptr, *pbrFreeRAM = nullptr, *pbrCPU = nullptr, *pbrVM = nullptr,
                 *pbrTargetRAM = nullptr, *pbrWorking = nullptr;
    QLabel *pnlFreeing_RAM = nullptr;
    QSlider *tbrTarget = nullptr;
    QPushButton *btnFreeRAM = nullptr, *btn_Abort = nullptr;
    QFrame *pnlPass = nullptr;
    QLabel *JvLabel9 = nullptr, *lblPass = nullptr, *lblWorking = nullptr;
    // Monitor tab
    QGroupBox *pnlMonitor = nullptr;
    ScopeWidget *scpGraph = nullptr;
    QLabel *lbl100_Usage = nullptr, *lbl0_Usage = nullptr, *lblTRAM = nullptr, *JvLabel6 = nullptr;
    QCheckBox *chbUsedRAM = nullptr, *chbFreeRAM = nullptr, *chbCPU = nullptr;
    // Processes and Report tabs
    QGroupBox *pnl_Process = nullptr, *pnl_Report = nullptr;
    QTableView *grd_Process = nullptr, *grd_Log = nullptr;
    QMenu *pop_Sort = nullptr, *pop_Log = nullptr;
    // Settings tab
    QGroupBox *pnlGeneral = nullptr, *pnlAutomatic = nullptr;
    QCheckBox *chbAuto_Start = nullptr, *cbx_Unload_DLLs = nullptr, *cbx_Process = nullptr,
              *chbAuto_Free = nullptr, *chbAuto_Free_Silent = nullptr;
    QRadioButton *rb_IEC = nullptr, *rb_SI = nullptr;
    QSpinBox *spnSec = nullptr, *spnAtempts = nullptr, *spn_Process = nullptr;
    QLabel *lblSec = nullptr, *lblttempts = nullptr;
    QPushButton *btnTest_Auto_Free = nullptr;
    QSlider *tbrAuto_Level = nullptr, *tbrAuto_Trigger_Level = nullptr, *tbrCPU_Threshold = nullptr;
    QLabel *lblAutoRAMtoFree = nullptr, *lblAuto_Level = nullptr, *lblRAMTrigger = nullptr,
           *lblAuto_Level_Trigger = nullptr, *lblCPU_Threshold = nullptr;
    // About tab
    QGroupBox *pnlAbout = nullptr;
    QLabel *memAbout = nullptr, *suiImagePanel1 = nullptr, *lblWebSite = nullptr, *VrHyperLink2 = nullptr;
    // Timers
    QTimer *tmrUsage = nullptr, *tmrCheckCPU = nullptr, *tmr_Process = nullptr;
};

} // namespace quellix
