// The built-in string tables against each other and against the fixed English rows.
#include "l10n/L10n.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QByteArray readSourceFile(const char* relative)
{
    QFile file(QStringLiteral(PLIVET_SOURCE_DIR "/") + QString::fromUtf8(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return file.readAll();
}

QSet<int> placeholderIndices(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    QSet<int> out;
    for (const auto& m : placeholder.globalMatch(text)) out.insert(m.captured(1).toInt());
    return out;
}

std::string joined(const QSet<QString>& keys)
{
    QStringList list(keys.cbegin(), keys.cend());
    list.sort();
    return list.join(QLatin1Char(' ')).toStdString();
}

// 566 interface rows plus five for failures this platform reports itself (time-out, an
// unreadable reply, a key refused for plain http, a keyring that does not answer, no in-process
// generation in this build), the button that shows a cut script whole, five for the question
// before a folder is made a workspace (with the word that it waits and that a no left it alone),
// two for a note the reference card leaves alone, three for a rebuilt catalog and files the store
// could not handle, the turn count of a stored chat, three for what went wrong at a model server's
// port or on its redirect, five for stored files read in part or not at all, and the turn count
// of a chat listed from its start.
constexpr int kRows = 592;

TEST(StringTables, NineTablesWithTheSameKeysAndPlaceholders)
{
    const L10n::Table& en = L10n::table(AppLanguage::en);
    ASSERT_EQ(en.size(), kRows);
    ASSERT_EQ(L10n::orderedKeys(AppLanguage::en).size(), kRows);

    int withPlaceholders = 0;
    for (auto it = en.cbegin(); it != en.cend(); ++it) {
        const QSet<int> indices = placeholderIndices(it.value());
        if (!indices.isEmpty()) ++withPlaceholders;
        for (int i : indices) EXPECT_LE(i, 2) << it.key().toStdString();
    }
    EXPECT_EQ(withPlaceholders, 153);

    const QStringList enKeys = L10n::orderedKeys(AppLanguage::en);
    const QSet<QString> enKeySet(enKeys.cbegin(), enKeys.cend());
    for (AppLanguage lang : AppLanguages::allCases()) {
        const std::string name = AppLanguages::rawValue(lang).toStdString();
        const L10n::Table& table = L10n::table(lang);
        EXPECT_EQ(table.size(), kRows) << name;
        const QStringList keys = L10n::orderedKeys(lang);
        const QSet<QString> keySet(keys.cbegin(), keys.cend());
        EXPECT_EQ(joined(enKeySet - keySet), "") << name << " lacks these keys";
        EXPECT_EQ(joined(keySet - enKeySet), "") << name << " has keys English lacks";
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const std::string key = it.key().toStdString();
            EXPECT_FALSE(it.value().isEmpty()) << name << " " << key;
            EXPECT_EQ(placeholderIndices(it.value()), placeholderIndices(en.value(it.key()))) << name << " " << key;
        }
    }
}

TEST(StringTables, KeysAreTheListedOnes)
{
    const QStringList listed = QString::fromUtf8(readSourceFile("tests/core/l10n/table_keys.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), kRows);
    EXPECT_EQ(L10n::orderedKeys(AppLanguage::en), listed);
}

TEST(StringTables, EnglishHoldsTheFixedRowsExactly)
{
    const QJsonArray rows = QJsonDocument::fromJson(readSourceFile("tests/core/l10n/fixed_english_rows.json")).array();
    ASSERT_EQ(rows.size(), 211);
    const L10n::Table& en = L10n::table(AppLanguage::en);
    for (const QJsonValue& row : rows) {
        const QString key = row[0].toString();
        ASSERT_TRUE(en.contains(key)) << key.toStdString();
        EXPECT_EQ(en.value(key), row[1].toString()) << key.toStdString();
    }
    // The details callers rely on.
    EXPECT_EQ(en.value(QStringLiteral("ingest.nameSep")), QStringLiteral(", "));
    EXPECT_TRUE(en.value(QStringLiteral("ingest.more")).startsWith(QLatin1Char(' ')));
    EXPECT_TRUE(en.value(QStringLiteral("agent.timedOut")).startsWith(QLatin1Char(' ')));
    EXPECT_EQ(en.value(QStringLiteral("lang.display")), QString::fromUtf8("{0}\xEF\xBC\x9A{1}"));
}

}  // namespace
