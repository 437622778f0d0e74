#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quellix {

// Every message box and file dialog of the program goes through this seam, so that
// tests can answer them and a run without a display never blocks on a modal window.
class DialogService {
public:
    virtual ~DialogService() = default;
    // A plain box with the text alone and one OK button.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // A confirmation box with Yes and No, Yes its default button; true when the answer is Yes.
    // Without a display the text goes to standard error and the default button answers.
    virtual bool confirm(QWidget *parent, const QString &text) = 0;
    // The shared save dialog; the chosen name, or nothing when cancelled.
    virtual std::optional<QString> saveFileName(QWidget *parent, const QString &filter) = 0;
};

DialogService &dialogs();
// Replaces the service (tests); nullptr restores the desktop one.
void setDialogService(DialogService *service);

} // namespace quellix
