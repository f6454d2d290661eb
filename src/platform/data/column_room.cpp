// Rooms for bulk-appended columns, mapped apart from the heap (see column_room.h).
#include "platform/data/column_room.h"

#include "platform/memory/large_room.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kvo::data {

struct Room {
    char* begin = nullptr; // the room, at a large-page boundary
    char* next = nullptr;
    char* end = nullptr;
    std::size_t live = 0; // blocks handed out and not given back
    bool open = true;     // its scope is still open
};

namespace {

constexpr std::size_t kBlockAlignment = 64;

// Every mapped room, looked up by address when a column array is freed: rooms are few and short-lived.
std::mutex roomsMutex;
std::vector<Room*> rooms;
std::atomic<std::size_t> roomCount{0};
thread_local Room* current = nullptr;

Room* mapRoom(std::size_t bytes)
{
    // Whole large pages from a boundary on: the part of the last one the columns leave unused is a
    // smaller price than the hundreds of stops its small pages would cost.
    const std::size_t size = (bytes + memory::kLargePage - 1) / memory::kLargePage * memory::kLargePage;
#if defined(__linux__)
    auto* begin = static_cast<char*>(memory::mapLargeRoom(size, 0));
#else
    char* begin = nullptr; // columns take heap blocks of their own
#endif
    if (!begin)
        return nullptr;
    memory::adviseLargePages(begin, size);
    auto* room = new Room;
    room->begin = begin;
    room->next = begin;
    room->end = begin + size;
    return room;
}

void unmapRoom(Room* room)
{
    memory::unmapLargeRoom(room->begin, static_cast<std::size_t>(room->end - room->begin));
    delete room;
}

// Under roomsMutex: drops a room nothing uses any more.
void dropIfUnused(Room* room)
{
    if (room->open || room->live > 0)
        return;
    rooms.erase(std::find(rooms.begin(), rooms.end(), room));
    roomCount.store(rooms.size(), std::memory_order_relaxed);
    unmapRoom(room);
}

} // namespace

ColumnRoomScope::ColumnRoomScope(std::size_t bytes) : outer_(current)
{
    room_ = bytes > 0 ? mapRoom(bytes) : nullptr;
    if (!room_)
        return;
    {
        const std::lock_guard<std::mutex> lock(roomsMutex);
        rooms.push_back(room_);
        roomCount.store(rooms.size(), std::memory_order_relaxed);
    }
    current = room_;
}

ColumnRoomScope::~ColumnRoomScope()
{
    if (!room_)
        return;
    current = outer_;
    const std::lock_guard<std::mutex> lock(roomsMutex);
    room_->open = false;
    dropIfUnused(room_);
}

void* takeColumnRoom(std::size_t bytes)
{
    Room* const room = current;
    if (!room || bytes == 0)
        return nullptr;
    const std::size_t rounded = (bytes + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    if (rounded > static_cast<std::size_t>(room->end - room->next))
        return nullptr;
    void* block = room->next;
    room->next += rounded;
    const std::lock_guard<std::mutex> lock(roomsMutex);
    ++room->live;
    return block;
}

bool giveBackColumnRoom(const void* block)
{
    if (roomCount.load(std::memory_order_relaxed) == 0)
        return false;
    const std::lock_guard<std::mutex> lock(roomsMutex);
    const auto* at = static_cast<const char*>(block);
    for (Room* room : rooms) {
        if (at >= room->begin && at < room->end) {
            --room->live;
            dropIfUnused(room);
            return true;
        }
    }
    return false;
}

std::size_t mappedColumnRooms()
{
    const std::lock_guard<std::mutex> lock(roomsMutex);
    return rooms.size();
}

} // namespace kvo::data
