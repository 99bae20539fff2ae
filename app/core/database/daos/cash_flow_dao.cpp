#include "core/database/daos/cash_flow_dao.h"
