// The scripted platform stands in for Windows, so its lines end as
// Windows text does: CR LF.
#pragma once

#define LINE_END "\r\n"
