/*
 * Turns an action kind into its raw name, its translated label and the phrase typed before an
 * input, and a raw name back into its kind. The name and phrase tables are indexed by the enum's
 * integer value, so the enumerators, kRawValues and the columns of kPrefixes have to keep one
 * order. The raw name also completes the label's translation key, so renaming one changes which
 * translation is looked up.
 */
#include "agent/AgentActionKind.h"

#include "l10n/L10n.h"

#include <array>

namespace AgentActionKinds {

namespace {

constexpr std::array<const char*, 5> kRawValues{"createDocument", "openFile", "revealFile", "runScript", "notify"};

// One row per kind, in case order; Traditional Chinese uses the Simplified row.
constexpr std::array<std::array<const char*, 5>, 8> kPrefixes{{
    {"Create document: ", "Open file: ", "Reveal in Finder: ", "Run script: ", "Remind me: "},
    {"ドキュメント作成：", "ファイルを開く：", "Finderで表示：", "スクリプト実行：", "リマインド："},
    {"生成文档：", "打开文件：", "在 Finder 显示：", "运行脚本：", "提醒我："},
    {"Crear documento: ", "Abrir archivo: ", "Mostrar en Finder: ", "Ejecutar script: ", "Recuérdame: "},
    {"Criar documento: ", "Abrir arquivo: ", "Mostrar no Finder: ", "Executar script: ", "Lembre-me: "},
    {"Créer un document: ", "Ouvrir le fichier: ", "Révéler dans le Finder: ", "Exécuter le script: ", "Rappelle-moi: "},
    {"Dokument erstellen: ", "Datei öffnen: ", "Im Finder zeigen: ", "Skript ausführen: ", "Erinnere mich: "},
    {"문서 생성: ", "파일 열기: ", "Finder에서 보기: ", "스크립트 실행: ", "알림: "},
}};

// The row numbers follow the order of kPrefixes, so a new row belongs at its end or the later
// numbers here shift. A value outside the listed languages falls back to the English row.
std::size_t prefixRow(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::en: return 0;
    case AppLanguage::ja: return 1;
    case AppLanguage::zhHans:
    case AppLanguage::zhHant: return 2;
    case AppLanguage::es: return 3;
    case AppLanguage::pt: return 4;
    case AppLanguage::fr: return 5;
    case AppLanguage::de: return 6;
    case AppLanguage::ko: return 7;
    }
    return 0;
}

}  // namespace

const QList<AgentActionKind>& allCases()
{
    // fromRawValue() searches this list, so a kind left out here could not be read back from its
    // name.
    static const QList<AgentActionKind> cases{AgentActionKind::createDocument, AgentActionKind::openFile,
                                              AgentActionKind::revealFile, AgentActionKind::runScript,
                                              AgentActionKind::notify};
    return cases;
}

QString rawValue(AgentActionKind kind) { return QString::fromLatin1(kRawValues.at(static_cast<std::size_t>(kind))); }

std::optional<AgentActionKind> fromRawValue(const QString& raw)
{
    // The comparison is exact: "openFile" is found, "openfile" gives nullopt.
    for (AgentActionKind kind : allCases())
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

QString localizedLabel(AgentActionKind kind, AppLanguage lang)
{
    return L10n::t(QStringLiteral("agent.act.") + rawValue(kind), lang);
}

QString commandPrefix(AgentActionKind kind, AppLanguage lang)
{
    // For notify in German this reads row 6, column 4: "Erinnere mich: ".
    return QString::fromUtf8(kPrefixes.at(prefixRow(lang)).at(static_cast<std::size_t>(kind)));
}

}  // namespace AgentActionKinds
