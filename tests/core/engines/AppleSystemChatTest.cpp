/*
 * Checks the chat adapter for Apple's on-device model where that model cannot run. Collapsing a
 * conversation is plain text work and is tested directly, while both ways of asking for an answer
 * must fail with the same typed error. The last test fixes the English text of the errors it
 * lists.
 */
#include "engines/AppleSystemChat.h"

#include "Await.h"

#include <gtest/gtest.h>

namespace {

using AppleSystemChat::AppleChatError;
using AppleSystemChat::Collapsed;

TEST(AppleSystemChat, CollapsesAConversation)
{
    struct Case {
        QList<QPair<QString, QString>> messages;
        Collapsed expected;
    };
    // System texts are joined by a blank line into the first string, wherever they stand in the
    // conversation; the other turns get a speaker label and go into the second. An empty system
    // text adds no separator, so an empty one followed by "second" gives just "second", but an
    // empty user turn keeps its label.
    const Case cases[] = {
        {{}, {QString(), QString()}},
        {{{"system", "one"}, {"user", "question"}, {"system", "two"}, {"assistant", "answer"}},
         {QStringLiteral("one\n\ntwo"), QStringLiteral("User: question\n\nAssistant: answer")}},
        // Only the exact role "user" is the user; everything else speaks as the assistant.
        {{{"User", "shout"}, {"tool", "result"}, {"user", ""}},
         {QString(), QStringLiteral("Assistant: shout\n\nAssistant: result\n\nUser: ")}},
        {{{"system", ""}, {"system", "second"}}, {QStringLiteral("second"), QString()}},
    };
    for (const Case& c : cases) EXPECT_EQ(AppleSystemChat::collapse(c.messages), c.expected);
}

TEST(AppleSystemChat, IsNeverAvailableHere)
{
    EXPECT_EQ(AppleSystemChat::unavailabilityReasonKey(), QStringLiteral("settings.apple.reason.device"));
    auto whole = run(AppleSystemChat::respond(QStringLiteral("s"), QStringLiteral("u")));
    // The callback holds this by reference, which works because run() returns only after the task
    // has ended.
    bool called = false;
    auto streamed = run(AppleSystemChat::respondStream(QStringLiteral("s"), QStringLiteral("u"),
                                                       [&called](QString) -> QCoro::Task<void> {
                                                           called = true;
                                                           co_return;
                                                       }));
    for (const auto* r : {&whole, &streamed}) {
        // Ends the test on a missing or different error: rethrowing a null pointer is undefined,
        // and another type would escape the catch below.
        ASSERT_TRUE(holds<AppleChatError>(r->error));
        try {
            std::rethrow_exception(r->error);
        } catch (const AppleChatError& e) {
            EXPECT_EQ(e.kind(), AppleChatError::Kind::unsupported);
        }
    }
    EXPECT_FALSE(called);
}

TEST(AppleSystemChat, ErrorTexts)
{
    const QString prefix = QStringLiteral("Apple on-device model unavailable: ");
    const QString suffix = QStringLiteral(". Switch back to Ollama / OpenAI-compatible below.");
    const QString device =
        QStringLiteral("This computer is outside the supported range (unavailable in mainland China until Apple launches it there)");
    struct Case {
        AppleChatError error;
        QString text;
    };
    // The kind unsupported reads the same as unavailable with the device key, and noVision has a
    // sentence of its own without the shared prefix and suffix.
    const Case cases[] = {
        {AppleChatError::of(AppleChatError::Kind::unsupported), prefix + device + suffix},
        {AppleChatError::unavailable(QStringLiteral("settings.apple.reason.device")), prefix + device + suffix},
        {AppleChatError::unavailable(QStringLiteral("settings.apple.reason.disabled")),
         prefix + QStringLiteral("Apple Intelligence is off (System Settings \u2192 Apple Intelligence & Siri)") + suffix},
        {AppleChatError::of(AppleChatError::Kind::empty),
         prefix + QStringLiteral("Model not ready yet (downloading; available soon)") + suffix},
        {AppleChatError::of(AppleChatError::Kind::noVision),
         QStringLiteral("The Apple on-device model can't tag images; install a vision model (e.g. qwen3.5-vl) in the runtime")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.localizedDescription(AppLanguage::en), c.text);
}

}  // namespace
