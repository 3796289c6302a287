/*
 * Checks how a failed exchange with a model server becomes an LLMError with a readable text. HTTP
 * failures are mapped from the status, the body and the settings in use, and that mapping may
 * itself ask the server for its model list, so those cases run against a fake server and count the
 * requests. Transport failures are mapped from a ready-made exception and the base address alone.
 * The last test takes the missing-model error one step further, to settings repaired with a model
 * the server does offer.
 */
#include "engines/NetworkError.h"
#include "engines/VaultAskerClient.h"

#include "Await.h"
#include "FakeModelServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Response = FakeModelServer::Response;

enum class Base { cloud, loopback, groq };

// One failed reply (status and body), the settings it happened under, and what must come of it,
// including whether the mapping went back to the server for a model list.
struct Case {
    const char* name;
    int status;
    QString body;
    Base base;
    QString key;
    std::optional<Response> listing;  // the answer to GET /models; none: a 500
    LLMError expected;
    int listings;  // model-list requests made
};

// The letters run through the alphabet so that a cut at the wrong place or from the wrong end
// shows. The first 280 characters are ten whole alphabets (260) and then a to t.
QString thousand()
{
    QString s;
    for (int i = 0; i < 1000; ++i) s.append(QChar(u'a' + i % 26));
    return s;
}

TEST(ErrorMapping, EveryRule)
{
    // The model in the settings. The expected errors name this one, not the `x` that some bodies
    // mention.
    const QString model = QStringLiteral("gpt-4o-mini");
    const QString big = thousand();
    // More ids than the error text lists, so the limit of eight becomes visible.
    const QStringList twelve = {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12"};
    // Suggested on a Groq base when the listing fails or comes back empty. Another cloud base with
    // a failing listing has no such fallback and keeps the plain HTTP error.
    const QString groqFallback = QStringLiteral("openai/gpt-oss-20b, openai/gpt-oss-120b");
    // Many rows match two rules at once and fix which one wins. A gsk_ key on a base other than
    // Groq's beats even a 500; 401 and 403 beat phrases in the body; on a 400 a missing-model
    // phrase beats "too long"; a 503 stays a server error although its body says model_not_found.
    // A listing is requested just in the rows about a missing model on a base that is not
    // loopback, since a loopback base gets the missing local model error straight away.
    const Case cases[] = {
        {"401 with a matching key", 401, "whatever", Base::cloud, "sk-1", {}, LLMError::of(LLMError::Kind::badKey), 0},
        {"Groq key elsewhere, any status", 401, "x", Base::cloud, "gsk_1", {}, LLMError::of(LLMError::Kind::wrongProviderKey), 0},
        {"Groq key elsewhere, 500", 500, "x", Base::cloud, "gsk_1", {}, LLMError::of(LLMError::Kind::wrongProviderKey), 0},
        {"Groq key on Groq", 401, "x", Base::groq, "gsk_1", {}, LLMError::of(LLMError::Kind::badKey), 0},
        {"403 beats the balance phrase", 403, "Insufficient Balance", Base::cloud, "sk-1", {},
         LLMError::of(LLMError::Kind::badKey), 0},
        {"402", 402, "", Base::cloud, "sk-1", {}, LLMError::of(LLMError::Kind::paymentRequired), 0},
        {"429", 429, "slow down", Base::cloud, "sk-1", {}, LLMError::of(LLMError::Kind::rateLimited), 0},
        {"balance phrase on any status", 418, "Your INSUFFICIENT BALANCE", Base::cloud, "sk-1", {},
         LLMError::of(LLMError::Kind::paymentRequired), 0},
        {"400 context", 400, "This model's maximum context length is 8192 tokens", Base::cloud, "sk-1", {},
         LLMError::of(LLMError::Kind::contextTooLong), 0},
        {"400 too long", 400, "prompt is Too Long", Base::cloud, "sk-1", {}, LLMError::of(LLMError::Kind::contextTooLong), 0},
        {"400 exceeds", 400, "input exceeds the limit", Base::cloud, "sk-1", {}, LLMError::of(LLMError::Kind::contextTooLong), 0},
        {"400 other, cut to 280", 400, big, Base::cloud, "sk-1", {}, LLMError::badRequest(big.left(280)), 0},
        {"400 model does not exist lists models", 400, "The model `x` does not exist", Base::cloud, "sk-1",
         modelList({"a", "b", "c"}), LLMError::modelNotFound(model, "a, b, c"), 1},
        {"400 model_not_found beats context words", 400, "model_not_found: prompt too long", Base::cloud, "sk-1",
         modelList({"a"}), LLMError::modelNotFound(model, "a"), 1},
        {"404 cloud, only the first eight", 404, "no such model", Base::cloud, "sk-1", modelList(twelve),
         LLMError::modelNotFound(model, "m1, m2, m3, m4, m5, m6, m7, m8"), 1},
        {"404 cloud, listing filtered", 404, "", Base::cloud, "sk-1", modelList({"whisper-large-v3", "llama-guard-4", "b"}),
         LLMError::modelNotFound(model, "b"), 1},
        {"404 loopback is a missing local model", 404, "", Base::loopback, "", {}, LLMError::localModelMissing(model), 0},
        {"loopback, try pulling", 422, "model 'x' not found, try pulling it first", Base::loopback, "", {},
         LLMError::localModelMissing(model), 0},
        {"404 Groq, failing listing", 404, "gone", Base::groq, "gsk_1", std::nullopt,
         LLMError::modelNotFound(model, groqFallback), 1},
        {"404 Groq, empty listing", 404, "gone", Base::groq, "gsk_1", modelList({}), LLMError::modelNotFound(model, groqFallback), 1},
        {"404 cloud, failing listing", 404, "gone", Base::cloud, "sk-1", std::nullopt, LLMError::http(404, "gone"), 1},
        {"403 not have access is still a key error", 403, "you do not have access", Base::cloud, "sk-1", {},
         LLMError::of(LLMError::Kind::badKey), 0},
        {"409 not have access lists", 409, "You do not have access to model x", Base::cloud, "sk-1", modelList({"z"}),
         LLMError::modelNotFound(model, "z"), 1},
        {"503", 503, "model_not_found", Base::cloud, "sk-1", {}, LLMError::serverError(503), 0},
        {"500 loopback", 500, "not found", Base::loopback, "", {}, LLMError::serverError(500), 0},
        {"418 unknown, cut to 280", 418, big, Base::cloud, "sk-1", {}, LLMError::http(418, big.left(280)), 0},
    };
    for (const Case& c : cases) {
        // A new server for each row, so the listing count starts at zero and no reply carries
        // over.
        FakeModelServer server;
        // The Groq rows carry groq.com in the path of an ordinary cloud base, which is enough for
        // the mapping to accept a gsk_ key there.
        const QString path = c.base == Base::groq ? QStringLiteral("/groq.com/openai/v1") : QStringLiteral("/v1");
        // A reply is registered even for rows that expect no listing; an unwanted request is then
        // caught by the count at the end. A row with no listing differs from one with an empty
        // list: the first answers 500, the second succeeds with nothing in it.
        server.on("GET", path + QStringLiteral("/models"), c.listing.value_or(Response::text("down", 500)));
        const QString base = c.base == Base::loopback ? loopbackBase(server, path) : cloudBase(server, path);
        const LLMSettings s = settingsFor(base, c.key, model);
        const auto mapped = run(VaultAsker::mapHTTPError(c.status, c.body, s));
        // The LLMError is the result of a mapping that succeeded, even where the listing behind it
        // failed. The check must stop the test here because the next line dereferences the value.
        ASSERT_TRUE(mapped.value) << c.name;
        const LLMError& got = *mapped.value;
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.localizedDescription(AppLanguage::en).toStdString();
        EXPECT_EQ(server.requests(path + QStringLiteral("/models")).size(), c.listings) << c.name;
    }
}

// Fixes the exact English wording with the arguments put in place. The model of localModelMissing
// has to appear twice, once in the sentence and once in the pull command the user is to copy.
TEST(ErrorMapping, EnglishDescriptions)
{
    const struct {
        LLMError error;
        const char* text;
    } cases[] = {
        {LLMError::http(418, "teapot"), "HTTP 418: teapot"},
        {LLMError::localModelMissing("llama3.2"),
         "Connected to Ollama but model llama3.2 is missing. Run in terminal: ollama pull llama3.2"},
        {LLMError::modelNotFound("x", "a, b"), "Model x is not available for this account. Switch to: a, b"},
        {LLMError::badRequest("bad"), "The provider rejected the request (HTTP 400): bad"},
        {LLMError::of(LLMError::Kind::notConfigured), "Please enter both API Key and model name."},
        {LLMError::of(LLMError::Kind::badURL), "API address is invalid."},
        {LLMError::of(LLMError::Kind::badKey), "This Key was rejected. Make sure it is from the console of the selected service."},
        {LLMError::of(LLMError::Kind::rateLimited),
         "Rate limit or quota reached (HTTP 429): wait a few seconds and retry, or check your balance and limits in the "
         "provider console."},
        {LLMError::of(LLMError::Kind::paymentRequired),
         "Insufficient balance or paid tier not enabled (HTTP 402): top up at the provider console and retry."},
        {LLMError::of(LLMError::Kind::contextTooLong),
         "The request exceeds the model's context window: narrow the selected files or ask a shorter question."},
        {LLMError::localUnreachable(1234),
         "Nothing is listening on local port 1234. Install and start Ollama (https://ollama.com), run ollama pull "
         "llama3.2 in a terminal, and try again once it is running — or use Groq."},
        {LLMError::localTimedOut("127.0.0.1:1234"),
         "The local model server at 127.0.0.1:1234 did not answer in time. It may still be loading the model or be busy "
         "with another request; try again in a moment."},
        {LLMError::localBadReply("127.0.0.1:1234"),
         "Something answers at 127.0.0.1:1234, but its reply could not be read: it is not a model server's. Check the "
         "address in Settings."},
        {LLMError::keyRedirectRefused("http://127.0.0.1:1234", "https://127.0.0.1:8443"),
         "Your API key was not sent: http://127.0.0.1:1234 redirected the request to https://127.0.0.1:8443, another "
         "address. A key is sent only to the address it was entered for."},
    };
    // Read as UTF-8 because one of the texts holds a dash outside ASCII.
    for (const auto& c : cases) EXPECT_EQ(c.error.localizedDescription(AppLanguage::en), QString::fromUtf8(c.text));
    // These three are checked just for not starting with "llm.", so their wording can change
    // without touching this test.
    for (LLMError::Kind kind : {LLMError::Kind::localHTTPBlocked, LLMError::Kind::wrongProviderKey, LLMError::Kind::empty}) {
        const QString text = LLMError::of(kind).localizedDescription(AppLanguage::en);
        EXPECT_FALSE(text.startsWith(QLatin1String("llm."))) << text.toStdString();
    }
    // The http case is the same in every language.
    EXPECT_EQ(LLMError::http(500, "x").localizedDescription(AppLanguage::ja), QStringLiteral("HTTP 500: x"));
}

// On a loopback base each failure says what happened at that port; only a refused connection says
// nothing listens there. Elsewhere every failure comes through unchanged.
TEST(ErrorMapping, TransportFailures)
{
    // No server runs in this test: the mapping gets an exception and the settings, and the port in
    // the expected errors is read from the base address.
    const LLMSettings loopback = settingsFor(QStringLiteral("http://127.0.0.1:1234/v1"), {});
    const LLMSettings remote = settingsFor(QStringLiteral("https://api.openai.com/v1"));
    // Wraps the error as a caught exception would arrive. The Qt code matters for Code::other:
    // with ProtocolFailure it means an unreadable reply on loopback, while with the default
    // unknown error it is passed on.
    auto net = [](NetworkError::Code code, QNetworkReply::NetworkError qt = QNetworkReply::UnknownNetworkError) {
        return std::make_exception_ptr(NetworkError(code, QStringLiteral("x"), qt));
    };
    using C = NetworkError::Code;
    const struct {
        std::exception_ptr error;
        std::optional<LLMError> expected;  // none: passed on unchanged
    } cases[] = {
        {net(C::cannotConnectToHost), LLMError::localUnreachable(1234)},
        {net(C::timedOut), LLMError::localTimedOut(QStringLiteral("127.0.0.1:1234"))},
        {net(C::networkConnectionLost), LLMError::localBadReply(QStringLiteral("127.0.0.1:1234"))},
        {net(C::other, QNetworkReply::ProtocolFailure), LLMError::localBadReply(QStringLiteral("127.0.0.1:1234"))},
        {net(C::cannotFindHost), std::nullopt},
        {net(C::dnsLookupFailed), std::nullopt},
        {net(C::notConnectedToInternet), std::nullopt},
        {net(C::secureConnectionFailed), std::nullopt},
        {net(C::other), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::exception_ptr mapped = VaultAsker::mapTransport(c.error, loopback);
        // For rows without an expected error the type of the exception is checked, not its code.
        if (c.expected)
            EXPECT_EQ(asLLMError(mapped), *c.expected);
        else
            EXPECT_TRUE(holds<NetworkError>(mapped));
        // The same failure on a remote base stays a NetworkError, also in the rows that are
        // translated on loopback.
        EXPECT_TRUE(holds<NetworkError>(VaultAsker::mapTransport(c.error, remote)));
    }
    // The port a base names, or the scheme's own.
    EXPECT_EQ(asLLMError(VaultAsker::mapTransport(net(C::cannotConnectToHost), settingsFor(QStringLiteral("http://localhost/v1"), {}))),
              LLMError::localUnreachable(80));
    // An IPv6 host keeps its brackets in the text; without them the port could not be told from
    // the address.
    EXPECT_EQ(asLLMError(VaultAsker::mapTransport(net(C::timedOut), settingsFor(QStringLiteral("http://[::1]:8080/v1"), {}))),
              LLMError::localTimedOut(QStringLiteral("[::1]:8080")));
    // A cancelled call is not a failure of the server, so it keeps its type even on a loopback
    // base.
    EXPECT_TRUE(holds<CancelledError>(VaultAsker::mapTransport(std::make_exception_ptr(CancelledError()), loopback)));
}

// repairedSettings gives a copy of the settings with another model, or nothing. Nothing comes back
// for a different kind of error, for a list that offers just the failed model, for an empty list
// and for a listing that fails.
TEST(ErrorMapping, RepairOnlyAfterAMissingModel)
{
    FakeModelServer server;
    server.on("GET", QStringLiteral("/v1/models"), modelList({"whisper-1", "gpt-4o-mini", "openai/gpt-oss-120b"}));
    const LLMSettings s = settingsFor(cloudBase(server), QStringLiteral("sk-1"), QStringLiteral("gone-model"));

    auto none = QCoro::waitFor(
        VaultAsker::repairedSettings(s, std::make_exception_ptr(LLMError::of(LLMError::Kind::rateLimited))));
    EXPECT_FALSE(none);
    // A rate limit is no reason to change the model, and this is decided before any request is
    // made.
    EXPECT_EQ(server.requestCount(), 0);

    auto repaired = QCoro::waitFor(
        VaultAsker::repairedSettings(s, std::make_exception_ptr(LLMError::modelNotFound("gone-model", "x"))));
    ASSERT_TRUE(repaired);
    // Comparing whole settings shows that the model is the one field the repair touches.
    LLMSettings expected = s;
    expected.model = QStringLiteral("openai/gpt-oss-120b");  // earlier in the preference list
    EXPECT_EQ(*repaired, expected);

    server.reset();
    // The server still lists the model that failed, so there is nothing to switch to.
    server.on("GET", QStringLiteral("/v1/models"), modelList({"gone-model"}));
    EXPECT_FALSE(QCoro::waitFor(
        VaultAsker::repairedSettings(s, std::make_exception_ptr(LLMError::modelNotFound("gone-model", "x")))));
    server.reset();
    server.on("GET", QStringLiteral("/v1/models"), modelList({}));
    EXPECT_FALSE(QCoro::waitFor(
        VaultAsker::repairedSettings(s, std::make_exception_ptr(LLMError::modelNotFound("gone-model", "x")))));
    server.reset();
    // A refused listing means no repair rather than an exception out of the call.
    server.on("GET", QStringLiteral("/v1/models"), Response::text("no", 401));
    EXPECT_FALSE(QCoro::waitFor(
        VaultAsker::repairedSettings(s, std::make_exception_ptr(LLMError::modelNotFound("gone-model", "x")))));
    // Counted since the last reset: the failed listing is asked for once and not retried.
    EXPECT_EQ(server.requestCount(), 1);
}

}  // namespace
