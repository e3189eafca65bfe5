#include "base/prefault.h"

void PrefaultForWriting(void*, std::size_t) {}
