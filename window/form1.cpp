#include "window/form1.h"

#include "settings/location.h"
#include "settings/windowsettings.h"
#include "window/announcer.h"
#include "window/checkbox.h"
#include "window/commands.h"
#include "window/contrast.h"
#include "window/convertcommand.h"
#include "window/openfile.h"
#include "window/panel.h"
#include "window/panelimits.h"
#include "window/placement.h"
#include "window/platformerror.h"
#include "window/programicon.h"
#include "window/splitter.h"
#include "window/textpane.h"
#include "window/texts.h"
#include "window/themechange.h"
#include "window/updatesite.h"
#include "window/windowframe.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QVBoxLayout>

#include <initializer_list>

namespace quillaby {

namespace {

// The keys of the page skeleton, and in page mode of the paragraph mark.
const std::initializer_list<QKeyCombination> kPageKeys{Qt::CTRL | Qt::SHIFT | Qt::Key_Return,
                                                       Qt::CTRL | Qt::SHIFT | Qt::Key_Enter};

// A command of the window, on part, with its name and keys from anywhere in
// the window.
QAction* MakeAction(QWidget* part, const char* name, std::initializer_list<QKeyCombination> keys) {
    auto* action = new QAction(Tr(name), part);
    action->setShortcuts(QList<QKeySequence>(keys.begin(), keys.end()));
    action->setShortcutContext(Qt::WindowShortcut);
    part->addAction(action);
    return action;
}

// How assistive technology sees the window itself: a frame, as a main
// window is, rather than a plain container.
QAccessibleInterface* FormAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TForm1::staticMetaObject.className()) ||
        !object->isWidgetType()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// The wanted family first, then one that Debian always has, with the style
// hint for whatever the font configuration finds.
QFont DesignFont(const QString& family, const QString& fallback, QFont::StyleHint hint,
                 int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({family, fallback});
    font.setStyleHint(hint);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The theme's colours, with navy captions where navy reads on them (else the
// theme's text colours).
void UseCaptionColours(QWidget& form) {
    QPalette own = QApplication::palette(&form);
    for (const auto& [text, ground] : {std::pair{QPalette::WindowText, QPalette::Window},
                                       std::pair{QPalette::ButtonText, QPalette::Button}}) {
        own.setColor(text, CaptionColour(own.color(ground), own.color(text)));
    }
    form.setPalette(own);
}

// The hint shows as a tooltip that wraps its lines, and is the part's
// description for assistive technology, as plain text.
void SetHint(QWidget* part, const QString& hint) {
    part->setToolTip(Qt::convertFromPlainText(hint, Qt::WhiteSpaceNormal));
    part->setAccessibleDescription(hint);
}
void SetHint(QWidget* part, const char* hint) {
    SetHint(part, Tr(hint));
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption, const char* hint,
                        int top) {
    auto* box = new TCheckBox(Tr(caption), parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(8, top, 57, 17);
    SetHint(box, hint);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

} // namespace

TForm1::TForm1(TWindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    static const bool accessible = (QAccessible::installFactory(FormAccessibleFactory), true);
    Q_UNUSED(accessible);
    BuildParts();
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildParts() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(kApplicationTitle));
    setWindowIcon(ProgramIcon());
    setFont(DesignFont(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QFont::SansSerif,
                       11, true));
    UseCaptionColours(*this);
    OnThemeChange(this, [this] { UseCaptionColours(*this); });

    Panel2 = new TPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(kUpperPanelHeight);

    Input = new TTextPane(Panel2);
    Input->setObjectName(QStringLiteral("Input"));
    Input->setFont(DesignFont(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                              QFont::SansSerif, 13, false));
    Input->setAccessibleName(Tr(kInputName));
    SetHint(Input, kInputHint);
    Input->SetTakesFiles(true);

    Panel3 = new TPanel(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(kBarPanelHeight);

    // The options area and its two boxes share a plain container, under which
    // assistive technology finds the link and the boxes side by side rather
    // than the boxes inside the link. Panel4 fills it, under the boxes.
    auto* options = new QWidget(Panel3);
    options->setObjectName(QStringLiteral("Options"));
    Panel4 = new TPanel(options);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->SetBevels(TBevel::Raised, TBevel::Lowered);
    Panel4->setFixedWidth(kOptionsWidth);
    Panel4->setCursor(Qt::BusyCursor);
    Panel4->SetAccessibleRole(QAccessible::Link);
    Panel4->setAccessibleName(Tr(kOptionsAreaName));
    SetHint(Panel4, OptionsHint(QString::fromLatin1(UpdateHost())));

    Text = MakeCheckBox(options, "Text", kTextCaption, kTextHint, 0);
    HTML = MakeCheckBox(options, "HTML", kHtmlCaption, kHtmlHint, 14);

    Panel1 = new TPanel(Panel3);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->SetBevels(TBevel::Raised, TBevel::Raised);
    Panel1->SetCaption(Tr(kConvertBarCaption));
    Panel1->SetAccessibleRole(QAccessible::Button);
    SetHint(Panel1, kConvertBarHint);

    Splitter1 = new TSplitter(Panel2, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setAccessibleName(Tr(kSplitterName));

    Output = new TTextPane(this);
    Output->setObjectName(QStringLiteral("Output"));
    Output->setFont(DesignFont(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"),
                               QFont::Monospace, 11, false));
    Output->setAccessibleName(Tr(kOutputName));
    SetHint(Output, kOutputHint);
    Output->setPlainText(HelpText());

    // Says what a conversion did, for screen readers.
    Announcer = new TAnnouncer(this);
    Announcer->setObjectName(QStringLiteral("Announcer"));

    // Panel3 at the bottom of Panel2, Input filling the rest; Panel4 at the
    // left of Panel3, Panel1 filling the rest. Each panel's bevel is its margin.
    auto* bar = new QHBoxLayout(Panel3);
    bar->setContentsMargins(1, 1, 1, 1);
    bar->setSpacing(0);
    bar->addWidget(options);
    bar->addWidget(Panel1, 1);
    auto* area = new QVBoxLayout(options);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(Panel4);

    auto* upper = new QVBoxLayout(Panel2);
    upper->setContentsMargins(1, 1, 1, 1);
    upper->setSpacing(0);
    upper->addWidget(Input, 1);
    upper->addWidget(Panel3);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(Panel2);
    form->addWidget(Splitter1);
    form->addWidget(Output, 1);

    setTabOrder(Input, Text);
    setTabOrder(Text, HTML);
    setTabOrder(HTML, Output);

    resize(kDesignClientWidth, kDesignClientHeight);
    move(kDesignLeft, kDesignTop);
}

void TForm1::ConnectHandlers() {
    connect(Panel1, &TPanel::Clicked, this, &TForm1::Panel1Click);
    connect(Panel1, &TPanel::DoubleClicked, this, &TForm1::Panel1DblClick);
    connect(Panel4, &TPanel::Clicked, this, &TForm1::Panel4Click);
    connect(Panel4, &TPanel::DoubleClicked, this, &TForm1::Panel4DblClick);
    connect(Input, &TTextPane::DoubleClicked, this, &TForm1::InputDblClick);
    connect(Input, &TTextPane::FilesDropped, this, &TForm1::InputDragDrop);
    connect(Output, &TTextPane::DoubleClicked, this, &TForm1::OutputDblClick);
    for (TTextPane* pane : {Input, Output}) {
        connect(pane, &TTextPane::TextRefused, this, &TForm1::ShowRefusal);
    }
    connect(HTML, &QCheckBox::toggled, this, &TForm1::HTMLClick);

    // The commands, each an action with its shortcut, from anywhere in the
    // window. The bar carries those it does, the result pane saving, Input
    // the paragraph mark, so that assistive technology finds their keys
    // there. The skeleton and the paragraph mark share their keys: page mode
    // has the paragraph mark, normal mode the skeleton (PageModeChanged).
    ConvertAction =
        MakeAction(Panel1, kConvertCommand, {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter});
    connect(ConvertAction, &QAction::triggered, this, &TForm1::Convert);
    SkeletonAction = MakeAction(Panel1, kSkeletonCommand, kPageKeys);
    connect(SkeletonAction, &QAction::triggered, this, &TForm1::ConvertAndStartPage);
    ParagraphAction = MakeAction(Input, kParagraphCommand, kPageKeys);
    connect(ParagraphAction, &QAction::triggered, this, &TForm1::AddParagraphMark);
    SaveAction = MakeAction(Output, kSaveCommand, {Qt::CTRL | Qt::Key_S});
    connect(SaveAction, &QAction::triggered, this, &TForm1::SaveResult);
    PageModeChanged();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// Created: the settings are loaded here, then the convert bar gets its least
// height. The layouts keep the bar's docking at every size of the window: it
// fills the bar row right of the options area, that is Input's width less the
// options area, and the row's inside height (33 pixels); the 25 pixels keep the
// bar and its caption whole however small the window gets.
void TForm1::FormCreate() {
    Guarded([&] {
        if (!services_.Settings.ReadFrom.isEmpty()) {
            TIniFile file(QFile::encodeName(services_.Settings.ReadFrom).toStdString());
            const TWindowSettings stored = ReadWindowSettings(file, TWindowSettings{});
            const QSize least = minimumSizeHint().expandedTo(minimumSize());
            // No place stored yet: the design's, where it fits the screen.
            SetOuterGeometry(*this, stored.Place == TWindowPlace{}
                                        ? FirstPlaceOnScreen(stored.Place, least)
                                        : PlaceOnScreens(stored.Place, least));
            Text->setChecked(stored.Text);
            HTML->setChecked(stored.Html); // a change runs HTMLClick, which checks Text
        }
        Panel1->setMinimumHeight(kConvertBarHeight);
    });
}

// Closing: the settings are stored here.
void TForm1::FormClose() {
    Guarded([&] {
        const Qt::WindowStates notNormal =
            Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
        if (services_.Settings.WriteTo.isEmpty() || (windowState() & notNormal)) {
            return; // the file keeps the values of the last normal close
        }
        MakeSettingsFolder(services_.Settings);
        TIniFile file(QFile::encodeName(services_.Settings.WriteTo).toStdString());
        const QRect outer = OuterGeometryOf(*this);
        // Where the window cannot learn its place, the stored one stays.
        WriteWindowSettings(file,
                            {{outer.x(), outer.y(), outer.width(), outer.height()},
                             Text->isChecked(),
                             HTML->isChecked()},
                            services_.KnowsWindowPlace);
        try {
            file.UpdateFile();
        } catch (const TIniWriteError& error) {
            throw TPlatformError(
                UnableToWriteText(QFile::decodeName(error.Path().c_str())).toStdString());
        }
    });
}

void TForm1::Panel1Click() {
    Convert();
}

// The click has converted already. An empty pane starts a page.
void TForm1::Panel1DblClick() {
    StartPageSkeleton();
}

void TForm1::Convert() {
    Guarded([&] {
        Output->clear();
        countLine_.clear();
        const bool empty = Input->IsEmpty();
        if (empty) {
            Output->AppendLine(Tr(kNoTextMessage));
        }
        const TConvertOptions options{Text->isChecked(), HTML->isChecked()};
        TPaneConversion result = ConvertPaneText(Input->WholeText(), options);
        // A result longer than the pane takes goes to the clipboard alone.
        if (const QString refused = TooLongForPane(ExtentOf(result.Converted), Tr(kTheResult));
            refused.isEmpty()) {
            Output->AppendLine(result.Converted);
        } else {
            Output->AppendLine(ResultOnClipboardText(refused));
        }
        if (!empty) {
            // Output now holds exactly the converted text and one CR LF: that is
            // what selecting all of it and copying gives, without reading the
            // megabytes back out of the pane. (A result too long for the pane
            // is copied all the same.)
            QString copied = std::move(result.Converted);
            copied += QLatin1String("\r\n");
            services_.SetClipboardText(copied);
            countLine_ = CountLine(result.Consumed);
            Output->AppendLine(countLine_);
            Output->moveCursor(QTextCursor::Start);
            Announcer->Announce(ConvertedAnnouncement(result.Consumed));
        }
        Input->SetColour(TPaneColour::Normal);
    });
    PageModeChanged();
}

void TForm1::StartPageSkeleton() {
    Guarded([&] { StartPage(*Input); });
    PageModeChanged();
}

// From the keyboard, as a double-click on the bar does: its click, then its
// double-click.
void TForm1::ConvertAndStartPage() {
    Convert();
    StartPageSkeleton();
}

void TForm1::AddParagraphMark() {
    Guarded([&] { InsertParagraphMark(*Input); });
}

void TForm1::PageModeChanged() {
    const bool pageMode = InPageMode(*Input);
    SkeletonAction->setEnabled(!pageMode);
    ParagraphAction->setEnabled(pageMode);
}

void TForm1::Panel4Click() {
    Guarded([&] { services_.OpenUrl(UpdateSiteUrl()); });
}

// The click has opened the site once already; the double-click asks again.
void TForm1::Panel4DblClick() {
    Panel4Click();
}

// The pane has selected the double-clicked word.
void TForm1::InputDblClick() {
    if (InPageMode(*Input)) {
        AddParagraphMark();
    } else {
        PasteAndConvert();
    }
}

void TForm1::PasteAndConvert() {
    bool pasted = false;
    Guarded([&] {
        PasteText(*Input, services_.ClipboardText());
        pasted = true;
    });
    if (pasted) {
        Convert();
    }
}

void TForm1::OutputDblClick() {
    SaveResult();
}

void TForm1::SaveResult() {
    Guarded([&] { SavePaneText(*Output, countLine_, [&] { return services_.SaveDialog(this); }); });
}

// Files dropped on Input replace its text.
void TForm1::InputDragDrop(const QStringList& paths) {
    OpenFiles(paths);
}

void TForm1::OpenFiles(const QStringList& paths) {
    Guarded([&] {
        const TLoadedFiles loaded = LoadFiles(*Input, paths);
        if (!loaded.Unread.isEmpty() && services_.ShowError) {
            services_.ShowError(UnreadFilesText(loaded.Unread));
        }
        if (!loaded.Invalid.isEmpty() && services_.ShowNotice) {
            services_.ShowNotice(loaded.Invalid.join(u'\n'));
        }
    });
}

void TForm1::ShowRefusal(const QString& reason) {
    if (services_.ShowError) {
        services_.ShowError(reason);
    }
}

// Every change of the HTML box, by the user or the program, checks Text.
void TForm1::HTMLClick() {
    Guarded([&] { Text->setChecked(true); });
}

} // namespace quillaby
