// The dialog that asks where to save the result pane.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace quillaby {

// Sets up a file dialog for saving a page: the filters "HTML (*.html *.htm)"
// and "Text (*.txt)", the first one chosen; "html" added to a name typed
// without an extension; the platform's usual question before an existing file
// is replaced. The dialog keeps its own title and starting folder.
void ConfigureSaveDialog(QFileDialog& dialog);

// Shows that dialog over parent and waits for it. Returns the chosen file's
// path, or an empty string when the user cancelled.
QString RunSaveDialog(QWidget* parent);

} // namespace quillaby
