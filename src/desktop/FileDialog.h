#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The file-open dialog: tests replace it.
class FileDialog {
public:
    // A named group of file-name extensions, such as "Images" with "png" and "jpg".
    struct Filter {
        QString label;
        QStringList extensions;
    };

    virtual ~FileDialog() = default;

    // Shows the dialog over parent's window; the chosen file, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QList<Filter> filters) = 0;
};
