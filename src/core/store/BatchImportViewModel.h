#pragma once

#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ImportPanel;
class VaultManager;

// The store behind batch imports of folders and zip archives: the import command's panel and the
// folders and archives dropped on the main window come here. One batch runs at a time; the
// archive importer works in the background while its progress is published here in the order it
// was made, then the vault store registers the findings. Single files chosen in the panel go to
// the vault store's ordinary ingest. Lives on the main thread; nothing is persisted.
class BatchImportViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isImporting READ isImporting WRITE setIsImporting NOTIFY isImportingChanged)

public:
    explicit BatchImportViewModel(QObject* parent = nullptr);
    ~BatchImportViewModel() override;

    // Published state. Setters emit only when the value changes.
    // Fraction (0 to 1) of the running or last batch; kept when the batch ends.
    double progress() const { return m_progress; }
    void setProgress(double value);
    // The latest progress, hint, result or failure text.
    const QString& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(const QString& value);
    // True from the start of a batch until its work has ended.
    bool isImporting() const { return m_isImporting; }
    void setIsImporting(bool value);

    // The panel the interface provides; without one the import command does nothing.
    void setPanel(std::shared_ptr<ImportPanel> panel);

    // The import command: shows the panel, then sends zip archives and plain folders to
    // importSources and everything else (files, document packages, items gone meanwhile) to
    // VaultManager::ingest, which runs beside the batch. A dismissed panel changes nothing.
    void importWithPanel(VaultManager& vault);
    // Starts a batch of the zip archives and plain folders among `urls`, archives first, each
    // group in the given order; other items are ignored. No archive or folder: the hint text and
    // nothing else. A batch already running: nothing at all. The task returns to the caller at
    // its first wait and ends when the findings are registered (result text; notice and alert
    // when duplicates were skipped) or the run failed (its description here and in the store's
    // lastError); callers need not keep it. `kept` (stand-ins the urls name) is held until then.
    QCoro::Task<> importSources(QStringList urls, VaultManager& vault, std::shared_ptr<const void> kept = {});

    // A zip archive (by extension, or by its first bytes unless a zip-based document), or an
    // existing folder that is not an iWork document.
    static bool isArchive(const QString& path);
    static bool isPlainFolder(const QString& path);
    // "Drop a .zip archive or a folder to import." and its Japanese and Chinese forms.
    static QString hintText(AppLanguage lang);

Q_SIGNALS:
    void progressChanged(double value);
    void statusMessageChanged(const QString& value);
    void isImportingChanged(bool value);

private:
    struct Reports;
    void applyReports(Reports& reports);

    double m_progress = 0;
    QString m_statusMessage;
    bool m_isImporting = false;
    std::shared_ptr<ImportPanel> m_panel;
};
