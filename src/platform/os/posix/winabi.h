// On the host the platform calls are plain C functions of our own.
#pragma once
#define WINAPI
#define WINIMPORT
