/*
 * Builds the settings, models and shell in dependency order, each handed references to parts that
 * already exist and that this object goes on owning.
 */
#include "app/ProgramParts.h"

#include "app/MainWindow.h"
#include "app/TrayShell.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "processes/ProcessTable.h"
#include "settings/Preferences.h"

namespace quellix {

ProgramParts::ProgramParts(Application &app)
    : preferences(std::make_unique<Preferences>())
    , log(std::make_unique<CleaningLog>())
    , memory(std::make_unique<MemoryFigures>(*preferences))
    , cpu(std::make_unique<CpuLoad>())
    , graph(std::make_unique<UsageGraph>())
    , processes(std::make_unique<ProcessTable>(*preferences))
    , freeRun(std::make_unique<FreeRun>(*preferences, *memory, *log))
{
    // Made in the body because initialisers run in declaration order: automatic, declared before
    // shell, would dereference a still empty pointer.
    shell = std::make_unique<TrayShell>(app, *freeRun);
    automatic = std::make_unique<AutomaticFreeing>(*preferences, *memory, *freeRun, *shell);
}

// Defaulted here, where the part types are complete, as unique_ptr needs to delete them; the
// header only forward-declares them.
ProgramParts::~ProgramParts() = default;

} // namespace quellix
