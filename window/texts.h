// The texts the window shows: captions, hints, the help text and the messages.
#pragma once

#include <QString>

#include <cstddef>

namespace quillaby {

inline constexpr char kApplicationTitle[] = "Quillaby";
inline constexpr char kConvertBarCaption[] = "Click to Convert from Text to HTML";
inline constexpr char kTextCaption[] = " &Text";
inline constexpr char kHtmlCaption[] = "<t&ag>";
inline constexpr char kNoTextMessage[] = "No Text to Convert";

// What assistive technology calls the parts that have no caption of their own.
inline constexpr char kInputName[] = "Web text to convert";
inline constexpr char kOutputName[] = "Result";
inline constexpr char kOptionsAreaName[] = "Look for an update";

inline constexpr char kInputHint[] =
    "Paste web text or double click for automatic conversion. If window is green, double-click "
    "will enter <p> tag.";
inline constexpr char kOutputHint[] =
    "Result window is automatically saved in clipboard. Double click to save result to file.";
inline constexpr char kConvertBarHint[] =
    "Click once to convert text in upper window. Result is saved in clipboard. Double-click to add "
    "basic web page tags in blank window.";
inline constexpr char kTextHint[] =
    "If checked, alpha characters will be converted in addition to numbers.";
inline constexpr char kHtmlHint[] = "If checked, information inside tags will be converted.";

// The options area's hint: an invitation to look for an update on host.
QString OptionsHint(const QString& host);

// The 36 lines that the result pane shows until the first conversion, each
// followed by CR LF.
QString HelpText();

// The line that follows a conversion: "14 characters" (plural for every number).
QString CountLine(std::size_t consumed);

// What the error box says for an error's text: the text with a full stop added
// unless its last character already sorts at or before ".".
QString ErrorBoxText(const QString& message);

} // namespace quillaby
