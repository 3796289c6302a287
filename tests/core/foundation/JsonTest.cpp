/*
 * Pins the JSON writer's output byte for byte, compact and pretty, with keys in insertion or
 * sorted order, and then checks the readers. Values are built as Json::Value, rendered by
 * Json::write and compared with literal text; the string table also goes through
 * Json::PrettyWriter, so both must escape alike. In the other direction parseObject yields an
 * optional Qt object, which the typed getters query or fromQt turns back into a value to write.
 */
#include "foundation/Json.h"
#include "foundation/JsonPrettyWriter.h"

#include <gtest/gtest.h>

namespace {

TEST(Json, PrettyGoldenBytesWithSortedKeys)
{
    // The keys are out of order on purpose, at both levels: "version" comes first here and last in
    // the output, and "path", "tags", "id" become "id", "path", "tags".
    const Json::Value doc = Json::Object{
        {"version", 1},
        {"files",
         Json::Array{Json::Object{{"path", "vault/2024/05/a.pdf"}, {"tags", QStringList{"旅行", "café"}}, {"id", 3}}}},
        {"empty", Json::Array{}},
        {"nothing", Json::Object{}},
        {"ratio", 0.25},
        {"flag", false},
    };
    // The layout fixed here: two spaces per level, a space on both sides of the colon, empty
    // containers closed on the same line, "/" escaped, non-ASCII text as plain UTF-8, and no
    // newline at the end.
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

// Strings go from UTF-16 straight into the output: every escape, each length of UTF-8, and the
// "?" that stands for a surrogate without its pair, as QString::toUtf8 writes it.
TEST(Json, StringBytes)
{
    // Takes raw UTF-16 units because a lone surrogate cannot be written as a universal character
    // name in a literal.
    const auto units = [](std::initializer_list<char16_t> list) {
        return QString(reinterpret_cast<const QChar*>(list.begin()), qsizetype(list.size()));
    };
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c) controls.append(QChar(c));
    controls.append(QChar(0x7F));
    // In the surrogate rows a high unit followed by a low one makes a single four-byte character,
    // and anything else becomes "?". For D800 D800 DC00 the first unit has no low one after it and
    // gives "?", while the second pairs with DC00 into U+10000, written f0 90 80 80.
    const struct {
        QString text;
        QByteArray bytes;  // between the quotes
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("plain ascii 0-9 ~"), "plain ascii 0-9 ~"},
        {QStringLiteral("\"quoted\" back\\slash a/b"), "\\\"quoted\\\" back\\\\slash a\\/b"},
        {controls, "\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
                   "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d"
                   "\\u001e\\u001f\x7f"},
        {units({0x80, 0xE9, 0x7FF}), "\xc2\x80\xc3\xa9\xdf\xbf"},
        {units({0x800, 0xFEFF, 0x65C5, 0xFFFF}), "\xe0\xa0\x80\xef\xbb\xbf\xe6\x97\x85\xef\xbf\xbf"},
        {units({0xD800, 0xDC00, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}), "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
        {units({u'a', 0xD800}), "a?"},
        {units({0xD800, u'a'}), "?a"},
        {units({0xDC00}), "?"},
        {units({0xDC00, 0xD800}), "??"},
        {units({0xD800, 0xD800, 0xDC00, u'/'}), "?\xf0\x90\x80\x80\\/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json::write(c.text, Json::Format::Compact), '"' + c.bytes + '"') << c.bytes.toStdString();
        Json::PrettyWriter w;
        w.beginObject();
        w.key(c.text);
        w.value(c.text);
        w.endObject();
        // The same text serves as key and value, so both have to take the same escaping.
        EXPECT_EQ(w.take(), "{\n  \"" + c.bytes + "\" : \"" + c.bytes + "\"\n}") << c.bytes.toStdString();
    }
    // Long text in a document already under way.
    QString longText;
    QByteArray longBytes;
    // Each round adds 6 UTF-16 units that become 13 bytes, so the text ends at 30000 units and
    // 65000 bytes. It mixes escapes with two-, three- and four-byte characters.
    for (int i = 0; i < 5000; ++i) {
        longText += units({0xE9, u'/', u'\n', 0xD83D, 0xDE00, 0x65C5});
        longBytes += "\xc3\xa9\\/\\n\xf0\x9f\x98\x80\xe6\x97\x85";
    }
    EXPECT_EQ(Json::write(Json::Array{QStringLiteral("x"), longText, longText}, Json::Format::Compact),
              "[\"x\",\"" + longBytes + "\",\"" + longBytes + "\"]");
}

TEST(Json, SortsKeysByCodePoint)
{
    Json::Object o;
    o.insert(QString::fromUtf16(u"\U0001F600"), 1);  // astral: after every BMP key
    o.insert(QString::fromUtf16(u"\uFF21"), 2);
    o.insert(QStringLiteral("B"), 3);
    o.insert(QStringLiteral("a"), 4);
    // UTF-16 order would put the emoji before U+FF21, because its first unit is 0xD83D; by code
    // point 0x1F600 comes last.
    const QByteArray out = Json::write(Json::Value(o), Json::Format::Compact, Json::Keys::Sorted);
    EXPECT_EQ(out, QString::fromUtf16(u"{\"B\":3,\"a\":4,\"\uFF21\":2,\"\U0001F600\":1}").toUtf8());
}

TEST(Json, InsertReplacesInPlace)
{
    Json::Object o{{"a", 1}, {"b", 2}};
    // Replacing a value keeps the key's place, so "a" stays ahead of "b" and is not written twice.
    o.insert(QStringLiteral("a"), 9);
    EXPECT_EQ(Json::write(Json::Value(o), Json::Format::Compact), QByteArray(R"({"a":9,"b":2})"));
}

TEST(Json, RoundTripsThroughQt)
{
    // The keys are already in order and no string holds a "/", which the writer would escape;
    // otherwise the output could not equal the input.
    const QByteArray text = R"({"a":[1,2.5,"s",true,null],"b":{"c":{}}})";
    const auto parsed = Json::parseObject(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(Json::write(Json::fromQt(*parsed), Json::Format::Compact, Json::Keys::Sorted), text);
}

TEST(Json, StrictReaders)
{
    const auto o = Json::parseObject(R"({"s":"x","n":3,"f":1.5,"b":true,"l":["a","b"],"m":["a",1],"t":"true"})");
    ASSERT_TRUE(o.has_value());
    // The getters do not convert: 3 is no string, 1.5 no integer and "true" no boolean. One entry
    // of the wrong type rejects the whole list, and a missing key gives nullopt just as a wrong
    // type does.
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
    // Valid JSON with an array at the top is refused just like broken text.
    EXPECT_FALSE(Json::parseObject("[1,2]").has_value());
    EXPECT_FALSE(Json::parseObject("{broken").has_value());
    EXPECT_TRUE(Json::parseArray("[1,2]").has_value());
}

}  // namespace
