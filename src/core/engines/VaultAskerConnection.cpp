// The settings window's connection test.
#include "engines/VaultAskerClient.h"

#include "engines/LLMCatalog.h"
#include "foundation/Text.h"

namespace VaultAsker {

namespace {
constexpr int kPingTokens = 512;
}

QCoro::Task<QString> ping(LLMSettings settings, CancelToken cancel)
{
    const QString system = QStringLiteral(
        "You have read the user's workplace Markdown notes (receipts, invoices, photos converted to notes, documents). "
        "Answer only from those notes. If they uploaded spending records or receipts, answer finance questions from "
        "them. Cite file names. If the notes do not contain the answer, say so.");
    const QString user = QStringLiteral("笔记：\nping\n\n问题：Reply with the single word pong.");
    // At 512 tokens an empty answer is below the retry threshold of complete(), so one ping may
    // send a second request with 1024.
    co_return co_await complete(system, user, std::move(settings), kPingTokens, std::nullopt, std::move(cancel));
}

QCoro::Task<Outcome<LLMTestResult>> test(LLMSettings settings, CancelToken cancel)
{
    using Result = Outcome<LLMTestResult>;
    // Changes go into the copy; the original is kept to tell at the end whether the tested model
    // differs from the caller's.
    LLMSettings copy = settings;
    if (Text::isBlank(copy.model)) {
        // A failed listing is not reported here: the model stays blank and the checks below go on
        // with it.
        const auto listed = co_await LLMCatalog::chatModels(copy, cancel);
        if (listed.ok()) copy.model = LLMCatalog::pick(QString(), listed.value());
    }
    if (!copy.isConfigured()) co_return Result::failure(std::make_exception_ptr(LLMError::of(LLMError::Kind::notConfigured)));
    if (copy.keyDoesNotMatchHost())
        co_return Result::failure(std::make_exception_ptr(LLMError::of(LLMError::Kind::wrongProviderKey)));

    // A coroutine cannot await inside a catch block, so the error is kept and the repair runs
    // after it.
    std::exception_ptr firstError;
    try {
        const QString reply = co_await ping(copy, cancel);
        co_return Result::success(LLMTestResult{reply, copy.model, copy.model != settings.model});
    } catch (...) {
        firstError = std::current_exception();
    }

    const auto repaired = co_await repairedSettings(copy, firstError, cancel);
    // Without a repair the first ping's error is the result. After a repair the second ping's own
    // error counts, and there is no third try.
    if (!repaired) co_return Result::failure(firstError);
    try {
        const QString reply = co_await ping(*repaired, cancel);
        co_return Result::success(LLMTestResult{reply, repaired->model, true});
    } catch (...) {
        co_return Result::failure(std::current_exception());
    }
}

}  // namespace VaultAsker
