/*
 * Checks which addresses and models local mode refuses, and the texts of the two errors a user may
 * see. The GuardTest cases save an address and model names, call assertLocalOnly() and look at the
 * LocalOnlyViolation it throws; no server is needed. The other cases build the errors directly and
 * compare whole English sentences, so a change of wording has to be made here too.
 */
#include "engines/LocalEngineOfflineError.h"
#include "engines/LocalOnlyViolation.h"

#include "LocalEngine.h"

namespace {

// Turns the exception into a value, so a case can check both outcomes; nullopt means the settings
// were accepted. Exceptions of another type are not caught and fail the test.
std::optional<LocalOnlyViolation> violation()
{
    try {
        LocalInferenceProvider::assertLocalOnly();
    } catch (const LocalOnlyViolation& e) {
        return e;
    }
    return std::nullopt;
}

using GuardTest = LocalEngineTest;

TEST_F(GuardTest, BaseLosesSurroundingBlanksAndSlashesOnly)
{
    configure(QStringLiteral(" http://127.0.0.1:11434/v1//"));
    EXPECT_EQ(LocalInferenceProvider::base(), QStringLiteral("http://127.0.0.1:11434/v1"));
    configure(QStringLiteral("/"));
    EXPECT_EQ(LocalInferenceProvider::base(), QString());
    // The blank after the last slash has to go before the slash can be seen as trailing. Upper
    // case in the scheme, host and path is kept.
    configure(QStringLiteral("\n HTTP://Studio.local:1234/Api/ "));
    EXPECT_EQ(LocalInferenceProvider::base(), QStringLiteral("HTTP://Studio.local:1234/Api"));
}

TEST_F(GuardTest, AcceptsOnlyThisMachineAndTheLan)
{
    struct Case {
        const char* base;
        // The host as the URL parser gives it, not as typed: "API.Example.COM" is reported in
        // lower case.
        const char* refusedHost;  // nullptr: accepted
    };
    const Case cases[] = {
        {"http://localhost:11434/v1", nullptr},
        {"http://LOCALHOST:11434", nullptr},
        {"http://127.0.0.1:11434/v1", nullptr},
        {"http://[::1]:11434/v1", nullptr},
        {"http://[0:0:0:0:0:0:0:1]:8080", nullptr},
        {"http://0.0.0.0:11434", nullptr},
        {"http://studio.local:1234/v1", nullptr},
        {"http://Mac-Mini.LOCAL:1234", nullptr},
        {"http://10.0.0.5:11434/v1", nullptr},
        {"http://10.255.1.1", nullptr},
        {"http://172.16.0.1/v1", nullptr},
        {"http://172.31.255.254/v1", nullptr},
        {"http://192.168.1.20:8000/v1", nullptr},
        {"http://172.32.0.1/v1", "172.32.0.1"},
        {"http://172.15.0.1/v1", "172.15.0.1"},
        {"http://192.169.0.1/v1", "192.169.0.1"},
        {"http://127.0.0.2:11434", "127.0.0.2"},
        {"http://169.254.10.1", "169.254.10.1"},
        {"http://8.8.8.8/v1", "8.8.8.8"},
        {"https://api.example.com/v1", "api.example.com"},
        {"https://API.Example.COM/v1", "api.example.com"},
        {"http://10.abc.1.1", "10.abc.1.1"},
        // Names that only look numeric are looked up and may point anywhere.
        {"http://10.1.example.com/v1", "10.1.example.com"},
        {"http://192.168.evil.com", "192.168.evil.com"},
        {"http://10.0.0.256/v1", "10.0.0.256"},
        {"http://10.0.0.1./v1", "10.0.0.1."},
        {"http://10.0.0.1.5/v1", "10.0.0.1.5"},
        // Octal and hex forms are read by the URL parser as the address they reach.
        {"http://010.1.1.1/", "8.1.1.1"},
        {"http://0x0a.1.1.1/", nullptr},
    };
    for (const Case& c : cases) {
        configure(QString::fromUtf8(c.base));
        const auto refused = violation();
        if (!c.refusedHost) {
            // The text after << is evaluated only when the check fails, so the optional is not
            // dereferenced while it is empty.
            EXPECT_FALSE(refused) << c.base << " refused as " << refused->value().toStdString();
            continue;
        }
        ASSERT_TRUE(refused) << c.base;
        EXPECT_EQ(refused->kind(), LocalOnlyViolation::Kind::remoteHost) << c.base;
        EXPECT_EQ(refused->value(), QString::fromUtf8(c.refusedHost)) << c.base;
    }
}

TEST_F(GuardTest, AnAddressWithoutHostIsRefusedAsStored)
{
    for (const QString& stored : {QStringLiteral(" localhost:11434 "), QStringLiteral("http:///v1"), QString()}) {
        configure(stored);
        const auto refused = violation();
        ASSERT_TRUE(refused) << stored.toStdString();
        EXPECT_EQ(refused->kind(), LocalOnlyViolation::Kind::remoteHost);
        // With no host to name, the error carries the stored text, blanks included.
        EXPECT_EQ(refused->value(), stored);
    }
}

TEST_F(GuardTest, CloudRelayedModelsAreRefusedFirst)
{
    // The address would be refused too, so the kind shows that the models are checked first. The
    // ending is found in spite of case and blanks, and the name is reported trimmed but in its own
    // case.
    configure(QStringLiteral("https://api.example.com"), QStringLiteral("openai"), QStringLiteral("  GPT-OSS:120B:Cloud \n"));
    auto refused = violation();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), LocalOnlyViolation::Kind::cloudModel);
    EXPECT_EQ(refused->value(), QStringLiteral("GPT-OSS:120B:Cloud"));

    // ":cloud" counts only at the very end of the name; "qwen3:cloud-lite" goes on after it and
    // passes.
    configure(QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("openai"), QStringLiteral("qwen3:cloud-lite"));
    EXPECT_FALSE(violation());

    // The embedding model is checked even when only chat is used.
    configure(QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("openai"), QStringLiteral("qwen3:8b"),
              QStringLiteral("bge-m3:cloud"));
    refused = violation();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value(), QStringLiteral("bge-m3:cloud"));
}

TEST(LocalOnlyViolation, NamesWhatWasRefused)
{
    EXPECT_EQ(LocalOnlyViolation::remoteHost(QStringLiteral("8.8.8.8")).localizedDescription(AppLanguage::en),
              QStringLiteral("Local mode accepts only this machine or your LAN; the request to 8.8.8.8 was blocked "
                             "(rule: never go online)."));
    EXPECT_EQ(LocalOnlyViolation::cloudModel(QStringLiteral("kimi:cloud")).localizedDescription(AppLanguage::en),
              QStringLiteral("Model kimi:cloud is a cloud model (traffic goes through the vendor); blocked in local mode."));
    // Every translation has to keep the place for the host, or the user would not learn what was
    // blocked.
    for (AppLanguage lang : AppLanguages::allCases())
        EXPECT_TRUE(LocalOnlyViolation::remoteHost(QStringLiteral("h.example")).localizedDescription(lang).contains(
            QStringLiteral("h.example")));
}

TEST(LocalEngineOfflineError, DescribesWhatTheServerSaid)
{
    const QString offline = QStringLiteral(
        "Local inference engine not responding (qwen3:8b). Make sure the local runtime (Ollama / LM Studio / MLX etc.) is "
        "running with that model loaded.");
    const QString longText(1000, QLatin1Char('x'));
    struct Case {
        std::optional<QString> detail;
        QString expected;
    };
    // The detail is searched in order: error.message, then error as a string, then message,
    // skipping empty ones. If none is found, the raw text is shown, trimmed and cut to 200
    // characters. "not found" in any case switches to the other sentence, which takes the quoted
    // name from the detail, here "llama3:70b", or else the name given to the error, "qwen3:8b".
    const Case cases[] = {
        {std::nullopt, offline},
        {QStringLiteral("  "), offline},
        {QStringLiteral("{\"error\":{\"message\":\"busy loading\"}}"), offline + QStringLiteral(" \u2014 busy loading")},
        {QStringLiteral("{\"error\":\"overloaded\"}"), offline + QStringLiteral(" \u2014 overloaded")},
        {QStringLiteral("{\"message\":\"try later\"}"), offline + QStringLiteral(" \u2014 try later")},
        {QStringLiteral("{\"error\":\"\",\"message\":\"fallback\"}"), offline + QStringLiteral(" \u2014 fallback")},
        {QStringLiteral("{\"error\":{}}"), offline + QStringLiteral(" \u2014 {\"error\":{}}")},
        {QStringLiteral(" plain words \n"), offline + QStringLiteral(" \u2014 plain words")},
        {longText, offline + QStringLiteral(" \u2014 ") + QString(200, QLatin1Char('x'))},
        {QStringLiteral("{\"error\":\"model \\\"llama3:70b\\\" not found, try pulling it first\"}"),
         QStringLiteral("Local model llama3:70b is not installed: run ollama pull llama3:70b in Terminal, or pick an "
                        "installed model in Settings \u2192 AI Engine.")},
        {QStringLiteral("Model NOT FOUND"),
         QStringLiteral("Local model qwen3:8b is not installed: run ollama pull qwen3:8b in Terminal, or pick an installed "
                        "model in Settings \u2192 AI Engine.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalEngineOfflineError(QStringLiteral("qwen3:8b"), c.detail).localizedDescription(AppLanguage::en),
                  c.expected)
            << c.detail.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(LocalEngineOfflineError, CleansDetails)
{
    // A message found in JSON is kept as it is, however long.
    const QString longMessage(300, QLatin1Char('m'));
    EXPECT_EQ(LocalEngineOfflineError::cleanDetail(QStringLiteral("{\"message\":\"") + longMessage + QStringLiteral("\"}")),
              longMessage);
    // Only raw text is trimmed; a message taken from JSON keeps its blanks.
    EXPECT_EQ(LocalEngineOfflineError::cleanDetail(QStringLiteral("{\"error\":{\"message\":\" spaced \"}}")),
              QStringLiteral(" spaced "));
    // A JSON body already cut to 200 characters no longer parses and shows as raw text.
    const QString cutJson = (QStringLiteral("{\"error\":{\"message\":\"") + QString(400, QLatin1Char('e'))).left(200);
    EXPECT_EQ(LocalEngineOfflineError::cleanDetail(cutJson), cutJson);
    // Characters are counted as the user sees them.
    const QString flags = QString::fromUtf8("\U0001F1EF\U0001F1F5").repeated(250);
    EXPECT_EQ(LocalEngineOfflineError::cleanDetail(flags), QString::fromUtf8("\U0001F1EF\U0001F1F5").repeated(200));
}

TEST(LocalEngineOfflineError, ReadsTheMissingModelsName)
{
    // The word model, a quoted name and "not found" must follow each other with nothing but blanks
    // or line breaks between them. The name is trimmed, and one made of blanks alone counts as no
    // name, so that no empty name gets into the install command.
    EXPECT_EQ(LocalEngineOfflineError::modelName(QStringLiteral("model \"qwen3:8b\" not found")), QStringLiteral("qwen3:8b"));
    EXPECT_EQ(LocalEngineOfflineError::modelName(QStringLiteral("model \" a b \"\n  not found")), QStringLiteral("a b"));
    EXPECT_EQ(LocalEngineOfflineError::modelName(QStringLiteral("model \"   \" not found")), std::nullopt);
    EXPECT_EQ(LocalEngineOfflineError::modelName(QStringLiteral("model qwen3 not found")), std::nullopt);
    // A quoted name is not enough: the word model is missing before it, and "is" stands in
    // between.
    EXPECT_EQ(LocalEngineOfflineError::modelName(QStringLiteral("\"x\" is not found")), std::nullopt);
}

}  // namespace
