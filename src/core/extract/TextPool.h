#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Texts collected for one joined text that the text cap will cut. Once the texts held, joined by
// the separator, certainly run past the cap, no later text can change the capped result, so the
// pool is full and takes no more: a container with endless parts cannot fill memory.
//
// The texts must be trimmed and non-empty, so that joining them puts no white space at either end
// and the cap's trimming leaves the joined text as it is. Characters are counted as the cap counts
// them, across the joins too (a separator can merge with a neighbouring mark).
class TextPool {
public:
    // `keepAtLeast`: the pool is never full before it holds this many texts (for headings taken
    // from the first lines).
    explicit TextPool(QString separator, qsizetype keepAtLeast = 0);

    // False, and the text is dropped, when the pool is full.
    bool add(const QString& text);
    void add(const QStringList& texts);
    bool isFull() const;
    bool isEmpty() const { return m_texts.isEmpty(); }

    const QStringList& texts() const { return m_texts; }
    QString joined() const { return m_texts.join(m_separator); }

private:
    QString m_separator;
    qsizetype m_keepAtLeast;
    qsizetype m_characters = 0;  // of the joined text
    QStringList m_texts;
};
