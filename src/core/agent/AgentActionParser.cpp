/*
 * Reads actions out of text, line by line, in two notations: JSON objects holding an "action" key,
 * and phrases such as "Open file:" followed by their argument. parse() tries JSON first, if
 * allowed, and turns to phrases only when that yields no action, so one result never mixes the
 * two. strip() uses the same key and the same phrase matcher to remove action lines from an
 * answer, so a change to either affects both reading and stripping. The phrase and word tables are
 * built once, on first use, and nothing else is kept between calls.
 */
#include "agent/AgentActionParser.h"

#include "foundation/Text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

namespace AgentActionParser {

namespace {

struct PhraseGroup {
    AgentActionKind kind;
    QStringList prefixes;
};

QStringList texts(std::initializer_list<const char*> utf8)
{
    QStringList out;
    for (const char* s : utf8) out.append(QString::fromUtf8(s));
    return out;
}

// Searched group by group, then prefix by prefix, so a line holding phrases of two kinds takes the
// kind of the earlier group wherever its phrase stands. Matching is case-sensitive.
const std::array<PhraseGroup, 5>& phraseGroups()
{
    // The order of the groups decides ties: "Remind me: Open file: a.txt" becomes openFile with
    // "a.txt", because that group is searched before notify. Both colon forms are listed where
    // both are accepted, since the search compares the text exactly.
    static const std::array<PhraseGroup, 5> groups{{
        {AgentActionKind::createDocument,
         texts({"生成文档：", "生成文档:", "创建文档：", "创建文档:", "写一份文档：", "写一份文档:", "保存文档：",
          "保存文档:", "导出文档：", "导出文档:", "生成文件：", "生成文件:", "Create document:", "create document:",
          "New document:", "new document:", "ドキュメント作成：", "文書作成：", "Crear documento:",
          "crear documento:", "Criar documento:", "criar documento:", "Créer un document:", "créer un document:",
          "Dokument erstellen:", "dokument erstellen:", "문서 생성:"})},
        {AgentActionKind::revealFile,
         texts({"在 Finder 显示：", "在 Finder 显示:", "在finder显示：", "在finder显示:", "定位文件：", "定位文件:",
          "显示文件：", "显示文件:", "Reveal in Finder:", "Reveal in finder:", "reveal in finder:",
          "Show in Finder:", "show in finder:", "Finderで表示：", "ファインダーで表示：", "Mostrar en Finder:",
          "mostrar en finder:", "Mostrar no Finder:", "mostrar no finder:", "Révéler dans le Finder:",
          "révéler dans le finder:", "Im Finder zeigen:", "im finder zeigen:", "Finder에서 보기:"})},
        {AgentActionKind::openFile,
         texts({"打开文件：", "打开文件:", "打开：", "打开:", "Open file:", "open file:", "Open:", "open:",
          "ファイルを開く：", "開く：", "Abrir archivo:", "abrir archivo:", "Abrir arquivo:", "abrir arquivo:",
          "Ouvrir le fichier:", "ouvrir le fichier:", "Datei öffnen:", "datei öffnen:", "파일 열기:"})},
        {AgentActionKind::runScript,
         texts({"运行脚本：", "运行脚本:", "执行脚本：", "执行脚本:", "执行命令：", "执行命令:", "运行命令：",
          "运行命令:", "Run script:", "run script:", "Run command:", "run command:", "Execute command:",
          "execute command:", "スクリプト実行：", "コマンド実行：", "Ejecutar script:", "ejecutar script:",
          "Executar script:", "executar script:", "Exécuter le script:", "exécuter le script:",
          "Skript ausführen:", "skript ausführen:", "스크립트 실행:"})},
        {AgentActionKind::notify,
         texts({"提醒我：", "提醒我:", "提醒：", "提醒:", "通知：", "通知:", "发个提醒：", "发个提醒:", "定时提醒：",
          "定时提醒:", "定時提醒：", "定時提醒:", "Remind me:", "remind me:", "Remind:", "remind:", "Notify:",
          "notify:", "Set reminder:", "set reminder:", "リマインド：", "通知：", "Recuérdame:", "recuérdame:",
          "Lembre-me:", "lembre-me:", "Rappelle-moi:", "rappelle-moi:", "Erinnere mich:", "erinnere mich:",
          "알림:", "알림 예약:"})},
    }};
    return groups;
}

// The quotes belong to the key, so prose that merely uses the word action is not taken for JSON.
const QString& actionKey()
{
    static const QString key = QStringLiteral("\"action\"");
    return key;
}

// The word is lowercased before the lookup, so entries must be in lower case to be found. That is
// why "createdocument" is listed: it lets the raw name "createDocument" match.
std::optional<AgentActionKind> kindFromWord(const QString& word)
{
    static const std::array<std::pair<AgentActionKind, QStringList>, 5> words{{
        {AgentActionKind::createDocument, texts({"create_document", "createdocument", "write_document", "生成文档"})},
        {AgentActionKind::openFile, texts({"open_file", "openfile", "打开文件", "打开"})},
        {AgentActionKind::revealFile, texts({"reveal_file", "revealfile", "reveal"})},
        {AgentActionKind::runScript, texts({"run_script", "runscript", "run", "运行脚本", "执行脚本"})},
        {AgentActionKind::notify, texts({"notify", "remind", "通知", "提醒"})},
    }};
    const QString lowered = Text::lowercased(word);
    for (const auto& [kind, list] : words)
        if (list.contains(lowered)) return kind;
    return std::nullopt;
}

struct PhraseMatch {
    AgentActionKind kind;
    QString rest;
};

// Blanks are tabs and space separators; line breaks are not blanks.
std::optional<PhraseMatch> match(const QString& line)
{
    const QString trimmed = Text::trimmedWhitespace(line);
    for (const PhraseGroup& group : phraseGroups()) {
        for (const QString& prefix : group.prefixes) {
            // The phrase may stand anywhere in the line, and what precedes it is dropped: "1. Open
            // file: a.txt" gives "a.txt".
            const qsizetype at = trimmed.indexOf(prefix);
            if (at < 0) continue;
            QString rest = Text::trimmedWhitespace(trimmed.mid(at + prefix.size()));
            // A phrase with nothing after it is no match, and the search goes on with the
            // remaining prefixes. A bare "Open file:" therefore ends up as an ordinary line.
            if (!rest.isEmpty()) return PhraseMatch{group.kind, std::move(rest)};
        }
    }
    return std::nullopt;
}

// A text member, or the empty text when it is missing or of another type.
QString textMember(const QJsonObject& object, const char* key, const char* fallbackKey)
{
    // An empty string is still a string, so it wins over the fallback key: {"title":"","name":"x"}
    // gives an empty title.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString()) return value.toString();
    const QJsonValue fallback = object.value(QLatin1String(fallbackKey));
    return fallback.isString() ? fallback.toString() : QString();
}

}  // namespace

// Each object must stand complete on one line. A line that fails any check is skipped, and the
// lines after it are still read.
QList<AgentAction> parseJSON(const QString& text)
{
    QList<AgentAction> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(actionKey())) continue;
        const qsizetype open = line.indexOf(QLatin1Char('{'));
        const qsizetype close = line.lastIndexOf(QLatin1Char('}'));
        // This covers a missing brace, for which the index is -1, as well as a closing brace that
        // stands before the opening one.
        if (open < 0 || close <= open) continue;
        // Cutting from the first opening to the last closing brace drops list marks or prose
        // around the object. Nested braces stay inside the cut, but two objects on one line make
        // invalid JSON and give no action.
        const QJsonDocument document = QJsonDocument::fromJson(line.mid(open, close - open + 1).toUtf8());
        // A failed parse returns a null document, which is not an object either, so this one check
        // handles both cases.
        if (!document.isObject()) continue;
        const QJsonObject object = document.object();
        const QJsonValue word = object.value(QLatin1String("action"));
        if (!word.isString()) continue;
        const std::optional<AgentActionKind> kind = kindFromWord(word.toString());
        if (!kind) continue;
        AgentAction action;
        action.kind = *kind;
        action.title = textMember(object, "title", "name");
        action.body = textMember(object, "body", "content");
        action.target = textMember(object, "path", "target");
        out.append(action);
    }
    return out;
}

// The last action in the list doubles as the parser's state: while it is a document, lines without
// a phrase are added to its body, and the next phrase line ends that body. Lines without a phrase
// after any other kind, or before the first action, are ignored.
QList<AgentAction> parsePhrases(const QString& text)
{
    QList<AgentAction> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (const std::optional<PhraseMatch> m = match(line)) {
            AgentAction action;
            action.kind = m->kind;
            switch (m->kind) {
            case AgentActionKind::createDocument:
            case AgentActionKind::notify: action.title = m->rest; break;
            case AgentActionKind::runScript:
                action.title = m->rest;
                // The script goes into both fields: summary() prints the title, while scriptText()
                // prefers the body.
                action.body = m->rest;
                break;
            case AgentActionKind::openFile:
            case AgentActionKind::revealFile: action.target = m->rest; break;
            }
            out.append(action);
            continue;
        }
        // Lines after a document phrase are its body, exactly as written; blank lines are dropped.
        if (out.isEmpty() || out.constLast().kind != AgentActionKind::createDocument) continue;
        if (Text::trimmedWhitespace(line).isEmpty()) continue;
        QString& body = out.last().body;
        // The line feed goes before each line but the first, so the body never starts or ends with
        // a separator. "Create document: Plan" followed by "a", a blank line and "b" gives the
        // body "a\nb".
        if (!body.isEmpty()) body += QLatin1Char('\n');
        body += line;
    }
    return out;
}

QList<AgentAction> parse(const QString& text, bool allowJSON)
{
    if (allowJSON) {
        QList<AgentAction> json = parseJSON(text);
        // An empty list can also mean that JSON lines were present but none could be read; the
        // whole text is then searched for phrases.
        if (!json.isEmpty()) return json;
    }
    return parsePhrases(text);
}

// Each line is judged alone: one holding the quoted key goes even if parseJSON() would skip it,
// while document body lines without key or phrase stay. Blank lines between kept lines survive,
// and only the outer ends are trimmed.
QString strip(const QString& answer)
{
    QStringList kept;
    for (const QString& line : answer.split(QLatin1Char('\n')))
        if (!line.contains(actionKey()) && !match(line)) kept.append(line);
    return Text::trimmedWhitespaceAndNewlines(kept.join(QLatin1Char('\n')));
}

}  // namespace AgentActionParser
