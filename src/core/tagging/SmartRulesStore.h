#pragma once

#include "tagging/SmartRule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The smart rules of the open workspace, kept in ".plivet/smart_rules.json" (compact JSON). The
// vault store binds it to the workspace after every scan and reads `rules` right away; the rules
// sheet assigns the kept rules and saves. Main thread only, synchronous file access.
class SmartRulesStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SmartRule> rules READ rules WRITE setRules NOTIFY rulesChanged)

public:
    static SmartRulesStore& shared();
    // Unbound, not loaded, no rules.
    explicit SmartRulesStore(QObject* parent = nullptr);

    QList<SmartRule> rules() const { return m_rules; }
    // Replaces the list in memory; writes nothing.
    void setRules(const QList<SmartRule>& rules);

    // Binding to the root already bound does nothing (the file is not read again). Another root:
    // moves a root-level "smart_rules.json" of the older layout into ".plivet" (it wins over the
    // hidden file), binds, and loads; a missing or unreadable file gives no rules.
    void bind(const QString& root);
    // Writes the list, once a load has completed for a bound root. The hidden folder is not
    // created; failures are ignored and leave the list in memory as it is.
    void save();

    // root + "/.plivet/smart_rules.json" and the older root + "/smart_rules.json".
    static QString filePath(const QString& root);
    static QString legacyFilePath(const QString& root);

Q_SIGNALS:
    void rulesChanged();

private:
    void migrateLegacyFile(const QString& root);
    void load();
    bool hasRoot() const { return m_root && !m_root->isEmpty(); }

    QList<SmartRule> m_rules;
    std::optional<QString> m_root;
    bool m_loaded = false;
};
