#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kivora {

// The display names under which catalog documents list the kinds of business they suit.
struct CatalogTypes {
    // Primary name first; none for a text that is not a business type key.
    static const QStringList& namesFor(const QString& businessTypeKey);
    static QString primaryName(const QString& businessTypeKey);

    // Slugs: trimmed, lower-cased, every run of characters outside a-z and 0-9 one separator,
    // none at either end. A name without such characters ("Чай", "ééé") gets "x" and 12 hex
    // digits of the SHA-256 of its trimmed composed form, so that distinct names never share
    // the empty slug.
    static QString slug(const QString& text, QChar separator);
};

// The catalog of a business type could not be loaded: nothing cached and no connection.
class CatalogOfflineException : public std::runtime_error {
public:
    explicit CatalogOfflineException(const QString& businessType);
    const QString& businessType() const { return businessType_; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString businessType_;
};

} // namespace kivora
