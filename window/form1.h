// The main window: the upper pane for the page, the convert bar with the two
// option boxes, and the result pane below a splitter.
#pragma once

#include "window/errorbox.h"
#include "window/services.h"

#include <QWidget>

#include <utility>

class QCheckBox;
class QCloseEvent;
class QResizeEvent;

namespace quillaby {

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

    // The parts, named as the window's design names them (also their objectName).
    TPanel* Panel2 = nullptr;
    TTextPane* Input = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    QCheckBox* Text = nullptr;
    QCheckBox* HTML = nullptr;
    TPanel* Panel1 = nullptr;
    TSplitter* Splitter1 = nullptr;
    TTextPane* Output = nullptr;

    TWindowServices Services;

public slots:
    void FormCreate();
    void FormClose();
    void FormResize();
    void Panel1Click();
    void Panel1DblClick();
    void Panel4Click();
    void Panel4DblClick();
    void InputDblClick();
    void OutputDblClick();
    void HTMLClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildParts();
    void ConnectHandlers();

    // Every handler's body runs in here: an error ends the handler and shows
    // in the error box.
    template <typename TBody> void Guarded(TBody&& body) {
        RunGuarded(Services.ShowError, std::forward<TBody>(body));
    }
};

} // namespace quillaby
