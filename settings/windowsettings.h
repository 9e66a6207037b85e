// What the window keeps between runs, and how it is kept in the settings file.
#pragma once

#include "settings/inifile.h"

namespace quillaby {

// The file's name, beside the program.
inline constexpr const char* SettingsFileName = "quorvel.ini";

// The window's outer place and size, in pixels, frame included.
struct TWindowPlace {
    int Left = 220;
    int Top = 351;
    int Width = 426;
    int Height = 315;
    friend bool operator==(const TWindowPlace&, const TWindowPlace&) = default;
};

struct TWindowSettings {
    TWindowPlace Place;
    bool Text = false; // the Text box
    bool Html = false; // the HTML box
    friend bool operator==(const TWindowSettings&, const TWindowSettings&) = default;
};

// Reads the six keys in the order the window applies them: "window" left, top,
// width and height, then "text" ch and "html" ch. Each missing or unreadable
// value gives the one in fallback.
TWindowSettings ReadWindowSettings(TIniFile& file, const TWindowSettings& fallback);

// Collects the six keys in the same order; file.UpdateFile() writes them.
// Without withPlace, "window" left and top are not collected: the file keeps
// the place it has, or none.
void WriteWindowSettings(TIniFile& file, const TWindowSettings& settings, bool withPlace = true);

} // namespace quillaby
