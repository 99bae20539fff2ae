#pragma once

#include "core/database/table_support.h"

namespace kivora {

// Cached master-catalog categories per business type.

// clang-format off
#define KIVORA_MASTER_CATEGORIES_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 7) \
    X(businessType, "business_type", Text, NotNull, NoDefault, Required, NoConstraint, 7) \
    X(categoryName, "category_name", Text, NotNull, NoDefault, Required, NoConstraint, 7) \
    X(categoryNameSw, "category_name_sw", Text, NotNull, "''", Optional, NoConstraint, 7) \
    X(categorySlug, "category_slug", Text, NotNull, "''", Optional, NoConstraint, 7) \
    X(icon, "icon", Text, NotNull, "''", Optional, NoConstraint, 7) \
    X(displayOrder, "display_order", Integer, NotNull, "0", Optional, NoConstraint, 7) \
    X(cachedAt, "cached_at", Integer, NotNull, "0", Optional, NoConstraint, 7)
// clang-format on

KIVORA_TABLE_SCHEMA(MasterCategoriesTable, "master_categories", 7,
    KIVORA_MASTER_CATEGORIES_TABLE_COLUMNS, "id", "business_type")
KIVORA_TABLE_DATA(MasterCategoriesTable, KIVORA_MASTER_CATEGORIES_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(MasterCategoriesTable, KIVORA_MASTER_CATEGORIES_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(MasterCategoriesTable, KIVORA_MASTER_CATEGORIES_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(MasterCategoriesTable))

// Cached master-catalog products per business type.

// clang-format off
#define KIVORA_MASTER_PRODUCTS_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 7) \
    X(businessType, "business_type", Text, NotNull, NoDefault, Required, NoConstraint, 7) \
    X(categorySlug, "category_slug", Text, NotNull, "''", Optional, NoConstraint, 7) \
    X(productName, "product_name", Text, NotNull, NoDefault, Required, NoConstraint, 7) \
    X(productNameSw, "product_name_sw", Text, NotNull, "''", Optional, NoConstraint, 7) \
    X(productSlug, "product_slug", Text, NotNull, "''", Optional, NoConstraint, 7) \
    X(genericName, "generic_name", Text, NotNull, "''", Optional, NoConstraint, 7) \
    X(brandNames, "brand_names", Text, NotNull, "'[]'", Optional, NoConstraint, 7) \
    X(unit, "unit", Text, NotNull, "'Piece'", Optional, NoConstraint, 7) \
    X(unitAlternatives, "unit_alternatives", Text, NotNull, "'[]'", Optional, NoConstraint, 7) \
    X(commonBarcodes, "common_barcodes", Text, NotNull, "'[]'", Optional, NoConstraint, 7) \
    X(searchKeywords, "search_keywords", Text, NotNull, "'[]'", Optional, NoConstraint, 7) \
    X(tags, "tags", Text, NotNull, "'[]'", Optional, NoConstraint, 7) \
    X(prescriptionRequired, "prescription_required", Integer, NotNull, "0", Optional, NoConstraint, 7) \
    X(coldStorage, "cold_storage", Integer, NotNull, "0", Optional, NoConstraint, 7) \
    X(imageUrl, "image_url", Text, NotNull, "''", Optional, NoConstraint, 18) \
    X(cachedAt, "cached_at", Integer, NotNull, "0", Optional, NoConstraint, 7)
// clang-format on

KIVORA_TABLE_SCHEMA(MasterProductsTable, "master_products", 7, KIVORA_MASTER_PRODUCTS_TABLE_COLUMNS,
    "id", "business_type")
KIVORA_TABLE_DATA(MasterProductsTable, KIVORA_MASTER_PRODUCTS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(MasterProductsTable, KIVORA_MASTER_PRODUCTS_TABLE_COLUMNS, KIVORA_ROWID)
KIVORA_TABLE_CLASS(MasterProductsTable, KIVORA_MASTER_PRODUCTS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(MasterProductsTable))

} // namespace kivora
