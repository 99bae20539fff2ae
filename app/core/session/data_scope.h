#pragma once

#include <QString>
#include <QVariant>

namespace kivora {

// Which records of the business a member works on: all that the permissions open, or only
// their own (records they created and stock assigned to them).
enum class DataScope { all, own };

struct DataScopes {
    static QString name(DataScope scope);
    // "own" is own and "all" is all. No text, or an empty one (records written before scopes
    // existed), reads as all. Any other text reads as own: an unknown scope must never widen
    // what a member sees.
    static DataScope fromString(const QString& text);
    // A stored value: as fromString for a text; missing or null reads as all. A value that is
    // not a text throws DocumentFormatError.
    static DataScope fromStored(const QVariant& value, const QString& key);
};

} // namespace kivora
