#include "dialogs/UnitOpenUrl.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenUrl(const QString& address) {
    // Addresses in the product data may lack a scheme ("www.example.com").
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}
