#include "core/database/daos/invoice_dao.h"
