/*
 * Keeps the listed rows of the sales history as positions into a list of sale maps, and turns a
 * new list or query into one removed and one inserted block of rows. A list comes in through
 * setSales() or setHistory(), its rows are worked out by the index's view(), here or on a worker
 * thread, and applyHistory() passes them to replace() between two signals. setQuery() goes
 * straight to replace() unless a list is still pending. Sales, ids, index and row positions belong
 * together and are swapped in one place, and a generation count lets late worker results be
 * dropped.
 */
#include "features/sales/presentation/widgets/sales_history_model.h"

#include "core/utils/cloud_value.h"
#include "features/sales/presentation/screens/sales_screen_logic.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// Up to this many sales the rows are worked out at once: well under a millisecond.
constexpr qsizetype kViewedInPlace = 2000;

} // namespace

// Starts with an index over no sales, so setQuery() and setSales() can use index_ before a list
// has come.
SalesHistoryModel::SalesHistoryModel(QObject* parent)
    : QAbstractListModel(parent)
    , index_(std::make_shared<const SalesHistoryIndex>(QList<OrderedMap>()))
{
}

void SalesHistoryModel::setSales(const QList<OrderedMap>& sales, const QDateTime& now)
{
    // Rows of sales whose maps the new list shares with the last one are taken as they are.
    setHistory({ sales, std::make_shared<const SalesHistoryIndex>(sales, sales_, *index_) }, now);
}

void SalesHistoryModel::setHistory(const SalesHistoryList& history, const QDateTime& now)
{
    // While a list is pending it is the one compared, not the one on screen. A repeat of the same
    // index is dropped even when now differs.
    if (!history.index || history.index == (pending_ ? pending_->index : index_))
        return;
    // Bumped before the size is checked, so a short list also outdates a worker still busy with a
    // longer one.
    const quint64 generation = ++generation_;
    if (history.index->size() <= kViewedInPlace) {
        pending_.reset();
        applyHistory(history, history.index->view(filter_, search_, now), now);
        return;
    }
    pending_ = history;
    auto* watcher = new QFutureWatcher<SalesHistoryView>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, now] {
        watcher->deleteLater();
        if (generation != generation_ || !pending_)
            return;
        const SalesHistoryList history = std::move(*pending_);
        pending_.reset();
        applyHistory(history, watcher->result(), now);
    });
    // The worker gets its own copies of the index pointer, filter and search, so it reads no
    // member of the model.
    watcher->setFuture(QtConcurrent::run(
        [index = history.index, filter = filter_, search = search_, now] { return index->view(filter, search, now); }));
}

void SalesHistoryModel::applyHistory(const SalesHistoryList& history, SalesHistoryView next, const QDateTime& now)
{
    emit historyAboutToChange();
    replace(history.sales, history.index->keys(), history.index, std::move(next), now);
    emit historyChanged();
}

void SalesHistoryModel::setQuery(SalesFilter filter, const QString& search, const QDateTime& now)
{
    filter_ = filter;
    search_ = search;
    ++generation_; // a view being worked out is for the query before
    // The pending list is taken up now with the new query, as its worker's result no longer
    // counts.
    if (pending_) {
        const SalesHistoryList history = std::move(*pending_);
        pending_.reset();
        applyHistory(history, history.index->view(filter_, search_, now), now);
        return;
    }
    SalesHistoryView next = index_->view(filter_, search_, now);
    replace(sales_, ids_, nullptr, std::move(next), now);
}

void SalesHistoryModel::replace(const QList<OrderedMap>& sales, const QStringList& ids,
    std::shared_ptr<const SalesHistoryIndex> index, SalesHistoryView next, const QDateTime& now)
{
    const qsizetype oldN = view_.rows.size();
    const qsizetype newN = next.rows.size();
    const auto oldKey = [&](qsizetype r) -> const QString& { return ids_.at(view_.rows.at(r)); };
    const auto newKey = [&](qsizetype r) -> const QString& { return ids.at(next.rows.at(r)); };
    // Ids equal from the start and from the end stay; what lies between is replaced. From A B C D
    // to A X D, head and tail are both 1: rows 1 to 2 go, then row 1 comes in.
    qsizetype head = 0;
    while (head < oldN && head < newN && oldKey(head) == newKey(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldN - head && tail < newN - head
        && oldKey(oldN - 1 - tail) == newKey(newN - 1 - tail))
        ++tail;

    // Rows go while the old sales are still in place, so the view reads consistent rows.
    if (oldN - head - tail > 0) {
        beginRemoveRows({}, int(head), int(oldN - tail - 1));
        view_.rows.remove(head, oldN - head - tail);
        endRemoveRows();
    }
    sales_ = sales;
    ids_ = ids;
    if (index)
        index_ = std::move(index);
    now_ = now;
    view_.figures = next.figures;
    // The kept rows need the new positions, since the same sale may stand elsewhere in the new
    // list. The inserted block is left out until beginInsertRows() has been called.
    view_.rows = next.rows.mid(0, head) + next.rows.mid(newN - tail);
    if (newN - head - tail > 0) {
        beginInsertRows({}, int(head), int(newN - tail - 1));
        view_.rows = std::move(next.rows);
        endInsertRows();
    }
    // Kept rows may hold a changed sale (a payment, a return).
    if (!view_.rows.isEmpty())
        emit dataChanged(this->index(0), this->index(int(view_.rows.size()) - 1));
}

OrderedMap SalesHistoryModel::saleAt(int row) const
{
    if (row < 0 || row >= view_.rows.size())
        return {};
    // view_.rows holds positions in sales_, so a row number has to go through it first.
    return sales_.at(view_.rows.at(row));
}

QString SalesHistoryModel::idAt(int row) const
{
    if (row < 0 || row >= view_.rows.size())
        return {};
    return ids_.at(view_.rows.at(row));
}

int SalesHistoryModel::rowOfId(const QString& id) const
{
    for (qsizetype r = 0; r < view_.rows.size(); ++r)
        if (ids_.at(view_.rows.at(r)) == id)
            return int(r);
    return -1;
}

int SalesHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(view_.rows.size());
}

QVariant SalesHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OrderedMap& sale = sales_.at(view_.rows.at(index.row()));
    switch (role) {
    case ListRoles::key:
        return ids_.at(view_.rows.at(index.row()));
    case saleRole:
        return QVariant::fromValue(sale);
    case cardRole:
        // The card is worked out on each request against now_, the time of the last list or query
        // taken up.
        return QVariant::fromValue(SalesScreenLogic::saleCard(sale, now_));
    case Qt::ToolTipRole:
        return SalesScreenLogic::saleCard(sale, now_).exactText;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const SaleCardText card = SalesScreenLogic::saleCard(sale, now_);
        return card.title + u", "_s + card.amount + u", "_s + card.chipLabel;
    }
    default:
        return {};
    }
}

} // namespace kivora
