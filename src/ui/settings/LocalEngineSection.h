#pragma once

#include "engines/LocalEngineModel.h"
#include "l10n/AppLanguage.h"
#include "l10n/LanguageStore.h"

#include <QMap>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class EmbedRecommendRow;
class LocalField;
class MLXModelBlock;
class MLXStatusBlock;
class MissingModelRow;
class QLabel;
class QToolButton;
class SegmentedControl;

// The form in which the user sets up the local engine: the chat runtime, the local server's
// address and model names, whether each runtime answers, the installed models and one-click
// fixes, the embedding-model pull and the in-process model's controls. A plain view over a
// LocalEngineModel; it makes no assumption about its host (the settings window or the
// onboarding). While it is shown the model probes the server every 5 seconds.
class LocalEngineSection : public QWidget {
    Q_OBJECT
public:
    // Opens a download page; the desktop's browser unless replaced.
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit LocalEngineSection(AppLanguage lang = LanguageStore::shared().language(), QWidget* parent = nullptr);
    ~LocalEngineSection() override;

    const std::shared_ptr<LocalEngineModel>& model() const { return m_model; }
    void setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

    // The container of one item (hidden when its condition does not hold).
    QWidget* item(LocalEngineModel::Item item) const { return m_items.value(item); }

    SegmentedControl* runtimePicker() const { return m_picker; }
    QWidget* statusRow(LocalEngineModel::Status status) const { return m_statusRows.value(status); }
    QLabel* statusText() const { return m_serverText; }
    QLabel* serverDot() const { return m_serverDot; }
    QToolButton* serverDownloadLink() const { return m_serverDownload; }
    QLabel* appleReasonText() const { return m_appleText; }
    QWidget* embedOnlineRow() const { return m_embedOnline; }
    QWidget* embedOfflineBlock() const { return m_embedOffline; }
    QLabel* embedOfflineText() const { return m_embedOfflineText; }
    QToolButton* launchButton() const { return m_launch; }
    QToolButton* embedDownloadLink() const { return m_embedDownload; }
    LocalField* addressField() const { return m_address; }
    LocalField* chatModelField() const { return m_chatModel; }
    LocalField* embedModelField() const { return m_embedModel; }
    EmbedRecommendRow* recommendRow() const { return m_recommend; }
    MissingModelRow* missingChatRow() const { return m_missingChat; }
    MissingModelRow* missingEmbedRow() const { return m_missingEmbed; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* autoConfigButton() const { return m_autoConfig; }
    QLabel* noModelsText() const { return m_noModels; }
    QLabel* autoConfigNote() const { return m_note; }
    QWidget* copyCommandRow() const { return m_copyRow; }
    QToolButton* copyButton() const { return m_copy; }
    MLXStatusBlock* mlxStatusBlock() const { return m_mlxStatus; }
    MLXModelBlock* mlxModelBlock() const { return m_mlxModel; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    QWidget* buildStatus();
    QWidget* buildEmbedRuntime();
    QWidget* buildTools();
    QToolButton* downloadLink(const QString& labelKey, QWidget* parent);
    QLabel* hint(const char* key, bool selectable);
    void sync();

    AppLanguage m_lang;
    std::shared_ptr<LocalEngineModel> m_model;
    LinkOpener m_opener;

    QMap<LocalEngineModel::Item, QWidget*> m_items;
    QMap<LocalEngineModel::Status, QWidget*> m_statusRows;
    SegmentedControl* m_picker = nullptr;
    QLabel* m_appleText = nullptr;
    QLabel* m_serverDot = nullptr;
    QLabel* m_serverText = nullptr;
    QToolButton* m_serverDownload = nullptr;
    QWidget* m_embedOnline = nullptr;
    QWidget* m_embedOffline = nullptr;
    QLabel* m_embedOfflineText = nullptr;
    QToolButton* m_launch = nullptr;
    QToolButton* m_embedDownload = nullptr;
    LocalField* m_address = nullptr;
    LocalField* m_chatModel = nullptr;
    LocalField* m_embedModel = nullptr;
    EmbedRecommendRow* m_recommend = nullptr;
    MissingModelRow* m_missingChat = nullptr;
    MissingModelRow* m_missingEmbed = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_autoConfig = nullptr;
    QLabel* m_noModels = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_copyRow = nullptr;
    QToolButton* m_copy = nullptr;
    MLXStatusBlock* m_mlxStatus = nullptr;
    MLXModelBlock* m_mlxModel = nullptr;
};
