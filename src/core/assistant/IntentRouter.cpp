/*
 * Sorts a question into system, casual or vault by looking for fixed phrases in a normalised copy
 * of it. routeQuery does the normalising, tries the system table, then hands the same text to
 * isCasual; what neither claims goes to vault. The tables and compiled patterns are function-local
 * statics, built on first use and only read afterwards.
 */
#include "assistant/IntentRouter.h"

#include "foundation/IcuRegex.h"
#include "foundation/Text.h"

#include <QList>

namespace IntentRouter {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kCasualMaxCharacters = 16;

// One "\bword\b" pattern per entry of casualWordKeywords, in table order.
const QList<IcuRegex>& casualWordPatterns()
{
    // The word boundaries keep "hi" from matching inside "this", and escaping makes each entry
    // count as literal text.
    static const QList<IcuRegex> patterns = [] {
        QList<IcuRegex> list;
        for (const QString& w : casualWordKeywords()) list.append(IcuRegex(u"\\b"_s + IcuRegex::escaped(w) + u"\\b"_s));
        return list;
    }();
    return patterns;
}

}  // namespace

const QStringList& systemKeywords()
{
    static const QStringList list = {
        u"你是谁"_s, u"你有哪些功能"_s, u"你能做什么"_s, u"你会什么"_s, u"你的功能"_s, u"你是干什么的"_s,
        u"你是做什么的"_s, u"介绍一下你自己"_s, u"自我介绍"_s, u"怎么使用你"_s, u"怎么用这个软件"_s, u"使用说明"_s,
        u"操作指南"_s, u"使用方法"_s, u"帮助"_s, u"你是誰"_s, u"你會什麼"_s, u"如何使用你"_s, u"幫助"_s, u"功能"_s,
        u"怎么用"_s, u"怎么用你"_s, u"怎么用plivet"_s, u"what can you do"_s, u"what are your features"_s,
        u"who are you"_s, u"what are you"_s, u"about you"_s, u"your features"_s, u"your capabilities"_s,
        u"how to use"_s, u"how do i use"_s, u"how does plivet work"_s, u"user guide"_s, u"user manual"_s, u"help"_s,
        u"features"_s, u"capabilities"_s, u"功能介绍"_s,
    };
    return list;
}

// Entries are compared as they stand, while routeQuery lower-cases those of the system table. An
// entry with a capital letter would not match the lower-cased question.
const QStringList& casualKeywords()
{
    static const QStringList list = {
        u"你好"_s, u"您好"_s, u"哈喽"_s, u"哈罗"_s, u"嗨"_s, u"在吗"_s, u"在麼"_s, u"早上好"_s, u"早安"_s, u"午安"_s,
        u"下午好"_s, u"晚上好"_s, u"晚安"_s, u"怎么称呼"_s, u"怎麼稱呼"_s, u"你叫什么"_s, u"你叫什麼"_s,
        u"你的名字"_s, u"陪我聊"_s, u"聊聊天"_s, u"说说话"_s, u"說說話"_s, u"唠嗑"_s, u"嘮嗑"_s, u"闲聊"_s, u"閒聊"_s,
        u"谢谢"_s, u"謝謝"_s, u"感谢"_s, u"感謝"_s, u"辛苦了"_s, u"再见"_s, u"再見"_s, u"拜拜"_s, u"你是真人吗"_s,
        u"會聊天"_s, u"会聊天"_s, u"你的爱好"_s, u"你有什么爱好"_s, u"爱好是什么"_s, u"愛好是什麼"_s, u"你喜欢什么"_s,
        u"你喜歡什麼"_s, u"讨厌什么"_s, u"討厭什麼"_s, u"无聊"_s, u"無聊"_s, u"天气怎么样"_s, u"天气如何"_s,
        u"今天天气"_s, u"外面天气"_s, u"天氣怎麼樣"_s, u"天氣如何"_s, u"今天天氣"_s, u"外面天氣"_s, u"讲个笑话"_s,
        u"说个笑话"_s, u"講個笑話"_s, u"說個笑話"_s, u"逗我"_s, u"夸夸我"_s, u"誇誇我"_s, u"改名"_s, u"改名稱"_s,
        u"取名字"_s, u"取名"_s, u"換個名字"_s, u"换个名字"_s, u"換名字"_s, u"给你取"_s, u"給你取"_s, u"给你起"_s,
        u"給你起"_s, u"叫你什么"_s, u"叫你什麼"_s, u"重命名"_s,
    };
    return list;
}

const QStringList& casualWordKeywords()
{
    static const QStringList list = {
        u"hi"_s, u"hey"_s, u"hello"_s, u"thanks"_s, u"thank you"_s, u"goodbye"_s, u"bye"_s, u"good morning"_s,
        u"good afternoon"_s, u"good evening"_s, u"good night"_s, u"how are you"_s, u"your name"_s, u"nice to meet"_s,
        u"rename you"_s, u"call you"_s, u"change your name"_s,
    };
    return list;
}

QueryIntent routeQuery(const QString& question)
{
    // Table phrases hold single spaces, so "How to" and "use" split by a line break must become
    // "how to use" before a substring test can find it.
    static const IcuRegex whiteSpaceRun(u"\\s+"_s);
    const QString normalized =
        Text::trimmedWhitespaceAndNewlines(whiteSpaceRun.replaceAll(Text::lowercased(question), u" "_s));
    if (normalized.isEmpty()) return QueryIntent::vault;
    // System phrases go first: "你好，你是谁" is a system question although its greeting alone would
    // make it casual.
    for (const QString& keyword : systemKeywords())
        if (normalized.contains(Text::lowercased(keyword))) return QueryIntent::system;
    if (isCasual(normalized)) return QueryIntent::casual;
    return QueryIntent::vault;
}

bool isCasual(const QString& normalized)
{
    // "what's your name" has exactly 16 characters and can still be casual; "what is your name"
    // has 17 and ends up as vault.
    if (Text::graphemeCount(normalized) > kCasualMaxCharacters) return false;
    for (const QString& phrase : casualKeywords())
        if (normalized.contains(phrase)) return true;
    for (const IcuRegex& word : casualWordPatterns())
        if (word.contains(normalized)) return true;
    return false;
}

}  // namespace IntentRouter
