#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>

namespace quellix {

// A tab's page: its panels one under the other, named for the tab.
inline QVBoxLayout *layOutPage(QWidget *page, const char *name, std::initializer_list<QWidget *> panels)
{
    page->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(page);
    // Tight margins: the designed window is 408 pixels high, tabs and frame included.
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    for (QWidget *panel : panels)
        layout->addWidget(panel);
    return layout;
}

} // namespace quellix
