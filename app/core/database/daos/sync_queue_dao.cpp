#include "core/database/daos/sync_queue_dao.h"
