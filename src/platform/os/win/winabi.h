// Win32 calls are stdcall imports from kernel32 and user32.
#pragma once
#define WINAPI __attribute__((stdcall))
#define WINIMPORT __declspec(dllimport)
