// What the window's tests and benchmark share: a desktop of fakes that record
// what the window asked of them, the window's parts found by their names, a
// shown window, the mouse as a user works it (presses and releases sent to the
// window, so that the parts see the same clicks and double-clicks as on a real
// screen) and a temporary folder.
#pragma once

#include "settings/location.h"
#include "tests/support/temp_dir.h"
#include "window/form1.h"
#include "window/services.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QWidget;

namespace quillaby {

class TPanel;
class TSplitter;
class TTextPane;

namespace testing {

// What the window did to the desktop, and what the desktop will answer.
struct TFakeDesktop {
    QString Clipboard;
    int ClipboardWrites = 0;
    // Not empty: putting text on the clipboard fails with this platform error.
    QString ClipboardFailure;
    QStringList Errors;  // the error boxes shown
    QStringList Notices; // the information boxes shown
    QList<QUrl> Opened;
    QString SaveAnswer; // the file the save dialog returns; empty: cancelled
    int SaveDialogs = 0;
    QWidget* SaveDialogParent = nullptr;
    TSettingsPaths Settings; // empty: no settings file

    TWindowServices Services();
};

// The window's parts, found by their object names; stops the program when one
// is missing.
struct TFormParts {
    explicit TFormParts(const TForm1& form);

    TPanel* Panel2;
    TTextPane* Input;
    TPanel* Panel3;
    TPanel* Panel4;
    QCheckBox* Text;
    QCheckBox* HTML;
    TPanel* Panel1;
    TSplitter* Splitter1;
    TTextPane* Output;
};

// A window over the fake desktop (or the services given), shown and exposed.
struct TShownForm {
    TShownForm();
    explicit TShownForm(TWindowServices services);

    TFakeDesktop Desktop;
    std::unique_ptr<TForm1> Form;
    TFormParts Parts;
};

// Through the window, as the platform delivers them: press and release; for a
// double-click press, release, double-click, release. Without a point, at the
// widget's centre.
void Click(QWidget* widget, QPoint point);
void Click(QWidget* widget);
void DoubleClick(QWidget* widget, QPoint point);
void DoubleClick(QWidget* widget);

// Where the character at position sits in a text pane, in its viewport.
QPoint CharacterPoint(QPlainTextEdit* pane, int position);

// Double-clicks the character at position of a text pane.
void DoubleClickAt(QPlainTextEdit* pane, int position);

// The tests' temporary folder (TTempDir), with Qt's paths.
class TTempFolder {
public:
    QString Path() const { return QString::fromStdString(dir_.Path.string()); }
    QString Path(const QString& name) const { return Path() + QLatin1Char('/') + name; }

    // The file's bytes, or "(no file)" when it cannot be read.
    static QByteArray Read(const QString& path);
    // Creates or replaces the file with bytes; false on failure.
    static bool Write(const QString& path, const QByteArray& bytes);

private:
    support::TTempDir dir_;
};

} // namespace testing
} // namespace quillaby
