/* Compiles the public interface as plain C, so that a C++-free host keeps building against it. */
#include "kivora/engine.h"
#include "kivora/plugin_list.h"

#define KIVORA_CHECK_NAME(order, name, function, hosted) name,
static const char* const kivora_plugin_names[] = {KIVORA_PLUGIN_LIST(KIVORA_CHECK_NAME)};
typedef char kivora_plugin_count_matches[(sizeof kivora_plugin_names /
                                              sizeof kivora_plugin_names[0] ==
                                          KIVORA_PLUGIN_COUNT)
                                             ? 1
                                             : -1];

const char* kivora_c_interface_check_first_plugin(void)
{
    return kivora_plugin_names[0];
}
