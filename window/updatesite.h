// The maker's web site, where the user looks for an update.
#pragma once

#include <QUrl>

namespace quillaby {

// The host name of the update site, fixed when the program is built.
const char* UpdateHost();

// https://<update host>/
QUrl UpdateSiteUrl();

// Hands url to the desktop to open in the user's web browser. Whether that
// worked is not looked at: a site that does not open is no error of ours.
void OpenUrlInBrowser(const QUrl& url);

} // namespace quillaby
