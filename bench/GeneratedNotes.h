// The workspace the retrieval benchmarks question: 10,000 generated notes on disk (English and
// Chinese bodies, tags, every tenth a JPEG with a capture time and camera) and twenty questions.
// Made once per process; the folder goes with it.
#pragma once

#include "foundation/AtomicFile.h"
#include "tagging/PlivetLexicon.h"
#include "vault/CompanionNote.h"
#include "vault/VaultFile.h"
#include "vault/VaultPaths.h"

#include "Fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <random>

namespace GeneratedNotes {

using namespace Qt::StringLiterals;

// Both word lists feed the note bodies and the tag pool, so a word asked for can match a note by
// text, by tag or by both. Draws pick by position, so adding, removing or moving a word changes
// the generated notes even under the same seed.
inline const char* const kEnglish[] = {"invoice", "harbour", "budget", "ferry", "report", "garden", "contract", "library",
                                "council", "market", "river", "station", "museum", "festival", "archive", "summer",
                                "payment", "tax", "travel", "beach", "meeting", "project", "design", "review"};
inline const char* const kChinese[] = {"发票", "财务", "报告", "合同", "旅行", "海滩", "会议", "项目", "设计", "预算",
                                "图书馆", "博物馆", "年度", "税务", "付款", "市场", "车站", "花园"};

// Every twelfth word starts a new sentence and line. About one word in 17 gets a year from 1990 to
// 2024 attached without a space, as in "invoice2019".
inline QString englishText(std::mt19937& random, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i) s += (i % 12 == 0) ? u".\n"_s : u" "_s;
        s += QLatin1String(kEnglish[random() % std::size(kEnglish)]);
        if (random() % 17 == 0) s += QString::number(1990 + random() % 35);
    }
    return s + u'.';
}

// A clause is four words run together without spaces. Every fourth clause ends the sentence, so 12
// clauses give three lines of 16 words each.
inline QString chineseText(std::mt19937& random, int clauses)
{
    QString s;
    for (int i = 0; i < clauses; ++i) {
        for (int k = 0; k < 4; ++k) s += QString::fromUtf8(kChinese[random() % std::size(kChinese)]);
        s += (i % 4 == 3) ? u"。\n"_s : u"，"_s;
    }
    return s;
}

// 10,000 notes on disk, every tenth a JPEG with a capture time and camera.
struct Notes {
    QTemporaryDir dir;
    QString root;
    QList<VaultFile> files;
    PlivetLexicon lexicon;
    QStringList questions;

    Notes()
    {
        root = dir.path() + u"/ws"_s;
        // One generator with a fixed seed serves tags and bodies alike, so each run makes the same
        // notes. An extra draw anywhere shifts everything generated after it.
        std::mt19937 random(2024);
        QStringList tagPool;
        for (const char* w : kEnglish) tagPool.append(QLatin1String(w));
        for (const char* w : kChinese) tagPool.append(QString::fromUtf8(w));
        for (int i = 0; i < 200; ++i) tagPool.append(u"topic-%1"_s.arg(i));
        for (int i = 0; i < 10000; ++i) {
            const bool picture = i % 10 == 0;
            // Independent of `picture`: note 30 is a JPEG by name and content, yet its note text
            // is Chinese.
            const bool chinese = i % 3 == 0;
            // The multiplier is odd, so multiplying modulo 2^32 maps different i to different
            // values and no two notes share a prefix; i = 1 gives 9e3779b1.
            const QString hash = u"%1"_s.arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0'));
            const QString name = picture ? u"photo-%1.jpg"_s.arg(i)
                                         : (chinese ? u"文件%1.docx"_s.arg(i) : u"document-%1.pdf"_s.arg(i));
            const QString stored = u"vault/2024/%1/"_s.arg(i % 12 + 1, 2, 10, QLatin1Char('0')) + hash + u'_' + name;
            VaultFile f = VaultFile::located(i + 1, root + u'/' + stored, stored,
                                             VaultPaths::markdownRelative(i + 1, hash + u'_' + name));
            // The limit is drawn anew at each test: three tags are certain, a seventh is
            // impossible, and the same tag may come twice.
            for (int t = 0; t < 3 + int(random() % 4); ++t) f.tags.append(tagPool[int(random() % tagPool.size())]);
            const QString body = chinese ? chineseText(random, 12) : englishText(random, 60);
            QDir().mkpath(QFileInfo(f.physicalURL).absolutePath());
            if (picture) {
                Fixtures::ImageMeta meta;
                // Pictures have i divisible by 10, so i % 25 takes five values and the years are
                // 2000, 2005, 2010, 2015 and 2020.
                meta.exif.insert(u"Exif.Photo.DateTimeOriginal"_s, u"%1:06:01 10:00:00"_s.arg(2000 + i % 25));
                meta.exif.insert(u"Exif.Image.Make"_s, u"Canon"_s);
                meta.exif.insert(u"Exif.Image.Model"_s, u"EOS R5"_s);
                Fixtures::makeJpeg(f.physicalURL, 8, 8, meta);
            } else {
                // The stored file gets just the first 64 characters as plain text, whatever its
                // extension; the full body goes into the companion note below.
                Fixtures::writeFile(f.physicalURL, body.left(64).toUtf8());
            }
            AtomicFile::write(VaultPaths::join(root, f.markdownPath),
                              CompanionNote::noteText(f.id, f.filename, f.filePath, f.tags, body).toUtf8());
            files.append(f);
        }
        // The benches step through these with `% 20`, so the count must stay at twenty.
        questions = {u"invoice 2019"_s, u"发票"_s, u"年度财务报告"_s, u"beach travel photos"_s, u"contract review"_s,
                     u"budget of the council"_s, u"会议纪要"_s, u"museum festival summer"_s, u"topic-17"_s,
                     u"photo-120.jpg"_s, u"tax payment"_s, u"项目设计"_s, u"river station 2003"_s, u"library archive"_s,
                     u"harbour ferry"_s, u"Rechnung"_s, u"市场预算"_s, u"design project report"_s, u"旅行 海滩"_s,
                     u"where is my passport"_s};
    }
};

// The first call writes all the files, so call it before a timed loop.
inline Notes& notes()
{
    static Notes* n = new Notes;
    return *n;
}

}  // namespace GeneratedNotes
