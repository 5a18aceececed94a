// The key records waiting to be taken, oldest first: the layer's keys (the key
// decoder's complete keys, or a cell console's records), and the Windows console's
// records between its reader thread and the game (under its lock).
#pragma once

#include "console/keys/key_record.h"

namespace console {

// Room for the keys of one 256-byte read on top of a typed-ahead line that ReadLine
// left queued behind its Enter.
inline constexpr int kKeyQueueSize = 512;

struct KeyQueue {
  KeyRecord records[kKeyQueueSize];
  int head = 0;   // the oldest key's place
  int count = 0;  // keys waiting, from head on (around the end)
};

// Queues `key` behind the others; false when the queue is full and the key dropped
// (nobody reads that far behind).
inline bool PushKey(KeyQueue& queue, const KeyRecord& key) {
  if (queue.count == kKeyQueueSize) return false;
  queue.records[(queue.head + queue.count) % kKeyQueueSize] = key;
  ++queue.count;
  return true;
}

// Takes the oldest key; false when there is none.
inline bool TakeKey(KeyQueue& queue, KeyRecord& key) {
  if (queue.count == 0) return false;
  key = queue.records[queue.head];
  queue.head = (queue.head + 1) % kKeyQueueSize;
  --queue.count;
  return true;
}

inline bool HasKey(const KeyQueue& queue) {
  return queue.count > 0;
}

// Drops every waiting key.
inline void DropKeys(KeyQueue& queue) {
  queue.head = 0;
  queue.count = 0;
}

}  // namespace console
