// Which synthesis a workspace question asks for, and the hint that shapes the model's answer.
#include "assistant/PlivetSkills.h"

#include "assistant/PlivetPrompts.h"
#include "foundation/Text.h"

#include <QStringList>

namespace PlivetSkills {

using namespace Qt::StringLiterals;

namespace {

QString lines(const QStringList& list) { return list.join(QLatin1Char('\n')); }

// One row of the table below: any one of the phrases is enough to choose the kind.
struct KindKeywords {
    SynthesizeKind kind;
    QStringList phrases;
};

// Tested in this order, so a draft that also says "summary" is a draft, and "矛盾吗" is a
// comparison before it is a contradiction.
const QList<KindKeywords>& kindKeywords()
{
    // Phrases are looked for inside the lower-cased question, so they must be in lower case
    // themselves; one with a capital would never match. Stems cover several forms: "summariz"
    // finds "summarize" and "summarizing". Because parts of words match too, a short new phrase
    // can catch unrelated questions.
    static const QList<KindKeywords> table = {
        {SynthesizeKind::draft,
         {
             u"写一篇"_s, u"寫一篇"_s, u"写一份"_s, u"寫一份"_s, u"写篇"_s, u"寫篇"_s, u"写个"_s, u"寫個"_s,
             u"帮我写"_s, u"幫我寫"_s, u"起草"_s, u"仿写"_s, u"仿寫"_s, u"照着写"_s, u"照著寫"_s, u"照着这篇"_s,
             u"照著這篇"_s, u"换个选题"_s, u"換個選題"_s, u"类似的论文"_s, u"類似的論文"_s, u"生成大纲"_s,
             u"生成大綱"_s, u"write a"_s, u"write an"_s, u"draft"_s, u"compose"_s, u"rewrite"_s,
         }},
        {SynthesizeKind::summary,
         {
             u"总结"_s, u"總結"_s, u"概述"_s, u"概览"_s, u"概覽"_s, u"归纳"_s, u"歸納"_s, u"摘要"_s, u"summary"_s,
             u"summariz"_s, u"summaris"_s, u"overview"_s, u"recap"_s, u"総括"_s, u"요약"_s, u"resumen"_s,
             u"zusammenfassung"_s,
         }},
        {SynthesizeKind::timeline,
         {
             u"时间轴"_s, u"時間軸"_s, u"timeline"_s, u"按时间"_s, u"按時間"_s, u"chronolog"_s,
         }},
        {SynthesizeKind::compare,
         {
             u"对比"_s, u"對比"_s, u"比较"_s, u"比較"_s, u"推导"_s, u"推導"_s, u"推出"_s, u"综合"_s, u"綜合"_s,
             u"综观"_s, u"綜合來看"_s, u"共同点"_s, u"共同點"_s, u"差异"_s, u"差異"_s, u"异同"_s, u"異同"_s,
             u"结合起来"_s, u"結合起來"_s, u"这两篇"_s, u"這兩篇"_s, u"能得出"_s, u"有什么观点"_s, u"有什麼觀點"_s,
             u"一致"_s, u"矛盾吗"_s, u"矛盾嗎"_s, u"compare"_s, u"versus"_s, u"vs"_s, u"derive"_s, u"infer"_s,
             u"synthesi"_s, u"across these"_s, u"both papers"_s, u"together"_s, u"common ground"_s, u"consensus"_s,
         }},
        {SynthesizeKind::contradictions,
         {
             u"矛盾"_s, u"冲突"_s, u"衝突"_s, u"inconsist"_s, u"contradict"_s,
         }},
        {SynthesizeKind::extract,
         {
             u"抽取"_s, u"提取"_s, u"要素"_s, u"当事方"_s, u"當事方"_s, u"期限"_s, u"管辖"_s, u"管轄"_s, u"品名"_s,
             u"编码"_s, u"編碼"_s, u"字段"_s, u"条款"_s, u"條款"_s, u"汇率"_s, u"匯率"_s, u"报关"_s, u"報關"_s,
             u"extract"_s, u"extraction"_s, u"parties"_s, u"jurisdiction"_s, u"clause"_s, u"hs code"_s, u"hscode"_s,
             u"fields"_s,
         }},
    };
    return table;
}

// Returns a reference to a static string, built the first time its kind is asked for and kept
// until the program ends, so callers may hold on to it.
const QString& hintText(SynthesizeKind kind)
{
    switch (kind) {
    case SynthesizeKind::summary: {
        // The request not to ask for a narrower scope goes with shouldClarify, which is false for
        // any question with a synthesis kind.
        static const QString text = lines({
            u"Synthesizer=summary. Give a concise overview of the vault based only on the notes and stats: main topics / tag groups (with counts), file types, date range from EXIF, and 3-5 notable files with one line each. Cite files by vault path. Do not ask the user to narrow the scope."_s,
        });
        return text;
    }
    case SynthesizeKind::timeline: {
        // The columns resemble those of the local timeline table, but here the model picks one
        // fact where the local table shows the start of the note.
        static const QString text = lines({
            u"Synthesizer=timeline. Output a Markdown table: date | path | display_tag | one-line fact from the note or EXIF."_s,
        });
        return text;
    }
    case SynthesizeKind::compare: {
        // The layers keep what a file says apart from what is concluded from several, so a reader
        // can check each claim against its source.
        static const QString text = lines({
            u"Synthesizer=compare. Contrast the selected files on the dimension the user asked about, then state what"_s,
            u"follows from putting them together. Three layers, clearly separated:"_s,
            u"(a) per file — what that file actually says (cite file_id);"_s,
            u"(b) jointly supported — claims every selected file backs up, with one verbatim line each;"_s,
            u"(c) inference — mark it 推论 and give the evidence chain (file A's X + file B's Y → therefore…)."_s,
            u"If they disagree, show the conflict instead of smoothing it over. Only use columns/values the notes support."_s,
        });
        return text;
    }
    case SynthesizeKind::contradictions: {
        // The model is asked for real disagreements, claim by claim; the local table for this kind
        // only lists excerpts.
        static const QString text = lines({
            u"Synthesizer=contradictions. List factual disagreements between notes as a Markdown table: claim | file A | file B. If none, say so."_s,
        });
        return text;
    }
    case SynthesizeKind::extract: {
        // The dash for a missing field is the same sign the local tables use, and it gives the
        // model something to write other than a guess.
        static const QString text = lines({
            u"Synthesizer=extract. Output a Markdown table with these columns:"_s,
            u"path | party | term or key date | jurisdiction | product or HS code | amount (with currency symbol as written)."_s,
            u"Copy every value verbatim from the notes. Write — when a note does not state a field."_s,
            u"Never infer, normalise or invent a party, date, code or amount. One file per row."_s,
        });
        return text;
    }
    case SynthesizeKind::draft: {
        // The one kind that asks for new text, so the rule on placeholders matters here: it keeps
        // made-up figures apart from those in the source. localSynthesize has no counterpart and
        // returns nullopt.
        static const QString text = lines({
            u"Synthesizer=draft. The user wants NEW text modelled on the retrieved file, not an excerpt of it."_s,
            u"Keep the source's skeleton (research question, data source, method, result layout, section order) and"_s,
            u"then actually write the piece: title, abstract, keywords, numbered sections, and a short conclusion."_s,
            u"Any concrete number / year / institution that is NOT in the context must be marked as a placeholder"_s,
            u"(e.g. （示例值）or [replace with real data]) — never present invented figures as facts from the file."_s,
            u"Do NOT return mode=insufficient: if the source text is incomplete, write the outline plus section 1 and"_s,
            u"list what could not be read at the end."_s,
        });
        return text;
    }
    }
    // Every kind returns above. A new kind must get its own case, because reaching this point is
    // undefined behaviour.
    Q_UNREACHABLE();
}

}  // namespace

// The first row with a matching phrase wins, whatever the order of words in the question.
// "timeline and summary" is a summary, because that row comes earlier, and "有矛盾吗" is a comparison
// through "矛盾吗". Moving rows therefore changes answers here, in localSynthesize and in
// shouldClarify. Gives nullopt when no phrase occurs, as for an empty question.
std::optional<SynthesizeKind> synthesizerKind(const QString& question)
{
    const QString lowered = Text::lowercased(question);
    for (const KindKeywords& row : kindKeywords())
        for (const QString& phrase : row.phrases)
            if (lowered.contains(phrase)) return row.kind;
    return std::nullopt;
}

// Gives the fixed hint for the question's kind, or nullopt when it has none, in which case there
// is nothing to add to the prompt.
std::optional<QString> synthesizerHint(const QString& question)
{
    const auto kind = synthesizerKind(question);
    if (!kind) return std::nullopt;
    // Only extraction gets the glossary, which is chosen from the question itself. When it is
    // empty the plain hint is returned, without a stray line break at its end.
    if (*kind == SynthesizeKind::extract) {
        const QString glossary = PlivetPrompts::domainLexicon(question);
        if (!glossary.isEmpty()) return hintText(*kind) + u"\n"_s + glossary;
    }
    return hintText(*kind);
}

}  // namespace PlivetSkills
