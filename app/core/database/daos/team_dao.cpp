#include "core/database/daos/team_dao.h"
