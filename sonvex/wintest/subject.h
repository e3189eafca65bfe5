// What the voice tests drive: sonvex's functions, and the ways an open can
// reach myCreateFileA. Each test program provides one: the functions linked
// in directly, or the loaded sonvex.dll with its hook in place.
#ifndef SONVEX_SUBJECT_H
#define SONVEX_SUBJECT_H

#include <string>
#include <vector>

#include "sonvex.h"

struct Opener {
    std::string name;
    CreateFileAFunction open;
};

struct Subject {
    OggmemdecFunction oggmemdec;
    MsgbFunction msgb;
    std::vector<Opener> openers;
};

const Subject& TheSubject();

#endif
