// Write-behind for one open disk file: whole 512-byte blocks handed on
// by the text files are gathered into one host write of up to 256 KiB.
// A full disk or a file-size limit is still met at the very block where
// one host write per block would meet it: room is reserved before any
// block is gathered, and a file for which the host cannot promise room
// is written block by block as it comes.
// Room is reserved far ahead, in steps that grow from one gathering to
// a few MiB, each at most a small share of the room the disk has free,
// so that runs side by side on a nearly full disk leave each other the
// room one after another would. The exact step, room for one gathering,
// is taken where a far step would pass the file-size limit, where the
// host cannot tell its free room, and for good once a far step has been
// refused.
// Near a full disk no byte goes out into room that is not reserved for
// it: each block then reserves its own room, and a block that finds
// none is refused whole, before any of it reaches the disk. The disk
// is thus never filled to its last byte by the output, and the cut back
// to the last whole line that follows finds the room that shortening a
// file needs on a copy-on-write file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/host_error.h"
#include "platform/file_system.h"
#include "platform/page_buffer.h"

namespace despacer {

// What a host answers to a reservation.
enum class Reservation {
  made,          // the bytes will fit
  no_room,       // the disk has not that much room left
  not_possible,  // the host cannot promise room here (a file-size limit
                 // near, no way to reserve)
};

// What bounds a reservation made far ahead, from the file's position on.
struct RoomBounds {
  // Room the disk has free; 0 where the host cannot tell.
  uint64_t free = 0;
  // Bytes the file may still grow by (a file-size limit); UINT64_MAX
  // where there is none.
  uint64_t below_limit = UINT64_MAX;
};

// What the write-behind asks of the host file beneath it.
class BlockHost {
 public:
  // One host write at the file's position; `written` short of the size
  // when the disk is full.
  virtual HostError write_through(std::span<const uint8_t> bytes, size_t& written) = 0;
  // Makes sure that `bytes` more bytes from the file's position on will
  // fit, without changing the file's size.
  virtual Reservation reserve(uint64_t bytes) = 0;
  // Gives back what was reserved past the file's end, so that the file
  // holds no more room than its bytes need.
  virtual void give_back_reserved() = 0;
  // Bytes from the file's position on that earlier reservations still
  // hold; asked before every gathering, so it makes no host call. A
  // reservation within them reserves nothing, yet is refused past a
  // file-size limit.
  virtual uint64_t reserved_ahead() const { return 0; }
  // Asked before each reservation far ahead. A host that tells nothing
  // gets the exact step.
  virtual RoomBounds room_bounds() { return {}; }

 protected:
  ~BlockHost() = default;
};

class BufferedFile {
 public:
  static constexpr size_t block_size = FileSystem::block_size;
  static constexpr size_t capacity = FileSystem::most_gathered;
  // The reservations far ahead: the first, doubled at each one made up
  // to the longest, never more than 1/free_share of the free room.
  static constexpr uint64_t first_far_step = 2 * capacity;
  static constexpr uint64_t longest_far_step = 8 * 1024 * 1024;
  static constexpr uint64_t free_share = 16;

  // How far past the room it gives a writer may write (and read);
  // nothing there is the file's.
  static constexpr size_t slack = FileSystem::in_place_slack;

  // A whole block is gathered when room for it is promised, and
  // written at once when not; any other write (a remainder, the cut of
  // 0 bytes) first writes out what is gathered and then goes through.
  // A block or a remainder that goes out alone is refused whole
  // (`written` 0, as on a full disk) where the host has no room to
  // reserve for it. A block written so is copied into room() first:
  // what was put there is overwritten.
  HostError write(BlockHost& host, std::span<const uint8_t> bytes, size_t& written);
  // Where the next bytes written go: right behind what is gathered, with
  // room for a block past the gathering's end (and the slack). Bytes
  // put there are the caller's until write_in_place takes them; nothing
  // but write_in_place moves the room.
  std::span<uint8_t> room() {
    buffer_.take(capacity + block_size + slack);
    return {buffer_.get() + fill_, capacity + block_size - fill_};
  }
  // Writes the first `size` bytes put at room(), as write() of those
  // bytes would: a size of k whole blocks is k writes of one block, in
  // turn, until one is refused or falls short. The room then lies
  // behind what went.
  HostError write_in_place(BlockHost& host, size_t size, size_t& written);
  // How many whole blocks at room() would go by write_in_place with
  // nothing but being gathered: room is reserved for the gathering, at
  // least one block is gathered, no failure or short write-out waits to
  // be told. 0 where a write would do more.
  size_t blocks_free() const {
    if (fill_ == begin_ || !reserving_ || short_of_room_ || fell_short_ || held_failure_ != HostError::none) {
      return 0;
    }
    return (capacity - fill_) / block_size;
  }
  // Writes out what is gathered: before any other operation on the
  // file, when the run pauses, at the close.
  HostError write_out(BlockHost& host);
  // Before the close: writes out and gives back the room reserved.
  HostError finish(BlockHost& host);

  // The gathered bytes, which belong at the file's position.
  std::span<const uint8_t> pending() const { return {buffer_.get() + begin_, fill_ - begin_}; }

 private:
  // Room for a whole gathering, reserved from the file's position.
  bool reserve_gathering(BlockHost& host);
  // The room to reserve for the next gathering: far ahead where the
  // bounds allow, else the exact step.
  uint64_t next_step(BlockHost& host) const;
  // Bytes that are not gathered, written into room reserved for them
  // where the host can reserve.
  HostError write_alone(BlockHost& host, std::span<const uint8_t> bytes, size_t& written);

  // One block at room(), gathered or written alone.
  HostError write_block(BlockHost& host, size_t& written);
  // What an earlier write-out left for the next write to tell, `cut`
  // where that is the cut of 0 bytes: a failure held for it, or a
  // shortfall (nothing of the bytes goes, as on a full disk; a cut is
  // still made). true, with `told`, where the write ends with it. Most
  // writes find nothing left: that is one test, made here.
  bool tells_earlier(bool cut, HostError& told) {
    return (held_failure_ != HostError::none || fell_short_) && tell_what_is_left(cut, told);
  }
  bool tell_what_is_left(bool cut, HostError& told);
  // Writes out what is gathered before a write that does not join it:
  // true, with `told`, where the write-out failed or fell short, which
  // that write then tells.
  bool written_out_first(BlockHost& host, HostError& told);

  PageBuffer buffer_;
  // What is gathered: [begin_, fill_) of the buffer, whole blocks. A
  // write-out, or a block written alone, leaves the room where it is or
  // moves it on behind the block (begin_ catches up); only a block that
  // comes at the buffer's end goes to its front.
  size_t begin_ = 0;
  size_t fill_ = 0;
  bool reserving_ = true;  // false once the host could not promise room
  // A gathering found no room: the disk is nearly full, and each write
  // reserves only its own bytes from then on.
  bool short_of_room_ = false;
  bool reserved_ = false;  // room was reserved at least once
  // The next reservation far ahead; 0 once one was refused: the exact
  // step from then on.
  uint64_t far_step_ = first_far_step;
  // A write-out that stored fewer bytes than promised: the next block
  // is told that nothing went, as on a full disk.
  bool fell_short_ = false;
  // A write-out that failed while another operation asked for it: the
  // next write or the close answers it, so that nothing is lost unseen.
  HostError held_failure_ = HostError::none;
};

}  // namespace despacer
