#pragma once

#include "engines/LLMSettings.h"
#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class MLXModelStore;

// What the local engine section shows and does, without widgets: which runtime answers chat,
// whether the local model server and the chosen runtime answer, which models the server holds,
// the one-click fixes (pick an installed model, let the program choose, start the server, pull
// the embedding model) and the in-process model's download state. Settings are written only
// through LLMSettingsStore::shared().save(), one field replaced in a copy of the current ones,
// exactly as given.
//
// Made as a shared object: the tasks the buttons start (model list, set-up, pull) and the
// runtime-change refreshes hold it, so they run to their end and still save after the section
// that showed them is gone. Lives on the main thread.
class LocalEngineModel : public QObject, public std::enable_shared_from_this<LocalEngineModel> {
    Q_OBJECT
public:
    // The section's items, top to bottom.
    enum class Item {
        header,
        status,
        embedRuntime,       // the embedding server's state under the on-device and in-process runtimes
        address,
        chatModel,
        mlxModel,
        embedModel,
        recommendation,     // the embedding-model pull row
        missingChatModel,
        missingEmbedModel,
        tools,              // refresh and set-up buttons, the set-up note
        modelHint,
        embedHint,
        explanation,
    };
    enum class Status { appleUnavailable, appleReady, mlx, server };
    enum class RecommendRow { pulling, installed, offer, empty };
    enum class MLXStatus { downloading, failed, ready, notDownloaded };
    enum class MLXDownloadRow { downloaded, offer, none };

    // What the section has found out; starts like this each time it is shown.
    struct State {
        bool localOnline = false;            // the chosen runtime answers
        QStringList localModels;             // installed on the server, in listing order
        bool localModelsProbed = false;      // the list has been fetched at least once
        std::optional<QString> autoConfigNote;
        std::optional<double> embedPullProgress;  // present while a pull runs
        std::optional<QString> embedPullError;
        bool autoConfigMissingEmbed = false;  // the last set-up found a chat model but no embedding model
        std::optional<QString> appleReason;   // localisation key, under the on-device runtime
        bool embedRuntimeOnline = false;      // the server (which serves embeddings for every runtime) answers
        bool embedInstalled = false;          // the server's program is on this machine
        bool operator==(const State&) const = default;
    };

    struct MissingModel {
        QString model;             // the stored name, trimmed
        QStringList alternatives;  // installed names to use instead; the first is offered
        bool operator==(const MissingModel&) const = default;
    };

    static constexpr int kTickMs = 5000;

    static std::shared_ptr<LocalEngineModel> create(AppLanguage lang);
    static std::shared_ptr<LocalEngineModel> create(AppLanguage lang, MLXModelStore& mlx);
    ~LocalEngineModel() override;

    AppLanguage language() const { return m_lang; }
    MLXModelStore& mlx() const { return m_mlx; }
    const State& state() const { return m_state; }
    LLMSettings settings() const;
    QString runtime() const;

    // --- Being shown ----------------------------------------------------------------------

    // The section came on screen: the state starts afresh, a stored runtime is ensured, then
    // refreshLocal() runs; the probe ticks and every later runtime change refreshes again.
    void appear();
    // Off screen: no more ticks or runtime refreshes; the appearance task writes nothing more.
    void disappear();
    bool isShown() const { return m_shown; }
    // The tick period, 5 s; shorter in tests.
    void setTickInterval(int ms);
    int tickInterval() const;

    // --- Operations -----------------------------------------------------------------------

    // Probes the server, the installation and the on-device model, then lists the models.
    QCoro::Task<void> refreshLocal();
    // The periodic probe: the server's reachability only.
    QCoro::Task<void> probeTick();
    // The refresh button: the model list only.
    QCoro::Task<void> refreshModelList();
    // The set-up button: saves the recommended chat model, and embedding model when one is
    // installed, and says what it did.
    QCoro::Task<void> applyRecommendedConfig();
    // Asks the server to download the recommended embedding model and follows its progress;
    // saves "bge-m3:latest" after success unless a name of that model is chosen.
    QCoro::Task<void> pullRecommendedEmbed();

    // The buttons: each starts its operation and keeps this model alive until it ends.
    void startRefreshModelList();
    void startApplyRecommendedConfig();
    void startPull();
    // Starts the installed server program; false when there is none.
    bool launchServer();
    // The in-process model's download: clears the last failure and starts it; and its cancel.
    void startMLXDownload();
    void cancelMLXDownload();

    // --- Settings -------------------------------------------------------------------------

    void setRuntime(const QString& runtime);
    void setLocalBaseURL(const QString& value);
    void setLocalChatModel(const QString& name);
    void setLocalEmbedModel(const QString& name);
    void setMLXModel(const QString& id);
    void setMLXMirror(const QString& address);

    // --- What to show ---------------------------------------------------------------------

    bool shows(Item item) const;
    Status status() const;
    RecommendRow recommendRow() const;
    // After a listing that found nothing (not under the on-device runtime).
    bool showsNoModels() const;
    std::optional<MissingModel> missingChatModel() const;
    std::optional<MissingModel> missingEmbedModel() const;
    // The menu entries of the two model fields.
    QStringList chatChoices() const;
    QStringList embedChoices() const;

    MLXStatus mlxStatus() const;
    MLXDownloadRow mlxDownloadRow() const;
    // "Model ready (2.3 GB)": the chosen model's size on disk.
    QString mlxReadyText() const;

    // The runtimes in picker order: "openai", "apple", "mlx".
    static QStringList runtimes();
    // Chat menu choices: names that are no embedding model and hold no "cloud"; special-purpose
    // ones only when nothing else is left; the fallback alone when no name is left at all.
    static QStringList chatCandidates(const QStringList& names, const QString& fallback);
    // Embedding menu choices: the embedding models, the fallback first when it is not among them.
    static QStringList embedCandidates(const QStringList& names, const QString& fallback);
    // The menu of a model field: the candidates, the trimmed current name first when it is not
    // among them.
    static QStringList modelChoices(const QStringList& candidates, const QString& current);
    // A progress fraction as a whole percentage, cut toward zero.
    static int percent(double fraction);

Q_SIGNALS:
    // The state, the settings or the in-process download changed.
    void changed();

private:
    LocalEngineModel(AppLanguage lang, MLXModelStore& mlx);

    // Applies `change` to a copy of the state; signals when anything differs.
    template <class Change>
    void update(Change change);
    // Saves the current settings with the one field `edit` replaces.
    template <class Edit>
    void change(Edit edit);
    void onSettingsChanged();
    // refreshLocal(), given up after each wait when `appearance` is no longer the current one.
    QCoro::Task<void> refresh(std::optional<quint64> appearance);
    bool stillAppearing(const std::optional<quint64>& appearance) const;
    std::optional<MissingModel> missing(const QString& stored, const QStringList& alternatives) const;

    static QCoro::Task<void> appearTask(std::shared_ptr<LocalEngineModel> self, quint64 appearance);

    AppLanguage m_lang;
    MLXModelStore& m_mlx;
    State m_state;
    bool m_shown = false;
    quint64 m_appearance = 0;
    QString m_observedRuntime;
    QTimer m_tick;
    QMetaObject::Connection m_settingsConnection;
};
