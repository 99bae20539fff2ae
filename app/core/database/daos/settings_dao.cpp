#include "core/database/daos/settings_dao.h"
