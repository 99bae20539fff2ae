#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <optional>
#include <set>

namespace kivora {

// How every stock view reads one product map and classifies it, so the list, the tiles, the
// filter sheet, the detail and the form agree on what "low" or "expiring soon" means.
enum class ProductType { stock, perishable, service, customerReturn, manufactured };
enum class SortOption { nameAz, nameZa, stockLow, stockHigh, priceLow, priceHigh, marginHigh };
using ProductTypes = std::set<ProductType>;

struct InventoryStatus {
    using Argb = quint32;
    struct Colors {
        static constexpr Argb green = 0xFF059669;
        static constexpr Argb amber = 0xFFD97706;
        static constexpr Argb red = 0xFFDC2626;
        static constexpr Argb grey = 0xFF64748B;
        static constexpr Argb navy = 0xFF0D1B3E;
        static constexpr Argb teal = 0xFF1A6E8A;
    };
    static constexpr int defaultReorder = 5;
    static constexpr qint64 soonWindowMs = 30LL * 86'400'000;

    static const QList<ProductType>& types();
    static ProductType typeOf(const QString& storedType);
    static ProductType readType(const QVariantMap& map);
    static bool isManufactured(const QVariantMap& map);
    static int stock(const QVariantMap& map);
    // The quantity on hand as stored, fractions kept, for what is shown and valued (the levels
    // read stock()).
    static double stockQuantity(const QVariantMap& map);
    // A quantity as shown on cards and headers: "9.5", "12".
    static QString stockText(double value);
    static int reorder(const QVariantMap& map);
    static double sellingPrice(const QVariantMap& map);
    static double buyingPrice(const QVariantMap& map);
    // (selling − buying) ÷ selling × 100; 0 without a selling price.
    static double margin(double selling, double buying);

    // 0 service or return, 3 none in stock, 1 above the reorder point, else 2 (negative too).
    static int healthLevel(ProductType type, int stock, int reorder);
    static int healthLevel(const QVariantMap& map);
    // As the health level, but 5 expired and 4 expiring soon outrank stock.
    static int fullStatusLevel(const QVariantMap& map, const QDateTime& now);
    static int fullStatusLevel(int healthLevel, std::optional<qint64> expiryMs, qint64 nowMs);
    static QString healthLabel(int level);
    static QString fullStatusLabel(int level);
    static QString typeName(ProductType type);
    static QString expiryFilterLabel(int expiry);
    static Argb levelColor(int level);

    // The expiry instant in ms since the epoch; none when missing, empty or unparsable.
    static std::optional<qint64> expiryInstant(const QVariantMap& map);
    static bool isExpired(std::optional<qint64> expiryMs, qint64 nowMs);
    static bool isExpiringSoon(std::optional<qint64> expiryMs, qint64 nowMs);
    static bool isExpired(const QVariantMap& map, const QDateTime& now);
    static bool isExpiringSoon(const QVariantMap& map, const QDateTime& now);
    // Whole days to the expiry instant cut toward zero; −1 without a readable date.
    static int daysUntilExpiry(std::optional<qint64> expiryMs, qint64 nowMs);
    static int daysUntilExpiry(const QVariantMap& map, const QDateTime& now);

    // "2.5M", "2K", "950": one decimal from a million, none from a thousand.
    static QString fmtShort(double value);
    static QString fmtAmount(double value) { return QStringLiteral("TSh ") + fmtShort(value); }
    // 12 → "12", 2.5 → "2.50".
    static QString quantityText(double value);
    // The display name: "name", else "productName", else "—".
    static QString displayName(const QVariantMap& map);
    static QString sortLabel(SortOption sort);
    static const QList<SortOption>& sorts(); // in the sheet's order
};

} // namespace kivora
