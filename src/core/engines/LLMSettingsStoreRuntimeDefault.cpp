#include "engines/LLMSettingsStore.h"

#include "engines/LocalInferenceProvider.h"
#include "foundation/Defaults.h"

QCoro::Task<void> LLMSettingsStore::ensureRuntimeDefault()
{
    const QString key = QStringLiteral("plivet.local.chatRuntime");
    if (Defaults::shared().contains(key)) co_return;
    // Whatever runtime the settings hold in memory: the question is whether a server is there.
    const bool serverAnswers = co_await LocalInferenceProvider::serverAnswers();
    LLMSettings copy = settings();
    copy.localChatRuntime = serverAnswers ? QStringLiteral("openai") : QStringLiteral("mlx");
    save(copy);
}
