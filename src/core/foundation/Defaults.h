#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// The user's settings: a typed key-value store kept in one JSON file, written atomically on every
// change. Values keep their JSON type, so a Boolean stays apart from the text "true" and a list
// of strings from a string; binary data is stored as base64 text.
class Defaults : public QObject {
    Q_OBJECT
public:
    explicit Defaults(QString filePath, QObject* parent = nullptr);

    // "$XDG_CONFIG_HOME/Plivet/defaults.json".
    static QString defaultPath();
    static Defaults& shared();
    // Opens the shared store again at the current default path (tests point HOME elsewhere).
    static void resetShared();

    QString filePath() const { return m_path; }
    void reload();

    bool contains(const QString& key) const;
    // Undefined when absent.
    QJsonValue value(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    QStringList keys() const;

    void setValue(const QString& key, const QJsonValue& value);
    void setBool(const QString& key, bool v) { setValue(key, QJsonValue(v)); }
    void setString(const QString& key, const QString& v) { setValue(key, QJsonValue(v)); }
    void setStringList(const QString& key, const QStringList& v);
    void setInteger(const QString& key, qint64 v) { setValue(key, QJsonValue(v)); }
    void setDouble(const QString& key, double v) { setValue(key, QJsonValue(v)); }
    void setData(const QString& key, const QByteArray& v) { setValue(key, QJsonValue(QString::fromLatin1(v.toBase64()))); }
    void remove(const QString& key);

    // The last write error, empty when the file was written.
    QString lastError() const;

Q_SIGNALS:
    void changed(const QString& key);

private:
    void persistLocked();

    QString m_path;
    mutable std::mutex m_mutex;
    QJsonObject m_values;
    bool m_unreadable = false;  // the file held something we could not parse: keep it aside
    QString m_lastError;
};
