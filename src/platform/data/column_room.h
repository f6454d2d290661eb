// Shared room for the columns a bulk append makes: one mapping backed by large pages instead of a heap
// block per column.
#pragma once

#include <cstddef>

namespace kvo::data {

// While a scope is open on a thread, the column arrays allocated on that thread are carved from one
// mapping of about `bytes` bytes, as far as it holds them. A table of some thousands of records and
// tens of columns is a megabyte or two of columns, written at once: in blocks of its own on the heap
// each of their small pages stops the program on its first write, while in one room backed by large
// pages the whole table takes a stop or two. Columns carved from the room stay there until they grow
// out of it; the room is given back to the system with the last of them.
class ColumnRoomScope {
public:
    explicit ColumnRoomScope(std::size_t bytes);
    ~ColumnRoomScope();
    ColumnRoomScope(const ColumnRoomScope&) = delete;
    ColumnRoomScope& operator=(const ColumnRoomScope&) = delete;

private:
    struct Room* room_ = nullptr;
    struct Room* outer_ = nullptr;
};

// A block of `bytes` from the room of the scope open on this thread; null when none is open or what is
// left of it is too small.
void* takeColumnRoom(std::size_t bytes);
// Gives back a block from takeColumnRoom; false (and nothing done) when `block` is not from a room.
bool giveBackColumnRoom(const void* block);
// Rooms still mapped: those of open scopes and those that still hold columns.
std::size_t mappedColumnRooms();

} // namespace kvo::data
