#pragma once

#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"

#include <QString>

// Saves the shared engine settings with the local half given, as the settings window would (so
// the runtime counts as chosen), and reads back what was stored.
inline void saveLocalSettings(const QString& base, const QString& runtime,
                              const QString& chat = QStringLiteral("qwen2.5:7b"),
                              const QString& embed = QStringLiteral("bge-m3"))
{
    LLMSettings s = LLMSettingsStore::shared().settings();
    s.localBaseURL = base;
    s.localChatRuntime = runtime;
    s.localChatModel = chat;
    s.localEmbedModel = embed;
    LLMSettingsStore::shared().save(s);
}

// A stored user default as text; "<absent>" when there is none.
inline QString storedText(const QString& key) { return Defaults::shared().string(key).value_or(QStringLiteral("<absent>")); }
