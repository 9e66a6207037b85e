/*
 * Gives the build-time update host, an https URL made of that host alone, and a call that passes a
 * URL to the desktop's opener.
 */
#include "window/updatesite.h"

#include "updatesite_config.h"

#include <QDesktopServices>
#include <QString>

namespace quillaby {

const char* UpdateHost() {
    return kUpdateHost;
}

QUrl UpdateSiteUrl() {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(kUpdateHost));
    return url;
}

void OpenUrlInBrowser(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace quillaby
