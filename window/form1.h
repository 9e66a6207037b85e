// The main window: the upper pane for the page, the convert bar with the two
// option boxes, and the result pane below a splitter.
//
// Its parts (each name is also the part's objectName, by which tests find it):
//   Panel2     the upper area: Input above the bar row
//   Input      the upper pane, where the page goes; lime green in page mode
//   Panel3     the bar row, at the bottom of the upper area
//   Options    a plain container, left in the bar row, for Panel4 and the boxes
//   Panel4     the options area, filling Options under the two boxes: a click
//              on it opens the update site
//   Text       the box that converts letters as well
//   HTML       the box that converts inside tags as well
//   Panel1     the convert bar, the rest of the bar row
//   Splitter1  under the upper area: shares the height between the panes
//   Output     the result pane; it shows the help text until the first
//              conversion
//   Announcer  a part without area that tells screen readers what each
//              conversion did
#pragma once

#include "window/errorbox.h"
#include "window/services.h"

#include <QStringList>
#include <QWidget>

#include <utility>

class QAction;
class QCheckBox;
class QCloseEvent;

namespace quillaby {

class TAnnouncer;
class TPanel;
class TSplitter;
class TTextPane;

// Sizes of the window's design, in pixels at 96 dpi.
inline constexpr int kDesignLeft = 220;
inline constexpr int kDesignTop = 351;
inline constexpr int kDesignClientWidth = 418;
inline constexpr int kDesignClientHeight = 290;
inline constexpr int kUpperPanelHeight = 140;
inline constexpr int kBarPanelHeight = 35;
inline constexpr int kOptionsWidth = 80;
inline constexpr int kConvertBarHeight = 25;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(TWindowServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Puts the files' text into Input, in place of what it holds (LoadFiles);
    // a file that cannot be read, or is too long, shows in the error box and
    // changes nothing. Bytes that were not valid UTF-8 are told in a notice.
    void OpenFiles(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    // The handlers, each named after its part and event. There is no resize
    // handler: the layouts keep every part docked at every size (FormCreate).
    void FormCreate();
    void FormClose();
    void Panel1Click();
    void Panel1DblClick();
    void Panel4Click();
    void Panel4DblClick();
    void InputDblClick();
    void InputDragDrop(const QStringList& paths);
    void OutputDblClick();
    void HTMLClick();
    // A paste or drop of text that a pane refused: the error box says why.
    void ShowRefusal(const QString& reason);

    // The commands, which the handlers and the actions run.
    // Converts Input into Output and onto the clipboard, and says so to
    // screen readers.
    void Convert();
    // Starts a page in an empty Input, or puts the skeleton in place of its
    // first row.
    void StartPageSkeleton();
    // Convert, then StartPageSkeleton: the bar's double-click.
    void ConvertAndStartPage();
    // In page mode: "<p>" after the selection, or at the caret.
    void AddParagraphMark();
    // The clipboard's text over Input's selection, then Convert.
    void PasteAndConvert();
    // Asks for a file and saves the result pane's text there.
    void SaveResult();

private:
    void BuildParts();
    void ConnectHandlers();
    // Page mode gives the page keys to the paragraph mark, normal mode to the
    // skeleton.
    void PageModeChanged();

    // Every handler's body runs in here: an error ends the handler and shows
    // in the error box.
    template <typename Body> void Guarded(Body&& body) {
        RunGuarded(services_.ShowError, std::forward<Body>(body));
    }

    TWindowServices services_;
    // The count line that the last conversion appended to Output; empty
    // before the first conversion and after one of an empty Input.
    QString countLine_;

    TPanel* Panel2 = nullptr;
    TTextPane* Input = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    QCheckBox* Text = nullptr;
    QCheckBox* HTML = nullptr;
    TPanel* Panel1 = nullptr;
    TSplitter* Splitter1 = nullptr;
    TTextPane* Output = nullptr;
    TAnnouncer* Announcer = nullptr;

    QAction* ConvertAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* SkeletonAction = nullptr;
    QAction* ParagraphAction = nullptr;
};

} // namespace quillaby
