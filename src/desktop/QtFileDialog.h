#pragma once

#include "desktop/FileDialog.h"

// Qt's file dialog (the platform's own where there is one), shown window-modal and awaited
// through its signal: no nested event loop.
class QtFileDialog : public FileDialog {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QList<Filter> filters) override;

    // "Images (*.png *.jpg)" for the filter "Images" with "png" and "jpg".
    static QString nameFilter(const Filter& filter);
};
