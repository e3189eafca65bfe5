/*
 * Defines the shared interpreter pointer, volatile so that accesses really happen.
 */
#include "host_game.h"

void* volatile HostInterp = nullptr;
