#pragma once

#include <QMetaType>
#include <QString>

// How the application reaches language models: the cloud half (an OpenAI-compatible vendor) and
// the local half (a model server on this machine or the LAN, the on-device model, the in-process
// model). Every model call gets a copy of it; nothing else holds engine configuration.
struct LLMSettings {
    QString baseURL = defaultBaseURL();
    QString apiKey;
    QString model = QStringLiteral("gpt-4o-mini");
    bool usesCustomEndpoint = false;
    QString localBaseURL = QStringLiteral("http://127.0.0.1:11434/v1");
    QString localChatModel = QStringLiteral("qwen2.5:7b");
    QString localEmbedModel = QStringLiteral("bge-m3");
    QString localChatRuntime = QStringLiteral("mlx");  // "openai" (local server), "apple", "mlx"
    QString localMLXModel = QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit");
    QString localMLXMirror = defaultMLXMirror();

    bool operator==(const LLMSettings&) const = default;

    // The OpenAI endpoint, the same as that preset's base URL.
    static QString defaultBaseURL();
    static QString defaultMLXMirror();

    // The cloud settings can be used: a model, a base URL that parses, and a real key unless the
    // base is on this machine.
    bool isConfigured() const;
    bool isPlaceholderKey() const { return isPlaceholder(apiKey); }
    // The normalised base contains "127.0.0.1", "localhost" or "[::1]" anywhere.
    bool isLoopback() const;
    // Tencent Cloud's general API instead of the Hunyuan chat endpoint.
    bool looksLikeWrongTencentHost() const;
    // A Groq base with a key that is not a Groq key.
    bool groqNeedsRealKey() const;
    // A Groq key on another vendor's (non-loopback) base.
    bool keyDoesNotMatchHost() const;
    bool isGroqBase() const;

    // Empty after trimming, or one of the words users type for key-less servers ("ollama",
    // "local", "none", "n/a", "dummy", "placeholder", "custom"), in any letter case. Such keys are
    // never stored.
    static bool isPlaceholder(const QString& key);
    // Trimmed of white space and newlines, of every "/" at both ends, lower-cased.
    static QString normalizedBase(const QString& url);
    // Trimmed of white space and newlines, then of every "/" at both ends; case kept.
    static QString trimmedBase(const QString& url);
    // True when `key`, trimmed and lower-cased, has the form Groq gives its keys.
    static bool isGroqKey(const QString& key);
    static QString groqDomain();
};

Q_DECLARE_METATYPE(LLMSettings)
