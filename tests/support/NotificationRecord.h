#pragma once
// One Notify call as the notification recorder received it.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace nifcheck {

struct NotificationRecord {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    // The "image-data" hint as an image; null when the hint is missing or malformed.
    QImage image;
};

} // namespace nifcheck
