#pragma once

#include <QList>
#include <QString>

namespace kivora {

struct Country {
    QString code; // ISO 3166-1 alpha-2, upper case
    QString name; // English short name
};

// The countries a business can be registered in: Tanzania first, then by English name.
const QList<Country>& countries();

// The country of a code in any letter case, or null.
const Country* countryByCode(const QString& code);

} // namespace kivora
