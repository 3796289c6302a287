/*
 * Declares a status display that keeps a container for each state and switches between them. It
 * does not subscribe to the LocalEngineModel, so its owner has to call sync() after each change
 * that should be seen.
 */
#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class LocalEngineModel;
class QLabel;
class QProgressBar;
class QToolButton;

// The in-process model's status line: download progress with Cancel, the last failure, ready
// with its size on disk, or not downloaded yet.
class MLXStatusBlock : public QWidget {
    Q_OBJECT
public:
    explicit MLXStatusBlock(LocalEngineModel& model, QWidget* parent = nullptr);

    // The constructor hides none of the rows, so a first call is needed before showing the block;
    // otherwise the four states appear together.
    void sync();

    QWidget* downloadingRow() const { return m_downloading; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }
    QToolButton* cancelButton() const { return m_cancel; }
    QLabel* fileLabel() const { return m_file; }
    QWidget* failedRow() const { return m_failed; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* readyRow() const { return m_ready; }
    QLabel* readyLabel() const { return m_readyText; }
    QWidget* notDownloadedRow() const { return m_notDownloaded; }

private:
    // Not owned; the Cancel handler and sync() use it, so it must outlive this block.
    LocalEngineModel& m_model;
    AppLanguage m_lang;
    QWidget* m_downloading = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QToolButton* m_cancel = nullptr;
    QLabel* m_file = nullptr;
    QWidget* m_failed = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_ready = nullptr;
    QLabel* m_readyText = nullptr;
    QWidget* m_notDownloaded = nullptr;
};
