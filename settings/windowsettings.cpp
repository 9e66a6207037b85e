/*
 * Maps TWindowSettings onto six keys in three sections through TIniFile's integer and bool calls;
 * each read falls back on its own, and writes are only queued until UpdateFile.
 */
#include "settings/windowsettings.h"

namespace quillaby {

TWindowSettings ReadWindowSettings(TIniFile& file, const TWindowSettings& fallback) {
    TWindowSettings read;
    read.Place.Left = file.ReadInteger("window", "left", fallback.Place.Left);
    read.Place.Top = file.ReadInteger("window", "top", fallback.Place.Top);
    read.Place.Width = file.ReadInteger("window", "width", fallback.Place.Width);
    read.Place.Height = file.ReadInteger("window", "height", fallback.Place.Height);
    // Both boxes use the key "ch"; only the section tells them apart.
    read.Text = file.ReadBool("text", "ch", fallback.Text);
    read.Html = file.ReadBool("html", "ch", fallback.Html);
    return read;
}

void WriteWindowSettings(TIniFile& file, const TWindowSettings& settings, bool withPlace) {
    // UpdateFile touches only queued keys, so left and top keep whatever the file has.
    if (withPlace) {
        file.WriteInteger("window", "left", settings.Place.Left);
        file.WriteInteger("window", "top", settings.Place.Top);
    }
    file.WriteInteger("window", "width", settings.Place.Width);
    file.WriteInteger("window", "height", settings.Place.Height);
    file.WriteBool("text", "ch", settings.Text);
    file.WriteBool("html", "ch", settings.Html);
}

} // namespace quillaby
