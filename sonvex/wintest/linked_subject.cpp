// sonvex's functions linked into the test program: no hook is installed, so
// myCreateFileA is called directly and passes opens to the system's CreateFileA.
#include "subject.h"

const Subject& TheSubject() {
    static const Subject subject{oggmemdec, msgb, {{"myCreateFileA", myCreateFileA}}};
    return subject;
}
