#pragma once

#include "foundation/CancelToken.h"
#include "foundation/PlivetError.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <optional>

// The downloaded in-process models: one folder per model under the user's data folder
// ("<data>/Plivet/MLXModels/<owner>--<name>"), fetched file by file from a model hub or a
// mirror of it. Publishes the progress, the file in transfer and the last failure. Lives on the
// main thread; one download runs at a time.
class MLXModelStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<double> downloadProgress READ downloadProgress WRITE setDownloadProgress NOTIFY
                   downloadProgressChanged)
    Q_PROPERTY(QString downloadingFile READ downloadingFile WRITE setDownloadingFile NOTIFY downloadingFileChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)

public:
    class MLXError : public PlivetError {
    public:
        enum class Kind { badModelID, mirrorHTTP, emptyRepo, repoNotFound };

        static MLXError badModelID(QString id);
        static MLXError mirrorHTTP(int status, QString detail);
        static MLXError emptyRepo(QString id);
        static MLXError repoNotFound(QString id);

        Kind kind() const { return m_kind; }
        int status() const { return m_status; }
        QString text() const { return m_text; }  // the id, or the detail of `mirrorHTTP`

        QString localizedDescription(AppLanguage lang) const override;
        bool operator==(const MLXError& other) const
        {
            return m_kind == other.m_kind && m_text == other.m_text && m_status == other.m_status;
        }

    private:
        MLXError(Kind kind, QString text, int status = 0) : m_kind(kind), m_text(std::move(text)), m_status(status) {}

        Kind m_kind;
        QString m_text;
        int m_status;
    };

    explicit MLXModelStore(QObject* parent = nullptr);
    ~MLXModelStore() override;
    static MLXModelStore& shared();

    // The models folder, created when missing.
    static QString modelsRoot();
    // A hub model id, trimmed: "name" or "owner/name", no part empty, "." or "..", no backslash.
    static bool isValidModelID(const QString& trimmedId);
    // The trimmed id with "/" written as "--".
    static QString folderName(const QString& id);
    // The model's folder (not created); none for an id that is not a hub model id.
    static std::optional<QString> modelFolder(const QString& id);
    // Whether the model's folder holds a ".safetensors" entry.
    static bool isDownloaded(const QString& id);
    // The bytes of the files directly in the model's folder; 0 when there is none.
    static qint64 diskUsage(const QString& id);

    // Cancels the running download and starts one for `id` (trimmed; a blank id starts
    // nothing) from `mirror`. Files already present with their listed size are not fetched
    // again, so a failed download continues where it stopped.
    void download(const QString& id, const QString& mirror);
    void cancelDownload();

    // Share of the listed bytes fetched (0 to 1), moved after each file; none while idle.
    std::optional<double> downloadProgress() const { return m_downloadProgress; }
    void setDownloadProgress(std::optional<double> value);
    // The listed path of the file being fetched, or of the last one after a failure.
    QString downloadingFile() const { return m_downloadingFile; }
    void setDownloadingFile(const QString& value);
    // The text of the last download failure; none after a success or a cancel.
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString>& value);

Q_SIGNALS:
    void downloadProgressChanged();
    void downloadingFileChanged();
    void lastErrorChanged();
    // A download run ended: finished, failed or cancelled.
    void downloadEnded();

private:
    QCoro::Task<void> run(QString id, QString mirror, CancelToken cancel);
    QCoro::Task<void> fetchAll(QString id, QString mirror, CancelToken cancel);

    std::optional<double> m_downloadProgress;
    QString m_downloadingFile;
    std::optional<QString> m_lastError;
    std::optional<CancelToken> m_downloadTask;
};
