#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// User notifications of the desktop. Main thread.
class NotificationCenter {
public:
    struct Request {
        QString identifier;
        QString title;
        QString body;
        std::optional<double> delaySeconds;  // none: at once
    };

    virtual ~NotificationCenter() = default;
    // Whether notifications can be shown at all.
    virtual QCoro::Task<bool> isAuthorized() = 0;
    // Shows or schedules the request; nothing on success, else why it failed.
    virtual QCoro::Task<std::optional<QString>> add(Request request) = 0;
};
