/*
 * Builds the save dialog and runs it: ConfigureSaveDialog sets mode, filters and suffix, and
 * RunSaveDialog shows it modally and returns the first chosen path.
 */
#include "window/savedialog.h"

#include "window/texts.h"

#include <QFileDialog>
#include <QStringList>

namespace quillaby {

void ConfigureSaveDialog(QFileDialog& dialog) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{Tr(kHtmlFilter), Tr(kTextFilter)};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
}

QString RunSaveDialog(QWidget* parent) {
    QFileDialog dialog(parent);
    ConfigureSaveDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog that somehow has no selection yields an empty path, the same as a cancel.
    return files.isEmpty() ? QString() : files.front();
}

} // namespace quillaby
