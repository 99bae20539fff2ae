#include "core/database/daos/expense_dao.h"
