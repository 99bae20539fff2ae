#include "core/database/daos/notification_log_dao.h"
