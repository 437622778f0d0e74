/*
 * Shows modal message boxes and the save dialog or, without a display, answers at once and sends
 * message texts to standard error. Callers reach the service through dialogs(), which follows one
 * shared pointer. setDialogService swaps that pointer without taking ownership, so a replacement
 * must stay alive until it is swapped out.
 */
#include "desktop/Dialogs.h"

#include "desktop/Application.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace quellix {
namespace {

void toStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

class DesktopDialogs final : public DialogService {
public:
    void message(QWidget *parent, const QString &text) override
    {
        if (!hasDisplay()) {
            toStandardError(text);
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
        box.exec();
    }

    bool confirm(QWidget *parent, const QString &text) override
    {
        // One constant serves both the box and the answer given without a display, so the two
        // cannot drift apart.
        constexpr QMessageBox::StandardButton defaultButton = QMessageBox::Yes;
        if (!hasDisplay()) {
            // Nobody can press a button, so the box answers as Enter would.
            toStandardError(text);
            return defaultButton == QMessageBox::Yes;
        }
        QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
            QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(defaultButton);
        // Escape or closing the box counts as No, the only button with a rejecting role.
        return box.exec() == QMessageBox::Yes;
    }

    std::optional<QString> saveFileName(QWidget *parent, const QString &filter) override
    {
        // The same result as a cancelled dialog, so the caller cannot tell the two apart.
        if (!hasDisplay())
            return std::nullopt;
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The dialog accepts the name of an existing file without asking; whether to overwrite it
        // is left to the caller.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.setSizeGripEnabled(true);
        // Qt reads the patterns from inside the parentheses, so `filter` holds patterns alone,
        // such as *.csv.
        dialog.setNameFilter(QStringLiteral("Comma Delimeted (%1)").arg(filter));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save Log"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Comma Delimeted"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
};

DesktopDialogs desktopDialogs;
// Not null at any time, since the setter turns null into the desktop service; dialogs() can
// therefore dereference it unchecked.
DialogService *current = &desktopDialogs;

} // namespace

DialogService &dialogs()
{
    return *current;
}

void setDialogService(DialogService *service)
{
    current = service ? service : &desktopDialogs;
}

} // namespace quellix
