#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// Opens files with their default application and shows them in the file manager, provided by the
// desktop layer. Main thread.
class FileLauncher {
public:
    virtual ~FileLauncher() = default;
    // False when nothing could open the file.
    virtual bool open(const QString& path) = 0;
    // Shows the file selected in the file manager; failures are not reported.
    virtual QCoro::Task<> reveal(QString path) = 0;
};
