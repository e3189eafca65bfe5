/*
 * Hands out record room by advancing a free pointer through the newest block, and starts another
 * block when a request does not fit. Blocks in use and emptied blocks sit on two lists; Allocate
 * tries the first emptied block before asking the allocator, and TakeBack can undo only the latest
 * Allocate.
 */
#include "record_arena.h"

#include <algorithm>
#include <cstdint>

#include "sec_alloc.h"

void RecordArena::Start(Block* block, std::size_t bytes) {
    static_assert(sizeof(Block) % 4 == 0, "records after a block's header stay 4-aligned");
    block->next = m_blocks;
    m_blocks = block;
    m_free = RoomOf(block) + bytes;
    m_end = EndOf(block);
}

void* RecordArena::Allocate(std::size_t bytes) {
    if (bytes <= std::size_t(m_end - m_free)) {
        void* room = m_free;
        m_free += bytes;
        return room;
    }
    // The rest of the newest block, too small for this record, stays unused.
    if (bytes > SIZE_MAX - sizeof(Block)) return nullptr;
    // With a 16-byte header and 256-byte blocks, a 24-byte record gets a 256-byte block and a
    // 300-byte one gets 316.
    const std::size_t blockBytes = std::max(sizeof(Block) + bytes, SecRecordBlockBytes());
    Block* block = m_spare;
    m_newestWasSpare = block != nullptr && block->bytes >= blockBytes;
    if (m_newestWasSpare) {
        m_spare = block->next;
    } else {
        block = static_cast<Block*>(SecAllocate(blockBytes));
        if (block == nullptr) return nullptr;
        block->bytes = blockBytes;
    }
    Start(block, bytes);
    return RoomOf(block);
}

void RecordArena::TakeBack(void* room, std::size_t bytes) {
    m_free -= bytes;
    // Room elsewhere than at the block's start means earlier records live there, so moving m_free
    // back is enough.
    if (room != RoomOf(m_blocks)) return;
    // The block was started for this record: it goes back where it came from,
    // so that a record not kept leaves no block behind.
    Block* block = m_blocks;
    m_blocks = block->next;
    if (m_newestWasSpare) {
        block->next = m_spare;
        m_spare = block;
    } else {
        SecRelease(block);
    }
    // Room left in the previous block is not resumed; the null bounds make the next record start a
    // block.
    m_free = m_end = nullptr;
}

void RecordArena::Empty() {
    while (m_blocks != nullptr) {
        Block* block = m_blocks;
        m_blocks = block->next;
        if (block->bytes == SecRecordBlockBytes()) {
            block->next = m_spare;
            m_spare = block;
        } else {
            SecRelease(block);
        }
    }
    m_free = m_end = nullptr;
}

void RecordArena::ReleaseList(Block* block) {
    while (block != nullptr) {
        Block* next = block->next;
        SecRelease(block);
        block = next;
    }
}

void RecordArena::Release() {
    ReleaseList(m_blocks);
    ReleaseList(m_spare);
    m_blocks = m_spare = nullptr;
    m_free = m_end = nullptr;
}
