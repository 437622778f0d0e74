#pragma once

namespace quellix {

// What the runs started from the tray or by the automatic rule do with the window.
class RunWindow {
public:
    virtual ~RunWindow() = default;
    // Visible, not hidden to the tray.
    virtual bool isWindowShown() const = 0;
    // Shows the window on the Memory tab, brought to the front and painted.
    virtual void showMemoryTab() = 0;
    virtual void hideToTray() = 0;
};

} // namespace quellix
