#pragma once

#include "features/invoice/data/sales_return.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// The return sheet's choices without widgets: its lines with what each may still come back,
// the reason, restocking, the resolution and the figures and checks of the confirm button.
class SalesReturnForm {
public:
    enum class Reason { damagedInTransit, damagedInStorage, defective, wrongItem, changedMind, other };
    enum class StockRow { none, toggle, toggleWithServices, servicesNote };

    struct Line {
        QString productId;
        QString productName;
        double unitPrice = 0.0;
        int soldQty = 1;
        int limit = 1; // what may still come back: sold less earlier returns
        bool selected = true;
        int returnQty = 1;
        bool enabled() const { return limit >= 1; }
        bool canDecrease() const { return selected && returnQty >= 2; }
        bool canIncrease() const { return selected && returnQty < limit; }
    };

    struct Product {
        QString id;
        QString name;
        QString productType;
        double stock = 0.0;
        QString unit;
        double price = 0.0;
    };

    // The lines of the sale map ("lineItems" when not empty, else "items"). With `remaining`
    // (by SalesReturn::lineKey) each line starts and stops at what is left of it; two lines of
    // one product share what is left in order. A line with nothing left starts unselected.
    explicit SalesReturnForm(QVariantMap sale, std::optional<QHash<QString, double>> remaining = {});

    // What is left of each line once known (read after opening): limits, quantities and
    // selection follow it.
    void limitTo(const QHash<QString, double>& remaining);

    const QVariantMap& sale() const { return sale_; }
    const QList<Line>& lines() const { return lines_; }
    QString reference() const; // "invoiceNumber", else "id"

    void toggle(int line);
    void step(int line, int delta);

    void pickReason(Reason reason);
    std::optional<Reason> reason() const { return reason_; }
    static QString reasonLabel(Reason reason);
    static QString reasonCategory(Reason reason);
    static bool isDamage(Reason reason);
    static QList<Reason> reasons();
    bool proofRequired() const;

    void setNote(const QString& note) { note_ = note; }
    const QString& note() const { return note_; }
    QString composedReason() const;

    bool restock() const { return restock_; }
    void setRestock(bool on) { restock_ = on; }

    bool exchange() const { return exchange_; }
    void setExchange(bool on) { exchange_ = on; }
    void chooseReplacement(const Product& product);
    const std::optional<Product>& replacement() const { return replacement_; }
    // The first 5 products (not services) whose lower-cased name holds the trimmed text.
    static QList<Product> suggestions(const QList<Product>& products, const QString& text);

    // A refund from a map that names no account asks for one.
    bool needsAccount() const;
    void setAccountId(std::optional<QString> id) { accountId_ = std::move(id); }
    const std::optional<QString>& accountId() const { return accountId_; }

    void setProof(std::optional<QByteArray> bytes) { proof_ = std::move(bytes); }
    bool hasProof() const { return proof_.has_value(); }

    bool hasSelection() const;
    double lineValue() const; // unit price × return quantity over the selected lines
    // The credit the note will book for the selection.
    double creditAmount() const;
    StockRow stockRow(const QSet<QString>& serviceIds) const;

    // The first message that stops the confirm, or none.
    std::optional<QString> check() const;
    SalesReturnRequest request(const QSet<QString>& serviceIds) const;

private:
    QVariantMap sale_;
    QList<Line> lines_;
    std::optional<Reason> reason_;
    QString note_;
    bool restock_ = true;
    bool exchange_ = false;
    std::optional<Product> replacement_;
    std::optional<QString> accountId_;
    std::optional<QByteArray> proof_;
};

} // namespace kivora
