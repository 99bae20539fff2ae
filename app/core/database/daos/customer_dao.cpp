#include "core/database/daos/customer_dao.h"
