/*
 * Turns the filters into Qt's name-filter strings, opens the dialog without blocking, and suspends
 * the coroutine until it finishes.
 */
#include "desktop/QtFileDialog.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

QString QtFileDialog::nameFilter(const Filter& filter) {
    QStringList patterns;
    for (const QString& extension : filter.extensions) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    return QStringLiteral("%1 (%2)").arg(filter.label, patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::optional<QString>> QtFileDialog::openFile(QWidget* parent, QList<Filter> filters) {
    QStringList nameFilters;
    for (const Filter& filter : filters) {
        nameFilters.append(nameFilter(filter));
    }
    // A child of the window rather than of the page: the page may end while the dialog shows.
    const QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The QPointer is null when the dialog was destroyed meanwhile, as a child is along with its
    // window; that counts as cancelled.
    if (!dialog) {
        co_return std::nullopt;
    }
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QStringList files = dialog->selectedFiles();
    // Deleted later, not here: the coroutine may be running from inside the dialog's own finished
    // signal. The result and the files are read first.
    dialog->deleteLater();
    if (!accepted || files.isEmpty()) {
        co_return std::nullopt;
    }
    co_return files.first();
}
