/*
 * Pins down how a reference record turns into display text, which of its fields count as gaps, and
 * how it is written to and read from JSON, then the names and labels of its fields. The decoding
 * tests start from one record that decodes, written out and parsed back by Qt, and damage it one
 * member at a time. Each test builds its own records, so their order does not matter.
 */
#include "citations/Reference.h"

#include "ReferenceTesting.h"
#include "QtPrinters.h"

#include "l10n/L10n.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Adds a provenance with characters outside ASCII, so the round trips also cover UTF-8 and a
// member that is not a ReferenceField.
Reference harbour()
{
    Reference r = harbourRecord();
    r.provenance = u("DOI · 正文首行");
    return r;
}

// Goes through written bytes, because fromJson() is given Qt's JSON types here while toJson()
// yields what Json::Value wraps.
QJsonObject jsonOf(const Reference& r)
{
    return QJsonDocument::fromJson(Json::write(Json::Value(r.toJson()), Json::Format::Compact)).object();
}

TEST(ReferenceRecord, TextAndGaps)
{
    Reference r;
    r.authors = {u("A"), u("B")};
    EXPECT_EQ(r.text(ReferenceField::authors), u("A; B"));

    // Blank counts as empty: no authors and a year of two spaces are both gaps.
    Reference gappy = harbour();
    gappy.authors.clear();
    gappy.year = u("  ");
    // The shared article has no publisher, which would otherwise be a third gap.
    gappy.publisher = u("Harbour Press");
    EXPECT_EQ(gappy.gaps(), (QList<ReferenceField>{ReferenceField::authors, ReferenceField::year}));
    EXPECT_EQ(Reference().gaps(), ReferenceFields::allCases());
}

TEST(ReferenceRecord, JsonWritesAllTenMembersInFieldOrder)
{
    EXPECT_EQ(Json::write(Json::Value(Reference().toJson()), Json::Format::Compact),
              QByteArray(R"({"authors":[],"title":"","venue":"","year":"","volume":"","issue":"","pages":"",)"
                         R"("publisher":"","doi":"","provenance":""})"));
    EXPECT_EQ(Reference::fromJson(jsonOf(harbour())), harbour());
}

TEST(ReferenceRecord, DecodingIsStrict)
{
    const QJsonObject full = jsonOf(harbour());
    // Every member is required, even one that may be empty. The number 7 is wrong for the text
    // members, a bare string for the authors list.
    for (const QString& key : full.keys()) {
        QJsonObject missing = full;
        missing.remove(key);
        EXPECT_FALSE(Reference::fromJson(missing)) << "without " << key.toStdString();
        QJsonObject wrong = full;
        wrong.insert(key, key == u("authors") ? QJsonValue(u("Alice Moreau")) : QJsonValue(7));
        EXPECT_FALSE(Reference::fromJson(wrong)) << "wrong type of " << key.toStdString();
    }
    // One element that is not a string spoils the whole record; it is not skipped.
    QJsonObject numberInAuthors = full;
    numberInAuthors.insert(u("authors"), QJsonArray{u("A"), 3});
    EXPECT_FALSE(Reference::fromJson(numberInAuthors));
    QJsonObject extra = full;
    extra.insert(u("note"), u("ignored"));
    EXPECT_EQ(Reference::fromJson(extra), harbour());
    EXPECT_FALSE(Reference::fromJson(QJsonValue(u("not an object"))));
}

TEST(ReferenceFields, RawValuesAndLabels)
{
    const char* const raw[] = {"authors", "title", "venue", "year", "volume", "issue", "pages", "publisher", "doi"};
    const char* const english[] = {"Authors (separate with ;)", "Title", "Journal / conference / book", "Year", "Volume",
                                   "Issue", "Pages", "Publisher", "DOI"};
    // Must stop the test on a mismatch, since the loop indexes the list and both arrays up to 8.
    ASSERT_EQ(ReferenceFields::allCases().size(), 9);
    for (int i = 0; i < 9; ++i) {
        const ReferenceField field = ReferenceFields::allCases()[i];
        EXPECT_EQ(ReferenceFields::rawValue(field), u(raw[i]));
        EXPECT_EQ(ReferenceFields::fromRawValue(u(raw[i])), field);
        EXPECT_EQ(ReferenceFields::label(field, AppLanguage::en), u(english[i]));
        for (AppLanguage lang : AppLanguages::allCases())
            EXPECT_NE(ReferenceFields::label(field, lang), ReferenceFields::labelKey(field)) << raw[i];
    }
    // Matching is case-sensitive, and provenance is a JSON member but no field.
    EXPECT_FALSE(ReferenceFields::fromRawValue(u("Authors")));
    EXPECT_FALSE(ReferenceFields::fromRawValue(u("provenance")));
}

}  // namespace
