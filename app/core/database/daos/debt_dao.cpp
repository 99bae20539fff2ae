#include "core/database/daos/debt_dao.h"
