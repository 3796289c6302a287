#include "l10n/L10n.h"

#include <gtest/gtest.h>

namespace {

QString t(const char* key, const QStringList& args = {}, AppLanguage lang = AppLanguage::en)
{
    return L10n::t(QString::fromUtf8(key), args, lang);
}

TEST(L10n, AKeyInNoTableComesBackAsTheText)
{
    for (AppLanguage lang : AppLanguages::allCases())
        EXPECT_EQ(L10n::t(QStringLiteral("no.such.key"), lang), QStringLiteral("no.such.key"));
    // The key itself is filled like any text.
    EXPECT_EQ(t("no.{0}.key", {"such"}), QStringLiteral("no.such.key"));
}

TEST(L10n, FillsPlaceholders)
{
    struct Case {
        const char* key;
        QStringList args;
        const char* expected;
    };
    const Case cases[] = {
        // No argument: the placeholder stays.
        {"lang.systemWith", {}, "Follow system ({0})"},
        // Arguments beyond the placeholders are ignored.
        {"lang.systemWith", {"English", "extra", "more"}, "Follow system (English)"},
        // A placeholder that occurs twice is filled twice.
        {"settings.localModelMissing", {"qwen3"},
         "Local model qwen3 is not installed: run ollama pull qwen3 in Terminal, or pick an installed model in "
         "Settings → AI Engine."},
        // The tag (argument 1) is named before the count (argument 0).
        {"sidebar.deleteTagConfirm", {"3", "cat"},
         "Remove 「cat」 from 3 files? Only the tag will be removed; files will not be deleted."},
        {"lang.display", {"Language", "English"}, "Language：English"},
        {"ingest.more", {"4"}, " and 4 more"},
        // Filling is sequential: argument 0 may bring in the placeholder of argument 1.
        {"lang.display", {"{1}", "x"}, "x：x"},
        // Only the placeholders given arguments are filled.
        {"canvas.density", {"5", "20"}, "Showing 5 of 20 tags ({2}%)"},
        {"canvas.density", {"5", "20", "25"}, "Showing 5 of 20 tags (25%)"},
        // Plain replacement: no escaping of what the argument holds.
        {"ask.error", {"$0 \\1 %1"}, "Model call failed: $0 \\1 %1"},
    };
    for (const Case& c : cases) EXPECT_EQ(t(c.key, c.args), QString::fromUtf8(c.expected)) << c.key;
}

TEST(L10n, FillsEveryLanguageTheSameWay)
{
    for (AppLanguage lang : AppLanguages::allCases()) {
        const QString text = t("ai.localOnlyHost", {"203.0.113.9"}, lang);
        EXPECT_TRUE(text.contains(QStringLiteral("203.0.113.9"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("{0}"))) << text.toStdString();
        const QString model = t("ai.localOnlyCloudModel", {"gpt-x"}, lang);
        EXPECT_TRUE(model.contains(QStringLiteral("gpt-x"))) << model.toStdString();
    }
}

}  // namespace
