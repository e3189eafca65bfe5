// The one lock between translating a line and what the message loop does with
// the same data: reloading the dictionaries, reading RecentLines and the
// journal's count. Nothing calls into the game or shows a window while holding it.
#ifndef QORVAN_TRANSLATE_TRANSLATION_LOCK_H
#define QORVAN_TRANSLATE_TRANSLATION_LOCK_H

class TranslationLock {
public:
    TranslationLock();
    ~TranslationLock();
    TranslationLock(const TranslationLock&) = delete;
    TranslationLock& operator=(const TranslationLock&) = delete;
};

#endif
