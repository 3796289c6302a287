#pragma once

#include "vault/TagStat.h"

#include <QAbstractListModel>
#include <QList>

class ContentViewState;

// The rows of the sidebar's tag list: the tags the list shows now (all of them, or in batch mode
// those the filter lets through), in the statistics' order, each marked when it is selected (in
// batch mode: chosen).
class TagListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CountRole = Qt::UserRole + 1,  // int
        MarkedRole,                    // bool: selected, or chosen in batch mode
        BatchRole,                     // bool: the list is in batch mode
    };

    explicit TagListModel(ContentViewState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const TagStat& stat(int row) const { return m_rows.at(row); }
    bool isMarked(const TagStat& tag) const;

private:
    void reload();
    void remark();

    ContentViewState& m_state;
    QList<TagStat> m_rows;
};
