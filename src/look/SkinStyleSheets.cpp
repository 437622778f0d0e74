/*
 * Builds the skin's Qt style sheets as strings for callers to set on widgets. The window and menu
 * sheets each take one argument through %1, a colour or a font face; the other two are fixed text.
 * Selectors with an object name match only widgets carrying that name, so renaming such a widget
 * silently drops its rules.
 */
#include "look/SkinStyleSheets.h"

namespace quellix {

QString windowLook()
{
    // The panel colour is the page control's; the skin's fixed colours do the rest. The
    // banner of a run keeps its own large bold font.
    const QString panelColour = QStringLiteral("#515151");
    // The first rule names the window, which gives it more weight than a bare type selector. The
    // banner and menu rules therefore repeat that name; without it their own font and colours
    // would lose to the general ones.
    return QStringLiteral(
        "QWidget#frmQLmain, QWidget#frmQLmain QWidget { background-color: %1; color: #FFFFFF;"
        " font-family: Tahoma; font-size: 8pt; }"
        "QWidget#frmQLmain QLabel#pnlFreeing_RAM { font-size: 14pt; font-weight: bold; }"
        "QFrame#skn_Form { border: 1px solid black; }"
        "QGroupBox { border: 1px solid #8A8A8A; margin-top: 14px; font-weight: bold; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; }"
        "QProgressBar { border: 1px solid #8A8A8A; text-align: center; color: #FFFFFF; }"
        "QProgressBar::chunk { background-color: #4682B4; }"
        "QTableView { background-color: #FFFFFF; color: #000000; gridline-color: #C0C0C0; }"
        "QHeaderView::section { background-color: #6A6A6A; color: #FFFFFF; }"
        "QToolTip { background-color: #C0C0C0; color: #000000; border-radius: 6px; }"
        // The tables' menus in the skin's menu look; the item under the mouse or the
        // keyboard is filled, as in the tray's menu.
        "QWidget#frmQLmain QMenu { color: #C4C4C4; border: 1px solid black; }"
        "QWidget#frmQLmain QMenu::item { height: 21px; padding: 0px 24px 0px 12px;"
        " border: 1px solid transparent; }"
        "QWidget#frmQLmain QMenu::item:selected { background-color: #8A8A8A; border: 1px solid #8A8A8A;"
        " color: #FFFFFF; }"
        "QWidget#frmQLmain QMenu::separator { height: 1px; background: #848284; margin: 2px 0px; }"
        "QWidget#frmQLmain QMenu::right-arrow { width: 8px; height: 8px; }")
        .arg(panelColour);
}

QString menuLook(const char *face)
{
    // The quotes around %1 let the face contain spaces. Items are padded by 34 pixels on the left
    // and separators start at 30, which leaves a strip at the left edge free of text and lines.
    return QStringLiteral(
        "QMenu { background-color: #515151; color: #C4C4C4; border: 1px solid black;"
        " font-family: '%1'; font-size: 8pt; }"
        "QMenu::item { height: 21px; padding: 0px 24px 0px 34px; border: 1px solid transparent; }"
        "QMenu::item:selected { background-color: #8A8A8A; border: 1px solid #8A8A8A; color: #FFFFFF; }"
        "QMenu::separator { height: 1px; background: #848284; margin: 2px 0px 2px 30px; }"
        "QMenu::right-arrow { width: 8px; height: 8px; }")
        .arg(QLatin1String(face));
}

QString productFrameLook()
{
    // The name in the selector matters: QLabel is a QFrame too, so a bare QFrame rule would also
    // put a border on labels inside the frame.
    return QStringLiteral("QFrame#shp1 { border: 2px solid #C0C0C0; border-radius: 8px; }");
}

QString linkLook()
{
    // The size is in pixels, so unlike the 8pt text elsewhere it does not follow the screen's DPI.
    return QStringLiteral("QLabel { font-family: 'Times New Roman'; font-size: 19px; text-decoration: underline;"
                          " color: #C0C0C0; background: transparent; }"
                          "QLabel:hover { color: #FFFFFF; }");
}

} // namespace quellix
