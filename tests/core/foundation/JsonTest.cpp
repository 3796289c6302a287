#include "foundation/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(Json, PrettyGoldenBytesWithSortedKeys)
{
    const Json::Value doc = Json::Object{
        {"version", 1},
        {"files",
         Json::Array{Json::Object{{"path", "vault/2024/05/a.pdf"}, {"tags", QStringList{"旅行", "café"}}, {"id", 3}}}},
        {"empty", Json::Array{}},
        {"nothing", Json::Object{}},
        {"ratio", 0.25},
        {"flag", false},
    };
    const QByteArray expected =
        "{\n"
        "  \"empty\" : [],\n"
        "  \"files\" : [\n"
        "    {\n"
        "      \"id\" : 3,\n"
        "      \"path\" : \"vault\\/2024\\/05\\/a.pdf\",\n"
        "      \"tags\" : [\n"
        "        \"旅行\",\n"
        "        \"café\"\n"
        "      ]\n"
        "    }\n"
        "  ],\n"
        "  \"flag\" : false,\n"
        "  \"nothing\" : {},\n"
        "  \"ratio\" : 0.25,\n"
        "  \"version\" : 1\n"
        "}";
    EXPECT_EQ(Json::write(doc, Json::Format::Pretty, Json::Keys::Sorted), expected);
}

TEST(Json, CompactKeepsInsertionOrder)
{
    const Json::Value doc = Json::Object{{"z", 1}, {"a", Json::Array{true, nullptr, "x/y"}}, {"m", 2.5}};
    EXPECT_EQ(Json::write(doc, Json::Format::Compact), QByteArray(R"({"z":1,"a":[true,null,"x\/y"],"m":2.5})"));
    EXPECT_EQ(Json::write(doc, Json::Format::Compact, Json::Keys::Sorted),
              QByteArray(R"({"a":[true,null,"x\/y"],"m":2.5,"z":1})"));
}

TEST(Json, EscapesControlCharactersAndKeepsUnicode)
{
    const Json::Value v = QString::fromUtf16(u"a\"b\\c\n\t\u0001\u00e9\U0001F600");
    EXPECT_EQ(Json::write(v, Json::Format::Compact), QByteArray("\"a\\\"b\\\\c\\n\\t\\u0001") + QString::fromUtf16(u"\u00e9\U0001F600").toUtf8() + "\"");
}

TEST(Json, SortsKeysByCodePoint)
{
    Json::Object o;
    o.insert(QString::fromUtf16(u"\U0001F600"), 1);  // astral: after every BMP key
    o.insert(QString::fromUtf16(u"\uFF21"), 2);
    o.insert(QStringLiteral("B"), 3);
    o.insert(QStringLiteral("a"), 4);
    const QByteArray out = Json::write(Json::Value(o), Json::Format::Compact, Json::Keys::Sorted);
    EXPECT_EQ(out, QString::fromUtf16(u"{\"B\":3,\"a\":4,\"\uFF21\":2,\"\U0001F600\":1}").toUtf8());
}

TEST(Json, InsertReplacesInPlace)
{
    Json::Object o{{"a", 1}, {"b", 2}};
    o.insert(QStringLiteral("a"), 9);
    EXPECT_EQ(Json::write(Json::Value(o), Json::Format::Compact), QByteArray(R"({"a":9,"b":2})"));
}

TEST(Json, RoundTripsThroughQt)
{
    const QByteArray text = R"({"a":[1,2.5,"s",true,null],"b":{"c":{}}})";
    const auto parsed = Json::parseObject(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(Json::write(Json::fromQt(*parsed), Json::Format::Compact, Json::Keys::Sorted), text);
}

TEST(Json, StrictReaders)
{
    const auto o = Json::parseObject(R"({"s":"x","n":3,"f":1.5,"b":true,"l":["a","b"],"m":["a",1],"t":"true"})");
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(Json::string(*o, "s"), QStringLiteral("x"));
    EXPECT_EQ(Json::string(*o, "n"), std::nullopt);
    EXPECT_EQ(Json::integer(*o, "n"), 3);
    EXPECT_EQ(Json::integer(*o, "f"), std::nullopt);
    EXPECT_EQ(Json::number(*o, "f"), 1.5);
    EXPECT_EQ(Json::boolean(*o, "b"), true);
    EXPECT_EQ(Json::boolean(*o, "t"), std::nullopt);
    EXPECT_EQ(Json::stringList(*o, "l"), (QStringList{"a", "b"}));
    EXPECT_EQ(Json::stringList(*o, "m"), std::nullopt);
    EXPECT_EQ(Json::string(*o, "missing"), std::nullopt);
    EXPECT_FALSE(Json::parseObject("[1,2]").has_value());
    EXPECT_FALSE(Json::parseObject("{broken").has_value());
    EXPECT_TRUE(Json::parseArray("[1,2]").has_value());
}

}  // namespace
