#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

// A stored file that a reader could read only in part, or not at all: the reader kept what it
// could and left the file for the next write to set aside. The notice text is named by key, so
// the window says it in the interface language.
struct FileDamage {
    QString noticeKey;
    QStringList args;

    bool operator==(const FileDamage&) const = default;
};

// The damaged files the readers met, gathered from any thread until the window takes them. The
// same damage met again (a store read twice) is reported once per run.
class FileDamageReports : public QObject {
    Q_OBJECT
public:
    static FileDamageReports& shared();

    void report(const FileDamage& damage);
    // The reports not taken yet, oldest first.
    QList<FileDamage> take();

Q_SIGNALS:
    // Emitted from the main thread's event loop after a report.
    void reported();

private:
    std::mutex m_mutex;
    QList<FileDamage> m_seen;
    QList<FileDamage> m_waiting;
};
