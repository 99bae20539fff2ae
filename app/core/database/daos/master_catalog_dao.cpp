#include "core/database/daos/master_catalog_dao.h"
