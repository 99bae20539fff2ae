#include "core/database/daos/inventory_dao.h"
