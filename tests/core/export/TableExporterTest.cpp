/*
 * Exercises the table export in its three stages: vault files and notes become rows, rows become
 * CSV text, and a clock gives the proposed file name. The shared clock stands at a fixed moment in
 * Tokyo, so the month taken from a creation date and the stamp in the name do not depend on the
 * machine's zone.
 */
#include "export/TableExporter.h"

#include "ExportTesting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const ManualClock& tokyo()
{
    static const ManualClock clock(exportMoment(), QTimeZone("Asia/Tokyo"));
    return clock;
}

TEST(TableExporter, DisplayNames)
{
    // The prefix goes when it is exactly eight hex digits, in either case, followed by an
    // underscore. Seven digits, nine digits or a "g" leave the name whole, and a bare prefix
    // leaves an empty name.
    const struct {
        QString stored, shown;
    } cases[] = {
        {u"0a1b2c3d_rest.pdf"_s, u"rest.pdf"_s}, {u"0A1B2C3D_rest.pdf"_s, u"rest.pdf"_s},
        {u"0a1b2c3_rest.pdf"_s, u"0a1b2c3_rest.pdf"_s}, {u"0a1b2c3g_rest.pdf"_s, u"0a1b2c3g_rest.pdf"_s},
        {u"invoice_rest.pdf"_s, u"invoice_rest.pdf"_s}, {u"0a1b2c3d_"_s, QString()},
        {u"0a1b2c3d9_rest.pdf"_s, u"0a1b2c3d9_rest.pdf"_s},
    };
    for (const auto& c : cases) {
        const auto rows = TableExporter::makeRows({exportFile(1, c.stored, u"vault/2024/05"_s, {})}, {}, tokyo());
        EXPECT_EQ(rows.at(0).filename, c.shown) << c.stored.toStdString();
    }
}

TEST(TableExporter, RowsComeNewestFirstWithTheFirstNotesAmounts)
{
    const QList<VaultFile> files{exportFile(3, u"a.txt"_s, u"vault/2023/11"_s, {}), exportFile(12, u"b.txt"_s, u"files"_s, {}),
                                 exportFile(8, u"c.txt"_s, u"vault/2024/02"_s, {})};
    // File 8 has two notes, and "$99" from the second must not show up. The default-constructed
    // entry must not add amounts to any row checked here.
    const QList<WorkplaceMemory::Entry> notes{exportNote(8, {}, u"paid $12.50 and ¥3,000"_s), exportNote(8, {}, u"$99"_s),
                                              WorkplaceMemory::Entry{}};
    const auto rows = TableExporter::makeRows(files, notes, tokyo());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).filename, u"b.txt"_s);
    EXPECT_EQ(rows.at(1).filename, u"c.txt"_s);
    EXPECT_EQ(rows.at(2).month, u"2023-11"_s);
    EXPECT_EQ(rows.at(0).month, u"2024-05"_s);  // no dated folder: the creation date, in local time
    QStringList raws;
    for (const auto& a : rows.at(1).amounts) raws << a.raw;
    EXPECT_EQ(raws, (QStringList{u"$12.50"_s, u"¥3,000"_s}));
    EXPECT_TRUE(rows.at(2).amounts.isEmpty());
}

TEST(TableExporter, GoldenBytes)
{
    const auto amount = [](const char* raw) {
        MoneyAmount a;
        a.raw = QString::fromUtf8(raw);
        return a;
    };
    const QList<TableExporter::Row> rows{
        {u"plan \"B\".pdf"_s, u"vault/2024/05/x.pdf"_s, {u"a"_s, u"b, c"_s}, u"2024-05"_s, {amount("$12.50"), amount("¥3,000")}, 2048},
        {u"=HYPERLINK(1).csv"_s, u"-x"_s, {u"@cmd"_s}, u"2024-06"_s, {}, 7},
        {u"+1.txt"_s, u"\tpath"_s, {u"\rtag"_s}, u"2024-06"_s, {amount("-5 USD")}, 0},
    };
    const QByteArray bytes = TableExporter::csv(rows, AppLanguage::en).toUtf8();
    // An apostrophe goes before text cells that start with =, +, -, @, tab or carriage return, yet
    // the amount "-5 USD" stays bare. The literal is split before "3,000" because \xA5 would
    // otherwise swallow the 3 as a hex digit.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF"
                                "File,Path,Tags,Month,Amount as written,Bytes\r\n"
                                "\"plan \"\"B\"\".pdf\",vault/2024/05/x.pdf,\"a; b, c\",2024-05,\"$12.50 / \xC2\xA5" "3,000\",2048\r\n"
                                "'=HYPERLINK(1).csv,'-x,'@cmd,2024-06,,7\r\n"
                                "'+1.txt,'\tpath,\"'\rtag\",2024-06,-5 USD,0\r\n"));

    EXPECT_TRUE(TableExporter::csv({}, AppLanguage::fr)
                    .startsWith(QChar(0xFEFF) + u"Fichier,Chemin,Étiquettes,Mois,Montant d'origine,Octets\r\n"_s));
    EXPECT_EQ(TableExporter::proposedName(tokyo()), u"plivet-selection-20240501-1630.csv"_s);
}

}  // namespace
