#pragma once

#include <QString>

namespace kivora::cloud {

class DocumentStore;

// Puts the built-in catalog (master_categories, master_products) into the store, leaving
// documents that exist as they are, so a fresh stand-in offers products from the start.
// Returns the number of documents added.
int seedMasterCatalog(DocumentStore& store, const QString& projectId);

} // namespace kivora::cloud
