// The entry of the side that lists the standard ext_foreign_toplevel_list_v1.
#pragma once

#include "platform/desktops/desktop.h"

// Over the Wayland connection; NULL where not offered or refused.
const Desktop *ConnectStandardList();
