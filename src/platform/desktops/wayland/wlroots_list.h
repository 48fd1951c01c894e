// The entry of the side that lists wlroots' zwlr_foreign_toplevel_manager_v1.
#pragma once

#include "platform/desktops/desktop.h"

// Over the Wayland connection; NULL where not offered or refused.
const Desktop *ConnectWlrootsList();
