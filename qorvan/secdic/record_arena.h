// Room for the records a dictionary builds (Add, Replace), packed into large
// blocks from the dictionary's allocator: a record costs no allocation of its
// own, and emptying the dictionary gives up a few blocks rather than every
// record. Emptied blocks of the usual size are kept for the next load, which
// then writes into memory the process has touched already. A record replaced
// keeps its room until the arena is emptied.
#ifndef QORVAN_SECDIC_RECORD_ARENA_H
#define QORVAN_SECDIC_RECORD_ARENA_H

#include <cstddef>
#include <cstdint>

class RecordArena {
public:
    RecordArena() = default;
    ~RecordArena() { Release(); }
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // 4-aligned room for bytes (a multiple of 4), or null when the block it
    // needs cannot be allocated.
    void* Allocate(std::size_t bytes);
    // Gives back the room the last Allocate gave (for a record that is not
    // kept), and the block it allocated for it, if any.
    void TakeBack(void* room, std::size_t bytes);
    // Forgets every record; keeps the blocks of the usual size for reuse.
    void Empty();
    // Releases every block.
    void Release();

private:
    struct Block {
        Block* next;
        std::size_t bytes;  // header included
    };
    static uint8_t* RoomOf(Block* block) { return reinterpret_cast<uint8_t*>(block + 1); }
    static uint8_t* EndOf(Block* block) { return reinterpret_cast<uint8_t*>(block) + block->bytes; }
    void Start(Block* block, std::size_t bytes);
    static void ReleaseList(Block* block);

    Block* m_blocks = nullptr;  // in use, the newest first; records go into the newest
    Block* m_spare = nullptr;   // emptied, for the next blocks
    uint8_t* m_free = nullptr;
    uint8_t* m_end = nullptr;
    bool m_newestWasSpare = false;
};

#endif
