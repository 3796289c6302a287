/*
 * Pins down the value types of a conversation: how roles and messages map to and from JSON, what
 * string id() builds, and when two values are equal. The tests share no state and build their
 * values in place. Identity and equality are separate here: two records can have the same id() and
 * still be unequal, and a QSet then keeps both, because its hash only narrows the search and
 * operator== decides.
 */
#include "assistant/AskCitation.h"
#include "assistant/AskNextStep.h"
#include "assistant/AskOption.h"
#include "assistant/AskResult.h"
#include "assistant/ChatRole.h"
#include "assistant/ChatTurn.h"
#include "engines/ChatMessage.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(ChatRole, RawValues)
{
    EXPECT_EQ(ChatRoles::fromRawValue(QStringLiteral("user")), ChatRole::user);
    EXPECT_EQ(ChatRoles::fromRawValue(QStringLiteral("assistant")), ChatRole::assistant);
    // Matching is exact: a capital letter or a leading space is enough to give no role, so input
    // is neither folded nor trimmed.
    for (const char* other : {"User", "system", "", " user"})
        EXPECT_FALSE(ChatRoles::fromRawValue(QString::fromLatin1(other))) << other;
    EXPECT_EQ(ChatRoles::rawValue(ChatRole::assistant), QStringLiteral("assistant"));
    EXPECT_EQ(ChatRoles::toJson(ChatRole::user), QJsonValue(QStringLiteral("user")));
    EXPECT_EQ(ChatRoles::fromJson(QJsonValue(QStringLiteral("assistant"))), ChatRole::assistant);
    EXPECT_EQ(QSet<ChatRole>({ChatRole::user, ChatRole::user, ChatRole::assistant}).size(), 2);
}

TEST(ChatMessage, EncodesRoleThenContent)
{
    const ChatMessage m{QStringLiteral("system"), QStringLiteral("be brief / exact")};
    // A plain QJsonObject would sort "content" before "role", so the exact bytes pin the order of
    // the keys as well as the escaping of the slash as \/.
    EXPECT_EQ(Json::write(m.toJson(), Json::Format::Compact), QByteArray(R"({"role":"system","content":"be brief \/ exact"})"));
}

TEST(ChatMessage, DecodingNeedsBothStrings)
{
    auto decode = [](const char* json) { return ChatMessage::fromJson(QJsonDocument::fromJson(json).object()); };
    // Key order does not matter and the unknown key "extra" is ignored.
    const auto ok = decode(R"({"content":"hi","role":"user","extra":1})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->role, QStringLiteral("user"));
    EXPECT_EQ(ok->content, QStringLiteral("hi"));
    EXPECT_FALSE(decode(R"({"role":"user"})"));
    EXPECT_FALSE(decode(R"({"content":"hi"})"));
    // A key that is present with null or a number counts as missing; nothing is converted to a
    // string.
    EXPECT_FALSE(decode(R"({"role":"user","content":null})"));
    EXPECT_FALSE(decode(R"({"role":1,"content":"hi"})"));
}

TEST(AskCitation, IdentityAndEquality)
{
    const AskCitation absent{std::nullopt, QStringLiteral("vault/a.pdf"), QStringLiteral("tax")};
    const AskCitation minusOne{-1, QStringLiteral("vault/a.pdf"), QStringLiteral("tax")};
    // A missing number is written as -1, which is why it shares its id with a real -1 while the
    // optional still tells the two apart.
    EXPECT_EQ(absent.id(), QStringLiteral("-1|vault/a.pdf|tax"));
    EXPECT_EQ(absent.id(), minusOne.id());
    EXPECT_NE(absent, minusOne);
    // An empty last part keeps its separator, so the id still has two bars.
    EXPECT_EQ((AskCitation{7, QStringLiteral("p"), QString()}).id(), QStringLiteral("7|p|"));
    EXPECT_EQ(QSet<AskCitation>({absent, minusOne, absent}).size(), 2);
}

TEST(AskOption, IdentityAndEquality)
{
    const AskOption o{QStringLiteral("2023"), QStringLiteral("receipts of 2023")};
    EXPECT_EQ(o.id(), QStringLiteral("2023|receipts of 2023"));
    EXPECT_EQ(o, (AskOption{QStringLiteral("2023"), QStringLiteral("receipts of 2023")}));
    EXPECT_NE(o, (AskOption{QStringLiteral("2023"), QStringLiteral("other")}));
    EXPECT_EQ(QSet<AskOption>({o, o}).size(), 1);
}

TEST(AskNextStep, SameIdentityNotEqual)
{
    // The numbers are joined without a separator: 1 and 23 give "123", and so do 12 and 3. Both
    // ids are therefore "k123x", and only equality can tell the steps apart.
    const AskNextStep a{QStringLiteral("k"), QStringLiteral("x"), {1, 23}, {QStringLiteral("t")}};
    const AskNextStep b{QStringLiteral("k"), QStringLiteral("x"), {12, 3}, {QStringLiteral("t")}};
    EXPECT_EQ(a.id(), QStringLiteral("k123x"));
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    AskNextStep c = a;
    c.tags.append(QStringLiteral("u"));
    EXPECT_NE(a, c);
    EXPECT_EQ(QSet<AskNextStep>({a, b, a}).size(), 2);
}

TEST(AskResult, EqualityOverEveryField)
{
    AskResult a;
    a.answer = QStringLiteral("42");
    a.mode = QStringLiteral("answer");
    a.language = AppLanguage::ja;
    AskResult b = a;
    EXPECT_EQ(a, b);
    b.corpusHasHoles = true;
    EXPECT_NE(a, b);
    // Back to an equal copy first, so that the next inequality can come from one field only.
    b = a;
    b.unverified = {QStringLiteral("1 200")};
    EXPECT_NE(a, b);
    b = a;
    b.language = AppLanguage::en;
    EXPECT_NE(a, b);
}

TEST(ChatTurn, FreshIdsAndEquality)
{
    const QDateTime at = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    const ChatTurn t1 = ChatTurn::make(ChatRole::assistant, QStringLiteral("hi"), AppLanguage::en, at, QStringLiteral("Groq"));
    const ChatTurn t2 = ChatTurn::make(ChatRole::assistant, QStringLiteral("hi"), AppLanguage::en, at, QStringLiteral("Groq"));
    EXPECT_FALSE(t1.id.isNull());
    // Both turns are made from the same arguments, so the fresh id alone makes them unequal. A
    // copy keeps the id and stays equal.
    EXPECT_NE(t1.id, t2.id);
    EXPECT_NE(t1, t2);

    ChatTurn copy = t1;
    EXPECT_EQ(copy, t1);
    copy.thinking = QStringLiteral("hmm");
    EXPECT_NE(copy, t1);  // turns that differ only in their reasoning text are not equal
    copy = t1;
    // 10:00 UTC becomes 11:00 at +01:00; QDateTime compares the instant, not the clock reading.
    copy.at = at.toOffsetFromUtc(3600);  // the same moment in another zone
    EXPECT_EQ(copy, t1);
    copy = t1;
    copy.engine.reset();
    EXPECT_NE(copy, t1);

    const ChatTurn user = ChatTurn::make(ChatRole::user, QStringLiteral("q"), AppLanguage::de, at);
    EXPECT_FALSE(user.engine);
    EXPECT_TRUE(user.citations.isEmpty());
    EXPECT_TRUE(user.thinking.isEmpty());
    EXPECT_FALSE(user.corpusHasHoles);
}

}  // namespace
