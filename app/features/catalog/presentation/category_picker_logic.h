#pragma once

#include "features/catalog/domain/master_category.h"

#include <QList>
#include <QString>

namespace kivora {

// The categories whose English or Swahili name contains the query, ignoring case (the query
// is not trimmed), in the given order, each id once; all of them for an empty query.
QList<MasterCategory> filterCategories(const QList<MasterCategory>& categories, const QString& query);

} // namespace kivora
